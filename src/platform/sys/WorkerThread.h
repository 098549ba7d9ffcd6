#pragma once

#include "platform/sys/WorkerState.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orvik {

// One worker thread; the system's background work runs on these (the streaming
// framework's source streams, output queue and clock, the engine's filters
// and player, the job queues of the background work, the makers and tools).
// Stopping goes in three steps:
// RequestStop sets the stop state and wakes every wait of the state (the
// owner also wakes the waits it owns: allocators, queues, clocks); Join
// waits for the thread; only then does the owner release what the thread
// used. A thread that does not finish in time is logged as
// "<name>: Thread shutdown timeout" and left running on its own: its body,
// its state and `keepAlive` (whatever else it uses) stay alive until it ends.
class WorkerThread {
public:
    using Body = std::function<void(WorkerState&)>;

    explicit WorkerThread(std::string name) : name_(std::move(name)) {}
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread running `body`; false when one is running.
    bool Start(Body body, std::shared_ptr<void> keepAlive = {});
    bool Running() const { return thread_.joinable(); }
    bool IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }

    // Wakes the worker's wait (kept until the worker waits again).
    void Wake();
    void RequestStop();
    // Waits up to `timeoutMs` for the thread to end; on time-out logs and
    // lets the thread go. True when it ended in time (or none ran).
    bool Join(int timeoutMs = 10000);
    bool Stop(int timeoutMs = 10000) {
        RequestStop();
        return Join(timeoutMs);
    }

    // For tests: runs on the starting thread once the thread is made and
    // before it is stored (it widens the window in which the thread exists
    // but its owner does not know it yet).
    void SetStartHook(std::function<void()> hook) { startHook_ = std::move(hook); }

private:
    std::string name_;
    std::function<void()> startHook_;
    std::shared_ptr<WorkerState> state_;
    std::thread thread_;
};

} // namespace orvik
