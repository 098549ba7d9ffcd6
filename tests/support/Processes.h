#pragma once

// Process ids for tests of files named after the process that owns them.

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvik::test {

// The start time of process `pid` in clock ticks after boot (field 22 of
// /proc/PID/stat); 0 when it does not run.
inline unsigned long long StartTimeOf(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return std::stoull(field);
}

// The id of a process that has ended (a child, started and reaped).
inline long EndedProcessId() {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<long>(child);
}

} // namespace orvik::test
