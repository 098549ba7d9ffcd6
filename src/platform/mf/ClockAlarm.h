#pragma once

#include "platform/mf/Event.h"
#include "platform/mf/RefTime.h"
#include "platform/mf/ReferenceClock.h"
#include "platform/mf/Result.h"
#include "platform/sys/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik::mf {

// One pending advise on a clock: the clock and the cookie it gave, so that
// the advise can be taken back. Not locked: its owner guards it.
class ClockAdvice {
public:
    // Asks `clock` to signal `sink` at baseTime + streamTime; the advice
    // pending so far is taken back first (two would both signal).
    Result Advise(std::shared_ptr<ReferenceClock> clock, RefTime baseTime, RefTime streamTime,
                  std::shared_ptr<AdviseSink> sink);
    // Takes the pending advice back (kOk when there is none).
    Result Cancel();
    // Forgets the advice without taking it back: a single alarm that fired.
    void Forget();
    bool Pending() const { return clock_ != nullptr; }

private:
    std::shared_ptr<ReferenceClock> clock_;
    uint32_t cookie_ = 0;
};

// A worker thread that calls `onAlarm` when a clock reaches the time it was
// last advised of: the alarm loop of a pinless filter that acts in step with
// the graph's clock (the volume filter, the CD filter).
//
// Advise replaces the pending alarm; only the alarm last asked for runs the
// handler, once. Disarm drops the pending alarm at once (from any thread,
// the handler included). Cancel drops it and also waits for a handler under
// way: once it returns, no alarm runs until the next Advise, even one that
// fired while Cancel began. A filter cancels (or stops) the alarm before it
// touches its device or its state in Pause and Stop, with no lock held that
// the handler takes.
//
// Threads: the handler runs on the alarm thread under no lock of this
// class but the one Cancel waits on; it may Advise and Disarm. Everything
// else is safe from any thread but the alarm thread itself.
class ClockAlarm {
public:
    // `onExit` runs on the alarm thread as it ends.
    ClockAlarm(std::string threadName, std::function<void()> onAlarm,
               std::function<void()> onExit = {});
    ~ClockAlarm();
    ClockAlarm(const ClockAlarm&) = delete;
    ClockAlarm& operator=(const ClockAlarm&) = delete;

    // Starts the alarm thread unless it runs; `keepAlive` is kept by a
    // thread let go after a time-out (the filter it calls into).
    void Start(std::shared_ptr<void> keepAlive = {});
    // Cancels, then ends the thread and waits for it (WorkerThread::Join).
    void Stop();

    // The alarm at baseTime + streamTime on `clock` (kNoClock without one).
    Result Advise(std::shared_ptr<ReferenceClock> clock, RefTime baseTime, RefTime streamTime);
    Result Disarm();
    Result Cancel();
    bool Pending() const;

    // For tests: runs on the alarm thread after an alarm woke it and
    // before it looks whether the alarm still stands. Set while stopped.
    void SetWakeHook(std::function<void()> hook) { wakeHook_ = std::move(hook); }

private:
    class Sink;
    void Loop(WorkerState& state);

    const std::function<void()> onAlarm_;
    const std::function<void()> onExit_;
    std::function<void()> wakeHook_;
    std::shared_ptr<Event> event_ = std::make_shared<Event>(true);
    // The generation of the alarm that fired last (set by the clock).
    std::shared_ptr<std::atomic<uint64_t>> fired_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::mutex running_; // held by the alarm thread while its handler runs
    mutable std::mutex mutex_;
    ClockAdvice advice_; // under mutex_
    uint64_t generation_ = 0;
    WorkerThread thread_;
};

} // namespace orvik::mf
