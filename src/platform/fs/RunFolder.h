#pragma once

#include <string>

namespace orvik {

// A folder of one run's own working files, made fresh under a parent folder
// as run-PID-XXXXXX and locked by the run for as long as it holds the
// object. A killed or crashed run cannot remove its folder: the next start
// removes every run folder whose run has gone (RemoveAbandoned).
class RunFolder {
public:
    RunFolder() = default;
    // Lets the folder go without removing it (Remove does that).
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Makes the folder under `parent` (which must exist); false with the
    // system's reason in `error` when it cannot.
    bool Make(const std::string& parent, std::string* error = nullptr);
    bool IsMade() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // Removes the folder and everything in it (links inside are removed, not
    // followed); false with the reason when something stays.
    bool Remove(std::string* error = nullptr);

    // Removes the run folders under `parent` whose runs have gone, answering
    // how many. Folders of live runs, links and other names stay.
    static int RemoveAbandoned(const std::string& parent);
    // The process id of a run folder's name; 0 for a name of the older form
    // (run-XXXXXX) or another name. `isRunFolder` says whether it is either
    // form.
    static long OwnerOf(const std::string& name, bool* isRunFolder = nullptr);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace orvik
