#include "platform/mf/TestClock.h"

namespace orvik::mf {

RefTime TestClock::GetTime() {
    std::lock_guard lock(mutex_);
    return now_;
}

Result TestClock::AdviseTime(RefTime baseTime, RefTime streamTime, std::shared_ptr<AdviseSink> sink,
                             uint32_t* cookie) {
    Result r = advises_.Add(baseTime + streamTime, 0, std::move(sink), cookie);
    {
        std::lock_guard lock(mutex_);
        ++adviseCalls_;
    }
    changed_.notify_all();
    // An alarm for a time already passed is due at once.
    FireDue();
    return r;
}

Result TestClock::AdvisePeriodic(RefTime startTime, RefTime period,
                                 std::shared_ptr<AdviseSink> sink, uint32_t* cookie) {
    if (period <= 0)
        return kInvalidArg;
    Result r = advises_.Add(startTime, period, std::move(sink), cookie);
    {
        std::lock_guard lock(mutex_);
        ++adviseCalls_;
    }
    changed_.notify_all();
    FireDue();
    return r;
}

Result TestClock::Unadvise(uint32_t cookie) {
    return advises_.Remove(cookie);
}

void TestClock::SetTime(RefTime t) {
    {
        std::lock_guard lock(mutex_);
        now_ = t;
    }
    FireDue();
}

void TestClock::Advance(RefTime delta) {
    {
        std::lock_guard lock(mutex_);
        now_ += delta;
    }
    FireDue();
}

bool TestClock::WaitForAdvises(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The list has its own lock; the clock's condition is told on every
    // new alarm, and a short re-check covers alarms fired meanwhile.
    return changed_.wait_for(lock, timeout, [&] { return advises_.Count() >= count; });
}

uint64_t TestClock::AdviseCalls() const {
    std::lock_guard lock(mutex_);
    return adviseCalls_;
}

void TestClock::FireDue() {
    RefTime now = GetTime();
    for (auto& sink : advises_.TakeDue(now))
        sink->Signal();
}

} // namespace orvik::mf
