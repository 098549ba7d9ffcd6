/*
 * Keeps named latches in one map guarded by one mutex, with a condition variable that wakes held
 * workers. Close marks a latch closed and records its thread. Open clears it and wakes all
 * waiters. Pass holds any other thread while its latch stays closed. An atomic count of closed
 * latches lets Pass return without locking while none is closed.
 */
#include "base/WorkerLatch.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace orvik {

namespace {

struct Latch {
    bool closed = false;
    std::thread::id closer;
    int waiting = 0;
    int passes = 0;
};

struct Latches {
    std::mutex lock;
    std::condition_variable opened;
    std::map<std::string, Latch> byName;
};

Latches& All() {
    static Latches* latches = new Latches; // lives as long as any worker
    return *latches;
}

// How many latches are closed: a worker passes without the lock while none is.
std::atomic<int> closedCount{0};

} // namespace

void WorkerLatch::Close(const std::string& name) {
    Latches& all = All();
    std::lock_guard<std::mutex> hold(all.lock);
    Latch& latch = all.byName[name];
    // Counted only on an open-to-closed change, matching Open's decrement, so a second Close does
    // not inflate closedCount.
    if (!latch.closed)
        ++closedCount;
    latch.closed = true;
    latch.closer = std::this_thread::get_id();
    latch.passes = 0;
}

void WorkerLatch::Open(const std::string& name) {
    Latches& all = All();
    {
        std::lock_guard<std::mutex> hold(all.lock);
        auto it = all.byName.find(name);
        if (it == all.byName.end() || !it->second.closed)
            return;
        it->second.closed = false;
        --closedCount;
    }
    all.opened.notify_all();
}

bool WorkerLatch::Held(const std::string& name) {
    Latches& all = All();
    std::lock_guard<std::mutex> hold(all.lock);
    auto it = all.byName.find(name);
    return it != all.byName.end() && it->second.waiting > 0;
}

int WorkerLatch::Passes(const std::string& name) {
    Latches& all = All();
    std::lock_guard<std::mutex> hold(all.lock);
    auto it = all.byName.find(name);
    return it == all.byName.end() ? 0 : it->second.passes;
}

void WorkerLatch::Pass(const char* name) {
    if (closedCount.load(std::memory_order_acquire) == 0)
        return;
    Latches& all = All();
    std::unique_lock<std::mutex> hold(all.lock);
    auto it = all.byName.find(name);
    if (it == all.byName.end() || !it->second.closed)
        return;
    Latch& latch = it->second;
    // Counted before the closer check, so the closing thread's own passes show in Passes while
    // Held stays false.
    ++latch.passes;
    if (latch.closer == std::this_thread::get_id())
        return;
    ++latch.waiting;
    // The reference stays valid while waiting, because map nodes are never erased here. The
    // predicate absorbs spurious wakeups.
    all.opened.wait(hold, [&] { return !latch.closed; });
    --latch.waiting;
}

} // namespace orvik
