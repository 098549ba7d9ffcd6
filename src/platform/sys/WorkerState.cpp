/*
 * Keeps the flags a worker thread and its owner share under one mutex and one condition variable.
 * Each setter changes its flag under the lock, then notifies all waiters outside it. Each wait
 * rechecks its predicate, so a notify sent before the wait starts is still seen.
 */
#include "platform/sys/WorkerState.h"

namespace orvik {

bool WorkerState::StopRequested() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void WorkerState::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

void WorkerState::Wake() {
    {
        std::lock_guard lock(mutex_);
        wake_ = true;
    }
    changed_.notify_all();
}

bool WorkerState::WaitForWake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return stop_ || wake_; });
    // A stop outranks a pending wake, which is then left set; a time-out with no wake also gives
    // false.
    if (stop_ || !wake_)
        return false;
    // Clearing the flag takes the wake, so one Wake releases one wait.
    wake_ = false;
    return true;
}

bool WorkerState::WaitForWake() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || wake_; });
    if (stop_)
        return false;
    wake_ = false;
    return true;
}

void WorkerState::MarkPublished() {
    {
        std::lock_guard lock(mutex_);
        published_ = true;
    }
    changed_.notify_all();
}

void WorkerState::WaitPublished() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return published_; });
}

void WorkerState::MarkFinished() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool WorkerState::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool WorkerState::WaitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return finished_; });
}

} // namespace orvik
