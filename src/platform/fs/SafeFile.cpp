/*
 * Saves a file by writing a fresh temporary file beside it and renaming it over the final path
 * only after a full sync. Open clears abandoned temporaries, then creates an exclusive, locked
 * temporary that keeps the old file's mode. Write and Commit go through SaveStep so tests can kill
 * the process at each stage. Abort, which the destructor also calls, unlinks an uncommitted
 * temporary; after Commit nothing is unlinked.
 */
#include "platform/fs/SafeFile.h"

#include "platform/archive/ArchiveException.h"
#include "platform/fs/Abandoned.h"
#include "platform/fs/Places.h"
#include "platform/sys/PlatformLog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {

namespace {

constexpr const char* kSuffix = ".saving";
constexpr size_t kUniqueLength = 6;
constexpr int kAttempts = 100;

// Picks kUniqueLength characters from the 62 letters and digits; the sizeof minus one leaves out
// the terminating NUL.
std::string UniquePart() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string out;
    for (size_t i = 0; i < kUniqueLength; ++i)
        out += kLetters[random() % (sizeof kLetters - 1)];
    return out;
}

std::string FolderOrCurrent(const std::string& path) {
    std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

// Makes the rename itself durable: without it a crash soon after a save can
// bring back the old directory entry.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // EINVAL, which fsync gives for a descriptor that cannot be synced, is not logged.
    if (::fsync(fd) != 0 && errno != EINVAL)
        PlatformLog("SafeFile: cannot sync the folder %s: %s\n", folder.c_str(),
                    std::strerror(errno));
    ::close(fd);
}

} // namespace

// killAt is read once per process, and steps counts across every save in it. With N=3, WriteAll
// dies before the sync: step 1 is the first creation attempt, step 2 the write, step 3 Commit's
// first step.
void SafeFile::SaveStep() {
    static const long killAt = [] {
        const char* v = std::getenv("ORVIK_TEST_KILL_AT_SAVE_STEP");
        return v ? std::strtol(v, nullptr, 10) : 0L;
    }();
    static std::atomic<long> steps{0};
    if (killAt > 0 && ++steps == killAt)
        ::raise(SIGKILL);
}

SafeFile::~SafeFile() {
    Abort();
}

long SafeFile::TemporaryOwner(const std::string& finalName, const std::string& name) {
    const std::string suffix = kSuffix;
    // The name must be longer than "FINAL." plus ".saving" so the middle is not empty.
    if (name.size() <= finalName.size() + 1 + suffix.size() ||
        name.compare(0, finalName.size(), finalName) != 0 || name[finalName.size()] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    // PID-XXXXXX between the final name's dot and the suffix.
    std::string middle =
        name.substr(finalName.size() + 1, name.size() - finalName.size() - 1 - suffix.size());
    // For finalName "a.txt" and name "a.txt.1234-abcDEF.saving", middle is "1234-abcDEF". The id
    // must be non-zero, and 11 - 4 - 1 = 6 characters must follow the dash.
    long pid = ParseProcessId(middle, '-');
    if (pid == 0)
        return 0;
    size_t dash = middle.find('-');
    if (middle.size() - dash - 1 != kUniqueLength)
        return 0;
    return pid;
}

void SafeFile::RemoveAbandoned(const std::string& finalPath) {
    std::string folder = FolderOrCurrent(finalPath);
    std::string finalName = FileNameOf(finalPath);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        long pid = TemporaryOwner(finalName, name);
        // Only a temporary whose owner is another process and whose file is abandoned is taken. A
        // failed unlink is silently skipped.
        if (pid != 0 && pid != static_cast<long>(getpid()) &&
            IsAbandoned(JoinPath(folder, name), pid))
            doomed.push_back(JoinPath(folder, name));
    }
    ::closedir(dir);
    for (const std::string& path : doomed) {
        if (::unlink(path.c_str()) == 0)
            PlatformLog("SafeFile: removed %s, left by a save that did not end\n", path.c_str());
    }
}

bool SafeFile::Open(const std::string& finalPath, std::string* error) {
    // Abort drops a temporary left from an earlier Open on this object before a new one is made.
    Abort();
    RemoveAbandoned(finalPath);
    finalPath_ = finalPath;
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    bool keepMode = ::stat(finalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string stem = finalPath + "." + std::to_string(static_cast<long>(getpid())) + "-";
    int e = EEXIST;
    // Only EEXIST retries with a new unique part, up to kAttempts times. Any other error ends the
    // loop and is reported.
    for (int attempt = 0; attempt < kAttempts && e == EEXIST; ++attempt) {
        std::string temp = stem + UniquePart() + kSuffix;
        SaveStep();
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            e = errno;
            continue;
        }
        TakeOwnerLock(fd);
        // Copies only the permission bits. Without an old regular file, 0644 is used, reduced by
        // the umask.
        if (keepMode)
            (void)::fchmod(fd, st.st_mode & 0777);
        fd_ = fd;
        path_ = temp;
        return true;
    }
    if (error)
        *error = finalPath + ": " + std::strerror(e);
    return false;
}

bool SafeFile::Commit(std::string* error) {
    if (fd_ < 0) {
        if (error)
            *error = "file is not open";
        return false;
    }
    try {
        SaveStep();
        // A failed sync aborts, removing the temporary and leaving the old file untouched.
        Sync();
    } catch (const FileException& e) {
        if (error)
            *error = e.what();
        Abort();
        return false;
    }
    std::string temp = path_;
    SaveStep();
    int rc = ::close(fd_);
    // fd_ is cleared before the rename so the destructor's Abort cannot unlink the file once it
    // holds the final name.
    fd_ = -1;
    if (rc == 0)
        SaveStep();
    if (rc != 0 || ::rename(temp.c_str(), finalPath_.c_str()) != 0) {
        if (error)
            *error = finalPath_ + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    SaveStep();
    SyncFolder(FolderOrCurrent(finalPath_));
    SaveStep();
    // After success the object's path names the final file.
    path_ = finalPath_;
    return true;
}

void SafeFile::Write(const void* buffer, size_t count) {
    SaveStep();
    File::Write(buffer, count);
}

// Does nothing when no temporary is open, including after a Commit.
void SafeFile::Abort() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
}

bool SafeFile::WriteAll(const std::string& path, const std::string& content, std::string* error) {
    SafeFile f;
    if (!f.Open(path, error))
        return false;
    try {
        f.Write(content.data(), content.size());
    } catch (const FileException& e) {
        if (error)
            *error = e.what();
        // Returning here lets f's destructor run Abort, removing the partly written temporary.
        return false;
    }
    return f.Commit(error);
}

} // namespace orvik
