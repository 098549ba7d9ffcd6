#include "support/TestHome.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvik::test {

namespace detail {
std::string home;
}

const std::string& Home() {
    return detail::home;
}

std::string InHome(const std::string& name) {
    return detail::home + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
WaitPump waitPump = nullptr;
}

WaitPump SetWaitPump(WaitPump pump) {
    WaitPump before = waitPump;
    waitPump = pump;
    return before;
}

bool WaitForImpl(bool (*check)(void*), void* context, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (check(context))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return check(context);
        if (waitPump)
            waitPump();
        // The polling interval of the wait (not a wait for the event):
        // the condition is looked at again at once after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace orvik::test
