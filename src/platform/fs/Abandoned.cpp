/*
 * Finds and removes the working files and folders that an earlier run left behind when it was
 * killed or crashed. A name carries either a bare process id (read by ParseProcessId) or a
 * "PID-START" owner tag (made by OwnerTag, read by ParseOwnerTag). IsAbandoned decides for a bare
 * id by checking the process and then the flock owner lock. RemoveAbandonedFiles scans a folder
 * and lets a caller's callback read each name, and OwnerHasGone decides from the start time.
 */
#include "platform/fs/Abandoned.h"

#include "platform/sys/PlatformLog.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {

bool TakeOwnerLock(int fd) {
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool IsAbandoned(const std::string& path, long pid) {
    struct stat st;
    // lstat looks at the link itself, so a link is refused rather than followed to whatever it
    // points at.
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return false;
    // The process first: its own run may be between making the name and
    // taking the lock.
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
        return false;
    // O_NOFOLLOW makes the open fail if a link has been put in place since the lstat above.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // The probe lock is dropped again by close; getting it only shows that no live descriptor held
    // it.
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

namespace {

// The start time of process `pid` in clock ticks after boot; 0 when it does
// not run (or cannot be read).
unsigned long long StartTimeOf(long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold anything; the fields follow the last ')'.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (the state) comes first; the start time is field 22.
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return 0;
    // After the loop `field` holds field 22.
    return std::strtoull(field.c_str(), nullptr, 10);
}

} // namespace

std::string OwnerTag() {
    long pid = static_cast<long>(getpid());
    return std::to_string(pid) + "-" + std::to_string(StartTimeOf(pid));
}

// Example: "4321-98765.tmp" read at 0 gives pid 4321 and start 98765, and returns 10. An id of 0
// or above 100000000, a missing '-' or no start digits returns 0.
size_t ParseOwnerTag(const std::string& text, size_t at, long& pid, unsigned long long& start) {
    size_t i = at;
    auto digits = [&](unsigned long long& value) {
        size_t first = i;
        value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 20)
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        return i > first;
    };
    unsigned long long id = 0;
    if (!digits(id) || id == 0 || id > 100000000 || i >= text.size() || text[i++] != '-' ||
        !digits(start))
        return 0;
    pid = static_cast<long>(id);
    return i - at;
}

bool OwnerHasGone(long pid, unsigned long long start) {
    if (pid <= 0)
        return false;
    // Only ESRCH means no such process; EPERM means one runs under another user.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    unsigned long long now = StartTimeOf(pid);
    // A start time that cannot be read (0) counts as still running, so the file is kept.
    return now != 0 && now != start;
}

int RemoveAbandonedFiles(const std::string& folder, const WorkingFileOwner& owner) {
    // An empty folder means the current one.
    std::string base = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return 0;
    // Paths are collected first and unlinked only after closedir, so removing entries never
    // changes the listing while it is being read.
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        std::string path = base + "/" + e->d_name;
        struct stat st;
        long pid = 0;
        unsigned long long start = 0;
        // Links, folders and special files are skipped; `pid` and `start` are reset each time so
        // that a callback which leaves them untouched does not reuse the last name's values.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (owner(e->d_name, static_cast<uint64_t>(st.st_size), pid, start) &&
            OwnerHasGone(pid, start))
            doomed.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : doomed)
        if (::unlink(path.c_str()) == 0) {
            PlatformLog("removed %s, left by a run that did not end\n", path.c_str());
            ++removed;
        }
    return removed;
}

// Example: "812.lock" with end '.' gives 812. "lock", "812" (nothing after the digits) and "812-x"
// give 0, as does an id that grows past 100000000.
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
