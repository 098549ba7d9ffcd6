#pragma once

#include "platform/mf/AdviseList.h"
#include "platform/mf/ReferenceClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvik::mf {

// A clock that a test turns by hand: its time stands still until SetTime or
// Advance, which signal every alarm then due on the calling thread (after
// the clock's lock is let go). WaitForAdvises lets a test wait, with a
// deadline, until a filter has asked for an alarm, so that it turns the
// clock only once the filter waits.
class TestClock : public ReferenceClock {
public:
    explicit TestClock(RefTime start = 0) : now_(start) {}

    RefTime GetTime() override;
    Result AdviseTime(RefTime baseTime, RefTime streamTime, std::shared_ptr<AdviseSink> sink,
                      uint32_t* cookie) override;
    Result AdvisePeriodic(RefTime startTime, RefTime period, std::shared_ptr<AdviseSink> sink,
                          uint32_t* cookie) override;
    Result Unadvise(uint32_t cookie) override;

    void SetTime(RefTime t);
    void Advance(RefTime delta);
    size_t PendingAdvises() const { return advises_.Count(); }
    // True once at least `count` alarms are pending.
    bool WaitForAdvises(size_t count, std::chrono::milliseconds timeout);
    // Alarms asked for so far (single and periodic).
    uint64_t AdviseCalls() const;

private:
    void FireDue();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    RefTime now_;
    uint64_t adviseCalls_ = 0;
    AdviseList advises_;
};

} // namespace orvik::mf
