/*
 * Keeps the application's working files: it names them from a counter, creates them from bytes or
 * from an archive, gives album pictures private copies, and counts the assets that use each file.
 * When a file's last user goes, and no movie clip names it, it joins a pending list. Once the
 * pending sizes reach kBudget the oldest entries are deleted, and AddUser takes a name off the
 * list so undo can still use it. Every deletion goes through DeleteWorkingFile, which refuses any
 * path IsWorkingFilePath rejects. The constructor registers the manager for Instance, and both
 * constructor and destructor purge.
 */
#include "model/AssetManager.h"

#include "base/DiagnosticsLog.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/archive/Archive.h"
#include "platform/fs/File.h"
#include "platform/fs/Places.h"
#include "platform/gui/UserInterface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace orvik {

namespace {

// Set by the constructor; cleared only by the destructor of that same manager.
AssetManager* theManager = nullptr;
// Read by Asset's destructor, so that assets torn down while the application closes release
// nothing.
bool closing = false;

// Makes folder names comparable with folder_; an empty folder stays empty, which leaves
// captureFolder_ empty when none is given.
std::string WithSlash(std::string folder) {
    folder = NormalizeSeparators(folder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

AssetManager::AssetManager(const std::string& folder, const std::string& captureFolder)
    : folder_(WithSlash(folder)), captureFolder_(WithSlash(captureFolder)) {
    std::string error;
    if (!Places::EnsureFolder(folder_, &error))
        LogMessage("AssetManager: cannot make the temporary folder: %s\n", error.c_str());
    theManager = this;
    // madeElsewhere_ is still empty here, so only generated names already in folder_ go.
    Purge();
}

AssetManager::~AssetManager() {
    Purge();
    if (theManager == this)
        theManager = nullptr;
}

AssetManager* AssetManager::Instance() {
    return theManager;
}
void AssetManager::SetClosing(bool c) {
    closing = c;
}
bool AssetManager::IsClosing() {
    return closing;
}

// Example: "_x0012.png" passes, because it has four digits and one extension. "_x123.png" fails
// with three digits, and "_x0012" with no extension also passes.
bool AssetManager::IsGeneratedName(const std::string& name) {
    // "_x", four or more digits, then nothing or an extension.
    if (name.size() < 6 || name[0] != '_' || name[1] != 'x')
        return false;
    size_t i = 2;
    while (i < name.size() && isdigit(static_cast<unsigned char>(name[i])))
        ++i;
    if (i - 2 < 4)
        return false;
    if (i == name.size())
        return true;
    if (name[i] != '.')
        return false;
    // Exactly one dot after the digits, and no folder separator in the extension.
    return name.find('.', i + 1) == std::string::npos && name.find('/', i) == std::string::npos;
}

bool AssetManager::IsWorkingFilePath(const std::string& path) const {
    std::string p = NormalizeSeparators(path);
    if (madeElsewhere_.count(p))
        return true;
    // madeElsewhere_ is checked first because its paths lie outside folder_.
    return WithSlash(FolderOf(p)) == folder_ && IsGeneratedName(FileNameOf(p));
}

void AssetManager::PurgeFolder(const std::string& folder) {
    if (folder.empty())
        return;
    std::error_code ec;
    // A folder that is a link may lead anywhere: nothing in it is ours.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(
            folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder, ec))) {
        LogMessage("AssetManager: %s is a link; its files are left alone\n", folder.c_str());
        return;
    }
    // Names are collected first and deleted after the loop, so the folder does not change while it
    // is being listed; any listing error ends the loop.
    std::vector<std::string> doomed;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsGeneratedName(name) &&
            it->symlink_status(ec).type() != std::filesystem::file_type::directory)
            doomed.push_back(JoinPath(folder, name));
    }
    for (const std::string& path : doomed)
        DeleteWorkingFile(path);
}

void AssetManager::Purge() {
    // Only the program's own folder is emptied of generated names. In the
    // capture folder, which the user chooses, only the files this run made
    // there go.
    PurgeFolder(folder_);
    // The set is emptied and each path put back before its deletion, because DeleteWorkingFile
    // refuses any path missing from madeElsewhere_; paths that cannot be deleted stay recorded.
    std::set<std::string> made;
    made.swap(madeElsewhere_);
    for (const std::string& path : made) {
        madeElsewhere_.insert(path);
        if (DeleteWorkingFile(path))
            madeElsewhere_.erase(path);
    }
}

std::string AssetManager::NewWorkingFileName(const std::string& folder,
                                             const std::string& sourceName) {
    // An empty folder means the temporary folder.
    std::string f = folder.empty() ? folder_ : WithSlash(folder);
    std::string ext = ExtensionOf(sourceName);
    // Purge freed every generated name; one that is still taken (a file that
    // could not be deleted, or a link) is skipped rather than overwritten.
    for (;;) {
        char name[32];
        // counter_ only grows; with counter_ 7 and source "a.png" the name is "_x0007.png". Any
        // existing entry, even a dangling link, is skipped.
        snprintf(name, sizeof name, "_x%04d", counter_++);
        std::string path = f + name + ext;
        std::error_code ec;
        if (std::filesystem::symlink_status(path, ec).type() ==
            std::filesystem::file_type::not_found) {
            // Recorded so that Purge and DeleteWorkingFile accept it later.
            if (f != folder_)
                madeElsewhere_.insert(NormalizeSeparators(path));
            return path;
        }
    }
}

std::string AssetManager::NewCaptureWorkingFileName(const std::string& sourceName) {
    return NewWorkingFileName(captureFolder_.empty() ? folder_ : captureFolder_, sourceName);
}

std::string AssetManager::CreateWorkingFile(const std::string& sourceName, const void* bytes,
                                            size_t length) {
    std::string path = NewWorkingFileName(std::string(), sourceName);
    File f;
    std::string error;
    try {
        if (!f.Open(path, File::createNew, &error))
            throw FileException(path, 0, error);
        f.Write(bytes, length);
    } catch (const FileException& e) {
        LogMessage("AssetManager: can't create '%s'", path.c_str());
        lastError_ = path + ": " + (error.empty() ? std::string(e.what()) : error);
        // Only a file this call made goes again.
        if (f.IsOpen()) {
            f.Close();
            std::remove(path.c_str());
        }
        return std::string();
    }
    return path;
}

std::string AssetManager::CreateWorkingFileFrom(const std::string& sourceName, Archive& ar,
                                                uint32_t length) {
    ar.RequireBytes(length);
    std::string path = NewWorkingFileName(std::string(), sourceName);
    File f;
    std::string error;
    bool ok = f.Open(path, File::createNew, &error);
    // ok also turns false on a write error, so created alone says whether a file must be removed.
    const bool created = ok;
    // Example: a 300-byte file gets a 300-byte buffer, and a length of 0 gets an empty one, which
    // skips the loop.
    std::vector<uint8_t> block(std::min<uint32_t>(length, 1u << 20));
    uint32_t left = length;
    while (left > 0) {
        size_t n = left < block.size() ? left : block.size();
        // Reading goes on after a write error so that the archive ends up past the embedded bytes.
        ar.Read(block.data(), n); // throws at a short stream
        left -= static_cast<uint32_t>(n);
        if (ok) {
            try {
                f.Write(block.data(), n);
            } catch (const FileException& e) {
                error = e.what();
                ok = false;
            }
        }
    }
    if (ok) {
        try {
            f.Sync(); // a full disk may only say so now
        } catch (const FileException& e) {
            error = e.what();
            ok = false;
        }
    }
    if (!ok) {
        LogMessage("AssetManager: can't create '%s'", path.c_str());
        lastError_ = path + ": " + error;
        f.Close();
        if (created)
            std::remove(path.c_str());
        return std::string();
    }
    return path;
}

void AssetManager::MakeWorkingCopies(ClipList& clips) {
    bool waiting = false;
    for (auto& clip : clips.GetClips()) {
        Asset* asset = clip->GetAsset();
        if (!asset || !asset->WantsWorkingCopy() || asset->GetFileName().empty())
            continue;
        // The file is in use again, so it must leave the pending list before the budget deletes
        // it.
        if (asset->IsWorkingFile()) {
            Unpend(asset->GetFileName());
            continue;
        }
        if (!waiting) {
            UserInterface::Current().SetWaitCursor(true);
            waiting = true;
        }
        std::string source = asset->GetFileName();
        std::string target = NewWorkingFileName(std::string(), source);
        std::error_code ec;
        // copy_options::none makes the copy fail rather than overwrite a target that exists.
        if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, ec) ||
            ec) {
            LogMessage("AssetManager::Could not copy '%s'\n", source.c_str());
            // On failure the clip keeps its original asset.
            continue;
        }
        // The user keeps seeing the name of the file the picture came from.
        if (clip->GetComment().empty()) {
            std::string name = FileNameOf(source);
            std::string ext = ExtensionOf(name);
            clip->SetComment(name.substr(0, name.size() - ext.size()));
        }
        RefPtr<Asset> copy = static_cast<Asset*>(asset->Clone());
        // SetWorkingFileName makes the clone the target's first user.
        copy->SetWorkingFileName(target);
        clip->SetAsset(copy.get());
    }
    if (waiting)
        UserInterface::Current().SetWaitCursor(false);
}

void AssetManager::AddUser(const std::string& path) {
    if (path.empty())
        return;
    // A path not yet counted starts at 0.
    ++users_[path];
    Unpend(path);
}

void AssetManager::ReleaseUser(const std::string& path) {
    auto it = users_.find(path);
    // Releasing an unknown path does nothing, so counts never go below zero.
    if (it == users_.end())
        return;
    if (--it->second > 0)
        return;
    users_.erase(it);
    ReleaseWorkingFile(path);
}

int AssetManager::UserCount(const std::string& path) const {
    auto it = users_.find(path);
    return it == users_.end() ? 0 : it->second;
}

void AssetManager::ReleaseWorkingFile(const std::string& path) {
    if (UserCount(path) > 0)
        return;
    // A file that a movie clip still names is kept and not queued.
    if (namedByMovie_ && namedByMovie_(path))
        return;
    // Keeps each name in pending_ at most once, so Unpend's single erase is enough.
    if (IsPending(path))
        return;
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    // A file that is missing or cannot be sized is not queued.
    if (ec)
        return;
    pending_.push_back({path, static_cast<int64_t>(size)});
    pendingBytes_ += static_cast<int64_t>(size);
    // Oldest first while the total reaches kBudget (10,000,000). Example: 6 MB pending plus a new
    // 5 MB makes 11 MB, so the 6 MB file goes and 5 MB remain. A single file of 12 MB is deleted
    // at once. Files that fail to delete are kept and passed over.
    for (auto it = pending_.begin(); pendingBytes_ >= kBudget && it != pending_.end();) {
        if (DeleteWorkingFile(it->name)) {
            pendingBytes_ -= it->size;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void AssetManager::Unpend(const std::string& path) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->name == path) {
            pendingBytes_ -= it->size;
            pending_.erase(it);
            return;
        }
    }
}

bool AssetManager::IsPending(const std::string& path) const {
    for (const Pending& p : pending_)
        if (p.name == path)
            return true;
    return false;
}

bool AssetManager::DeleteWorkingFile(const std::string& path) {
    if (!IsWorkingFilePath(path)) {
        LogMessage("AssetManager refuses to delete '%s': not a working file\n", path.c_str());
        return false;
    }
    // Deleting needs no write permission on the file itself, and a link is
    // removed, never followed.
    std::error_code ec;
    // A missing file counts as deleted, so Purge forgets it and the budget loop drops its entry.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return true;
    // std::remove deletes a link itself rather than its target.
    if (std::remove(path.c_str()) != 0) {
        LogMessage("AssetManager can't delete '%s'\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace orvik
