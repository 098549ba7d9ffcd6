/*
 * Manages per-run working folders named run-PID-XXXXXX. Make creates one with mkdtemp and takes an
 * owner lock on its descriptor, which stays open until Remove or destruction. At a later start,
 * RemoveAbandoned uses OwnerOf to read the process id from each name and deletes the folders of
 * runs that are gone.
 */
#include "platform/fs/RunFolder.h"

#include "platform/fs/Abandoned.h"
#include "platform/fs/Places.h"
#include "platform/sys/PlatformLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvik {

namespace {

constexpr const char* kPrefix = "run-";
constexpr size_t kRunUniqueLength = 6;

// Accepts exactly kRunUniqueLength ASCII letters or digits: "ab12CD" passes, while "ab-2CD" or a
// five-character text does not.
bool IsUniquePart(const std::string& text) {
    if (text.size() != kRunUniqueLength)
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

// Closing the descriptor gives up the owner lock but leaves the folder and its contents on disk.
RunFolder::~RunFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

long RunFolder::OwnerOf(const std::string& name, bool* isRunFolder) {
    if (isRunFolder)
        *isRunFolder = false;
    const std::string prefix = kPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::string rest = name.substr(prefix.size());
    // The older form, made before folders carried their run's id.
    if (IsUniquePart(rest)) {
        if (isRunFolder)
            *isRunFolder = true;
        return 0;
    }
    // For "run-1234-ab12CD", rest is "1234-ab12CD". ParseProcessId must give a non-zero id, and
    // the six characters after the dash must pass IsUniquePart, so the answer is 1234.
    long pid = ParseProcessId(rest, '-');
    if (pid == 0 || !IsUniquePart(rest.substr(rest.find('-') + 1)))
        return 0;
    if (isRunFolder)
        *isRunFolder = true;
    return pid;
}

bool RunFolder::Make(const std::string& parent, std::string* error) {
    // mkdtemp fills in the six X's and creates the folder with mode 0700, never over an existing
    // name.
    std::string pattern = JoinPath(parent, kPrefix + std::to_string(static_cast<long>(getpid())) +
                                               "-" + std::string(kRunUniqueLength, 'X'));
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        if (error)
            *error = parent + ": " + std::strerror(errno);
        return false;
    }
    int fd = ::open(buffer.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // On any failure the just-made empty folder is removed, so no unlocked run folder is left
    // behind.
    if (fd < 0 || !TakeOwnerLock(fd)) {
        if (error)
            *error = std::string(buffer.data()) + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        ::rmdir(buffer.data());
        return false;
    }
    // Making a second folder closes the first one's descriptor, which releases its lock without
    // removing the folder.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = buffer.data();
    return true;
}

bool RunFolder::Remove(std::string* error) {
    if (fd_ < 0)
        return true;
    std::error_code ec;
    // remove_all deletes links rather than following them. The descriptor is closed whether or not
    // everything went, so IsMade is false even after a failure.
    std::filesystem::remove_all(path_, ec);
    ::close(fd_);
    fd_ = -1;
    if (ec) {
        if (error)
            *error = path_ + ": " + ec.message();
        return false;
    }
    return true;
}

int RunFolder::RemoveAbandoned(const std::string& parent) {
    DIR* dir = ::opendir(parent.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        bool isRunFolder = false;
        long pid = OwnerOf(name, &isRunFolder);
        // Names that are not run folders, and this process's own folders, are skipped.
        // symlink_status keeps a link to a directory from counting as a run folder.
        if (!isRunFolder || pid == static_cast<long>(getpid()))
            continue;
        std::string path = JoinPath(parent, name);
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path)) &&
            IsAbandoned(path, pid))
            doomed.push_back(path);
    }
    ::closedir(dir);
    // Removal waits until the directory stream is closed, so the listing is never changed while it
    // is read.
    int removed = 0;
    for (const std::string& path : doomed) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (ec) {
            PlatformLog("RunFolder: cannot remove %s: %s\n", path.c_str(), ec.message().c_str());
            continue;
        }
        PlatformLog("RunFolder: removed %s, left by a run that did not end\n", path.c_str());
        ++removed;
    }
    return removed;
}

} // namespace orvik
