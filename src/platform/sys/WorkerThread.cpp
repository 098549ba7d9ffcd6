#include "platform/sys/WorkerThread.h"

#include "platform/sys/PlatformLog.h"

namespace orvik {

WorkerThread::~WorkerThread() {
    Stop();
}

bool WorkerThread::Start(Body body, std::shared_ptr<void> keepAlive) {
    if (thread_.joinable())
        return false;
    state_ = std::make_shared<WorkerState>();
    // The thread owns its body, its state and what it must keep alive, so
    // that a thread let go after a time-out uses nothing the owner frees.
    // Its body waits until the thread is stored here: a body that ends its
    // stretch at once and has another thread reposition (Running, Stop)
    // would otherwise find no thread, and the stop it sends would end the
    // body with no restart.
    std::thread made([state = state_, body = std::move(body), keep = std::move(keepAlive)] {
        state->WaitPublished();
        body(*state);
        state->MarkFinished();
    });
    if (startHook_)
        startHook_();
    thread_ = std::move(made);
    state_->MarkPublished();
    return true;
}

void WorkerThread::Wake() {
    if (state_)
        state_->Wake();
}

void WorkerThread::RequestStop() {
    if (state_)
        state_->RequestStop();
}

bool WorkerThread::Join(int timeoutMs) {
    if (!thread_.joinable())
        return true;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // A worker that stops itself cannot wait for itself.
        thread_.detach();
        return true;
    }
    if (!state_->WaitFinished(std::chrono::milliseconds(timeoutMs))) {
        PlatformLog("%s: Thread shutdown timeout\n", name_.c_str());
        thread_.detach();
        return false;
    }
    thread_.join();
    return true;
}

} // namespace orvik
