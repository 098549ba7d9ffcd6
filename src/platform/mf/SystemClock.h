#pragma once

#include "platform/mf/AdviseList.h"
#include "platform/mf/ReferenceClock.h"
#include "platform/sys/WorkerThread.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvik::mf {

// The graph's clock when no renderer offers one: the monotonic system time.
// Alarms are signalled by one advise thread, started with the first alarm
// and stopped (in three steps) when the clock goes.
class SystemClock : public ReferenceClock {
public:
    using TimeSource = std::function<RefTime()>;

    SystemClock() = default;
    // A clock of another time source that runs at about the system time's
    // pace (a sound card's): the advise thread waits in system time and
    // checks against `now`. `now` is called on any thread and must stay
    // valid on its own (it is copied into the advise thread).
    explicit SystemClock(TimeSource now) : now_(std::move(now)) {}
    ~SystemClock() override;

    RefTime GetTime() override;
    Result AdviseTime(RefTime baseTime, RefTime streamTime, std::shared_ptr<AdviseSink> sink,
                      uint32_t* cookie) override;
    Result AdvisePeriodic(RefTime startTime, RefTime period, std::shared_ptr<AdviseSink> sink,
                          uint32_t* cookie) override;
    Result Unadvise(uint32_t cookie) override;

private:
    void EnsureThread();
    // The advise thread: signals what is due, then sleeps until the next
    // due time or a change of the list.
    static void Loop(WorkerState& state, AdviseList& advises, const TimeSource& now);
    static RefTime MonotonicNow();

public:
    // The monotonic system time in 100 ns.
    static RefTime MonotonicNowPublic() { return MonotonicNow(); }

    // Shared with the advise thread, so a thread let go after a time-out
    // still has its list.
    TimeSource now_ = &MonotonicNow;
    std::shared_ptr<AdviseList> advises_ = std::make_shared<AdviseList>();
    std::mutex threadMutex_;
    WorkerThread thread_{"SystemClock"};
};

} // namespace orvik::mf
