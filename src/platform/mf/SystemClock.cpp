/*
 * Keeps reference time from a monotonic system source, or from a time source given at
 * construction, and signals alarms from one worker thread. Advise calls add entries to a list
 * shared with that thread and start it on the first successful add. Advise and unadvise calls wake
 * the thread. The thread loop signals every entry that is due, then sleeps until the next due time
 * or the next wake.
 */
#include "platform/mf/SystemClock.h"

#include <chrono>

namespace orvik::mf {

RefTime SystemClock::MonotonicNow() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The steady clock's nanoseconds are divided by 100 to give 100 ns units, so 1,500 ns becomes
    // 15.
    return ns.count() / 100;
}

SystemClock::~SystemClock() {
    thread_.Stop();
}

RefTime SystemClock::GetTime() {
    return now_();
}

Result SystemClock::AdviseTime(RefTime baseTime, RefTime streamTime,
                               std::shared_ptr<AdviseSink> sink, uint32_t* cookie) {
    // A single alarm is due at the sum of its base and stream times.
    Result r = advises_->Add(baseTime + streamTime, 0, std::move(sink), cookie);
    if (Succeeded(r))
        EnsureThread();
    return r;
}

Result SystemClock::AdvisePeriodic(RefTime startTime, RefTime period,
                                   std::shared_ptr<AdviseSink> sink, uint32_t* cookie) {
    // A period must be positive; anything else is rejected before the list is touched.
    if (period <= 0)
        return kInvalidArg;
    Result r = advises_->Add(startTime, period, std::move(sink), cookie);
    if (Succeeded(r))
        EnsureThread();
    return r;
}

Result SystemClock::Unadvise(uint32_t cookie) {
    Result r = advises_->Remove(cookie);
    // Wakes the thread so it works out its wait again from the changed list.
    thread_.Wake();
    return r;
}

void SystemClock::EnsureThread() {
    std::lock_guard lock(threadMutex_);
    if (!thread_.Running())
        thread_.Start(
            [advises = advises_, now = now_](WorkerState& state) { Loop(state, *advises, now); });
    // Wakes the thread even if it is already running, so an alarm earlier than its current wait is
    // not slept through.
    thread_.Wake();
}

void SystemClock::Loop(WorkerState& state, AdviseList& advises, const TimeSource& now) {
    while (!state.StopRequested()) {
        for (auto& sink : advises.TakeDue(now()))
            sink->Signal();
        RefTime next = advises.NextDue();
        // With nothing pending the loop still wakes every 10 seconds; adding one millisecond after
        // the division rounds the sleep up, so the thread does not wake just before the due time.
        RefTime wait = next == kMaxRefTime ? 10 * kUnitsPerSecond : next - now();
        if (wait > 0)
            state.WaitForWake(std::chrono::milliseconds(wait / kUnitsPerMillisecond + 1));
    }
}

} // namespace orvik::mf
