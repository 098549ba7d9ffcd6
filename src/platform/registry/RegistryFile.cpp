/*
 * Keeps an in-memory RegistryStore in step with one settings file. Each Read or Modify takes the
 * lock and reloads the file when its stat stamp differs from the last one seen. It then runs the
 * caller's action, and Modify writes the store back unless a batch is open or the file is
 * read-only. A damaged file is moved aside under a free ".damaged" name and rewritten from its
 * readable values. Diagnostics raised under the lock are gathered per thread and handed to the
 * reporter only once the lock is released.
 */
#include "platform/registry/RegistryFile.h"

#include "platform/fs/File.h"
#include "platform/fs/Places.h"
#include "platform/fs/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {

namespace {

// Report lines are collected under the lock and handed out after it is
// released, so a reporter may do anything, even use the registry.
thread_local std::vector<std::string>* pendingReports = nullptr;

// Installs its own line list as this thread's pendingReports and restores the outer list when it
// ends, so nested scopes keep separate lines. Callers declare it before the lock guard, so the
// guard is destroyed first and the reporter runs unlocked.
class ReportScope {
public:
    explicit ReportScope(const RegistryFile::Reporter& reporter) : reporter_(reporter) {
        outer_ = pendingReports;
        pendingReports = &lines_;
    }
    // The outer list is restored before the reporter runs, so a reporter that calls Read or Modify
    // opens a fresh scope instead of appending to lines_ while it is being iterated.
    ~ReportScope() {
        pendingReports = outer_;
        if (reporter_)
            for (const std::string& line : lines_)
                reporter_(line);
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    // A copy taken under the lock, so a SetReporter during the call does not change who receives
    // these lines.
    RegistryFile::Reporter reporter_;
    std::vector<std::string> lines_;
    std::vector<std::string>* outer_;
};

} // namespace

RegistryFile::RegistryFile(std::string path, std::string heading)
    : path_(std::move(path)), heading_(std::move(heading)) {}

void RegistryFile::SetReporter(Reporter reporter) {
    std::lock_guard<std::mutex> guard(lock_);
    reporter_ = std::move(reporter);
}

// With no ReportScope open on this thread the line is dropped.
void RegistryFile::Report(const std::string& line) {
    if (pendingReports)
        pendingReports->push_back(line);
}

// Returns the default Stamp when stat fails. Otherwise device, inode, size and time together let a
// file replaced by rename (new inode) count as changed even with equal size and time. For example,
// 2 s and 5 ns gives modifiedNs 2000000005.
RegistryFile::Stamp RegistryFile::StampOf(const std::string& path) {
    Stamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Tries path.damaged, then path.damaged.1 up to path.damaged.999, and answers the name used in
// asidePath. On false the caller reads errno from the last failing call.
bool RegistryFile::KeepAsideLocked(std::string& asidePath) {
    for (int i = 0; i < 1000; ++i) {
        asidePath = path_ + ".damaged";
        if (i > 0)
            asidePath += "." + std::to_string(i);
        // link() never replaces an existing file: an earlier damaged copy is
        // kept as well.
        if (::link(path_.c_str(), asidePath.c_str()) == 0) {
            ::unlink(path_.c_str());
            return true;
        }
        if (errno == EEXIST)
            continue;
        // File systems without hard links: rename onto a name checked free.
        if (FileExists(asidePath))
            continue;
        return ::rename(path_.c_str(), asidePath.c_str()) == 0;
    }
    return false;
}

// loaded_ and seen_ are set before any early return, so RefreshLocked does not retry a failed load
// until the file's stamp changes.
void RegistryFile::LoadLocked() {
    Stamp stamp = StampOf(path_);
    loaded_ = true;
    seen_ = stamp;
    if (!stamp.exists) {
        store_.Clear();
        readOnly_ = false;
        return;
    }

    std::string text;
    std::string error;
    std::vector<RegistryStore::Problem> problems;
    bool damaged = false;
    std::string why;
    // The size from stat is checked before reading, so an oversized file is never read into
    // memory.
    if (stamp.size > kMaxFileBytes) {
        damaged = true;
        why = "it is too large to be a settings store";
    } else if (!File::ReadAll(path_, text, &error)) {
        // Unreadable is not damaged: the file may be fine and only closed to
        // us. It is never overwritten.
        Report("RegistryFile::Load: cannot read " + path_ + ": " + error +
               "; settings are kept in memory only\n");
        // store_ keeps whatever it held before, and every later save is refused while readOnly_
        // stays set.
        readOnly_ = true;
        return;
    } else {
        RegistryStore parsed;
        parsed.Parse(text, &problems);
        // store_ takes everything Parse could read even when problems were found; only those
        // readable values survive into the rewrite.
        store_ = std::move(parsed);
        if (!problems.empty()) {
            damaged = true;
            why = std::to_string(problems.size()) + " unreadable line" +
                  (problems.size() == 1 ? "" : "s") + ", the first at line " +
                  std::to_string(problems.front().line) + ": " + problems.front().reason;
        }
    }
    // Cleared here so that a file which becomes readable again lifts an earlier read-only state.
    readOnly_ = false;
    if (!damaged)
        return;
    if (stamp.size > kMaxFileBytes)
        store_.Clear();

    std::string aside;
    if (!KeepAsideLocked(aside)) {
        // errno is saved before the string building below, which may change it.
        int e = errno;
        Report("RegistryFile::Load: " + path_ + " is damaged (" + why +
               ") and cannot be kept aside: " + strerror(e) +
               "; settings are kept in memory only\n");
        readOnly_ = true;
        return;
    }
    Report("RegistryFile::Load: " + path_ + " is damaged (" + why + "); kept as " + aside +
           ", the readable values are kept and the rest take their defaults\n");
    // Marking the store dirty makes the outermost EndBatch write the repaired file when a batch is
    // open.
    dirty_ = true;
    if (batch_ == 0)
        SaveLocked();
}

// Reloads when nothing has been loaded yet or the file's stamp differs from the one last seen.
void RegistryFile::RefreshLocked() {
    // Inside a batch with unsaved changes the file is only this process's to
    // change: what is on disk must not replace them.
    if (batch_ > 0 && dirty_)
        return;
    if (!loaded_ || !(StampOf(path_) == seen_))
        LoadLocked();
}

// Ensures the folder exists, then writes the formatted store. On failure dirty_ stays set, so a
// later Modify or EndBatch tries again.
bool RegistryFile::SaveLocked() {
    if (readOnly_)
        return false;
    std::string error;
    if (!Places::EnsureFolder(FolderOf(path_), &error) ||
        !SafeFile::WriteAll(path_, store_.Format(heading_), &error)) {
        Report("RegistryFile::Save: cannot save " + path_ + ": " + error + "\n");
        return false;
    }
    dirty_ = false;
    // Recording the stamp of our own write keeps the next RefreshLocked from taking it as an
    // outside change and reloading.
    seen_ = StampOf(path_);
    return true;
}

// The action returns whether it changed the store; false means nothing to save and answers true. A
// change to a read-only file is kept in memory and answers false. Inside a batch the save waits
// for EndBatch.
bool RegistryFile::Modify(const std::function<bool(RegistryStore&)>& action) {
    Reporter reporter;
    {
        std::lock_guard<std::mutex> guard(lock_);
        reporter = reporter_;
    }
    ReportScope reports(reporter);
    std::lock_guard<std::mutex> guard(lock_);
    RefreshLocked();
    if (!action(store_))
        return true;
    dirty_ = true;
    if (readOnly_)
        return false;
    return batch_ > 0 ? true : SaveLocked();
}

// Refreshes from disk like Modify, but never marks the store dirty and never saves.
void RegistryFile::Read(const std::function<void(const RegistryStore&)>& action) {
    Reporter reporter;
    {
        std::lock_guard<std::mutex> guard(lock_);
        reporter = reporter_;
    }
    ReportScope reports(reporter);
    std::lock_guard<std::mutex> guard(lock_);
    RefreshLocked();
    action(store_);
}

// Batches nest as a counter, and BeginBatch does not refresh the store from disk.
void RegistryFile::BeginBatch() {
    std::lock_guard<std::mutex> guard(lock_);
    ++batch_;
}

// An EndBatch without a matching BeginBatch is ignored. Only the outermost EndBatch saves, and
// only if something changed.
bool RegistryFile::EndBatch() {
    Reporter reporter;
    {
        std::lock_guard<std::mutex> guard(lock_);
        reporter = reporter_;
    }
    ReportScope reports(reporter);
    std::lock_guard<std::mutex> guard(lock_);
    if (batch_ > 0)
        --batch_;
    if (batch_ == 0 && dirty_)
        return SaveLocked();
    return true;
}

bool RegistryFile::IsReadOnly() const {
    std::lock_guard<std::mutex> guard(lock_);
    return readOnly_;
}

} // namespace orvik
