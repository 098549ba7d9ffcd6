#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvik {

// The state a worker thread shares with its owner: the stop state, a wake
// flag and whether the thread has finished. It is held by shared ownership,
// so a thread that outlives its owner's patience still has it.
//
// Wake sets a flag that the next wait takes, so a wake-up sent while the
// worker is busy is seen at its next wait; RequestStop also wakes, and every
// wait returns at once once a stop is requested.
//
// The thread's body starts only once the owner has marked it published:
// until then the owner has not stored the thread, and a body that set
// others going (who then ask the owner whether its thread runs, or stop
// it) would find none.
class WorkerState {
public:
    void MarkPublished();
    void WaitPublished();

    bool StopRequested() const;
    void RequestStop();
    void Wake();
    // Called by the worker: waits for a wake or a stop; true when woken (the
    // wake is taken), false on a stop request or when `timeout` passed.
    bool WaitForWake(std::chrono::milliseconds timeout);
    bool WaitForWake();

    void MarkFinished();
    bool Finished() const;
    // Called by the owner: waits for the worker to finish, up to `timeout`.
    bool WaitFinished(std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool wake_ = false;
    bool finished_ = false;
    bool published_ = false;
};

} // namespace orvik
