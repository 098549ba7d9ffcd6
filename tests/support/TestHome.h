#pragma once

#include <string>

namespace orvik::test {

// The temporary ORVIK_HOME of the running test (made fresh for each test and
// removed after it).
const std::string& Home();

// A path inside the test's home.
std::string InHome(const std::string& name);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Waits for `condition` with a deadline, polling; true when it held. The
// one wait of the suite for something another thread (or the event loop)
// brings about: never a fixed sleep. Between looks it runs the waiting
// pump when one is set (the desktop's tests run the Qt events there, so
// that what the user-interface thread does meanwhile happens), and
// otherwise gives the processor away for a millisecond.
template <class F> bool WaitFor(F condition, int timeoutMs = 10000);

// Sets what WaitFor runs between looks (null: nothing); returns the one
// before. Called on the thread that waits.
using WaitPump = void (*)();
WaitPump SetWaitPump(WaitPump pump);

bool WaitForImpl(bool (*check)(void*), void* context, int timeoutMs);

template <class F> bool WaitFor(F condition, int timeoutMs) {
    return WaitForImpl([](void* c) { return (*static_cast<F*>(c))(); }, &condition, timeoutMs);
}

} // namespace orvik::test
