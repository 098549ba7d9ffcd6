#pragma once

#include "platform/mf/AdviseSink.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvik::mf {

// An event with a flag: a Set that comes while nobody waits is kept until a
// wait takes it, so a wake-up is never lost (there is no pulse). An
// auto-reset event lets one wait through per Set and clears itself; a
// manual-reset event stays set until Reset. Safe from any thread.
class Event : public AdviseSink {
public:
    explicit Event(bool manualReset = false) : manualReset_(manualReset) {}

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set; an auto-reset event is cleared by the wait it lets
    // through. False when `timeout` passed first.
    bool Wait(std::chrono::milliseconds timeout);
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    void Wait();

    // As an advise sink the event is set by the clock.
    void Signal() override { Set(); }

private:
    const bool manualReset_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

} // namespace orvik::mf
