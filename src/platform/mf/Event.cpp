/*
 * Keeps the flag under one mutex and wakes waiters through a condition variable; each wait tests
 * and clears the flag under that lock, so a Set before any wait is kept and one Set lets one
 * auto-reset waiter through.
 */
#include "platform/mf/Event.h"

namespace orvik::mf {

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notified after the lock is released.
    changed_.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [&] { return set_; }))
        return false;
    if (!manualReset_)
        set_ = false;
    return true;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
    return WaitUntil(std::chrono::steady_clock::now() + timeout);
}

void Event::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return set_; });
    if (!manualReset_)
        set_ = false;
}

} // namespace orvik::mf
