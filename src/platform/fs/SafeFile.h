#pragma once

#include "platform/fs/File.h"

#include <string>

namespace orvik {

// Writes a file beside its final place and renames it over the old one only
// when the whole content is written and synced, so a failed or killed save
// never destroys the previous good file. The temporary file is made afresh
// under a name of its own (FINAL.PID-XXXXXX.saving), never through a link and
// never over a file that is already there; the folder is synced after the
// rename. Without Commit the new file is removed.
class SafeFile : public File {
public:
    SafeFile() = default;
    ~SafeFile() override;

    bool Open(const std::string& finalPath, std::string* error = nullptr);
    // Syncs, closes and renames onto the final path, then syncs the folder.
    bool Commit(std::string* error = nullptr);
    void Abort();
    void Write(const void* buffer, size_t count) override;

    static bool WriteAll(const std::string& path, const std::string& content,
                         std::string* error = nullptr);

    // Removes the temporary files that killed or crashed saves to `finalPath`
    // left beside it (the run that made one has gone); a live save's file, a
    // link and every file of another name stay. Open calls it.
    static void RemoveAbandoned(const std::string& finalPath);
    // The process id in `name` when it is the name of a temporary file of a
    // save to a file named `finalName`, else 0.
    static long TemporaryOwner(const std::string& finalName, const std::string& name);

    // Test hook: with ORVIK_TEST_KILL_AT_SAVE_STEP=N in the environment the
    // process kills itself (SIGKILL, as a crash or a kill ends it) at the
    // N-th step of its saves: making the temporary file, a write, the sync,
    // the close, the rename, the folder's sync and after it. Off when unset.
    static void SaveStep();

private:
    std::string finalPath_;
};

} // namespace orvik
