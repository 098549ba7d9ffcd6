#pragma once

#include <string>

namespace orvik {

// Named places where a worker thread can be held in the middle of its work.
// Whoever closes a latch (the desktop's tests, on the user-interface thread)
// knows, once a worker waits at it, that the worker is busy and not done,
// and can show that its own thread still answers meanwhile; opening the
// latch lets the worker go on. A worker passing a latch nobody closed goes
// straight on: that costs one atomic load.
//
// The closing thread itself is never held at its own latch (it could never
// open it again): when it passes there, the work ran on that thread, and
// Held stays false, which is what a test of a worker wants to see fail.
class WorkerLatch {
public:
    // Any thread.
    static void Close(const std::string& name);
    static void Open(const std::string& name);
    // Whether a worker waits at the latch now.
    static bool Held(const std::string& name);
    // How many times a thread passed (or was held at) the latch since it
    // was closed.
    static int Passes(const std::string& name);

    // The worker's side: waits here while the latch is closed.
    static void Pass(const char* name);
};

// Closes a latch for a scope and opens it again when the scope ends, so
// that a failing test never leaves a worker waiting.
class ClosedLatch {
public:
    explicit ClosedLatch(std::string name) : name_(std::move(name)) { WorkerLatch::Close(name_); }
    ~ClosedLatch() { WorkerLatch::Open(name_); }
    ClosedLatch(const ClosedLatch&) = delete;
    ClosedLatch& operator=(const ClosedLatch&) = delete;
    void Open() { WorkerLatch::Open(name_); }
    bool Held() const { return WorkerLatch::Held(name_); }
    int Passes() const { return WorkerLatch::Passes(name_); }

private:
    std::string name_;
};

} // namespace orvik
