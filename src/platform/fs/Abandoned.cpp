#include "platform/fs/Abandoned.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

bool TakeOwnerLock(int fd) {
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool IsAbandoned(const std::string& path, long pid) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return false;
    // The process first: its own run may be between making the name and
    // taking the lock.
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

long ParseProcessId(const std::string& text, char end) {
    long pid = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (pid > 100000000)
            return 0;
        pid = pid * 10 + (text[i] - '0');
    }
    if (i == 0 || i >= text.size() || text[i] != end)
        return 0;
    return pid;
}

} // namespace orvik
