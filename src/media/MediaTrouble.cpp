/*
 * Keeps, per media file, a count of failed picture reads and failed sound reads, behind one
 * process-wide lock so readers on any thread can report. Picture and Sound find or make the file's
 * record through FindTrouble, log only the first failure of each kind and count the rest. Take
 * hands all records over and empties the list, and Describe turns one record into a sentence.
 * Records stay in first-failure order because new ones are only ever appended.
 */
#include "media/MediaTrouble.h"

#include "base/DiagnosticsLog.h"

#include <mutex>

namespace orvik {

namespace {

// A function-local static is built on first use, so the lock exists before the first report
// whatever the order of static initialisation.
std::mutex& TroubleLock() {
    static std::mutex lock;
    return lock;
}

std::vector<MediaTrouble::File>& TroubleFiles() {
    static std::vector<MediaTrouble::File> files;
    return files;
}

// The file's record, made at its first failure (returned true then).
MediaTrouble::File& FindTrouble(const std::string& name, bool& first) {
    // A linear search by exact name; each file has at most one record until Take empties the list.
    for (MediaTrouble::File& f : TroubleFiles())
        if (f.name == name) {
            first = false;
            return f;
        }
    first = true;
    MediaTrouble::File made;
    made.name = name;
    TroubleFiles().push_back(made);
    // The reference points into the vector and stays valid only while the caller holds TroubleLock
    // and nothing else is appended.
    return TroubleFiles().back();
}

} // namespace

void MediaTrouble::Picture(const std::string& file, int64_t index, const std::string& why) {
    std::lock_guard guard(TroubleLock());
    bool first = false;
    File& f = FindTrouble(file, first);
    // A count of zero marks this file's first picture failure: it is logged once and its index
    // kept. A reason already set by an earlier sound failure is kept.
    if (f.pictures == 0) {
        f.firstPicture = index;
        if (f.why.empty())
            f.why = why;
        LogMessage("MediaTrouble: cannot read picture %lld of '%s': %s\n",
                   static_cast<long long>(index), file.c_str(),
                   why.empty() ? "no reason given" : why.c_str());
    }
    ++f.pictures;
}

void MediaTrouble::Sound(const std::string& file, const std::string& why) {
    std::lock_guard guard(TroubleLock());
    bool first = false;
    File& f = FindTrouble(file, first);
    if (f.soundReads == 0) {
        if (f.why.empty())
            f.why = why;
        LogMessage("MediaTrouble: cannot read the sound of '%s': %s\n", file.c_str(),
                   why.empty() ? "no reason given" : why.c_str());
    }
    ++f.soundReads;
}

std::vector<MediaTrouble::File> MediaTrouble::Take() {
    std::lock_guard guard(TroubleLock());
    std::vector<File> files;
    // The swap leaves the shared list empty, so the next failure of the same file is logged again.
    files.swap(TroubleFiles());
    return files;
}

std::string MediaTrouble::Describe(const File& f) {
    const std::string why = f.why.empty() ? std::string() : ", " + f.why;
    std::string text;
    if (f.pictures > 0) {
        // Example: pictures 3, firstPicture 12, why "damaged JPEG" gives "3 pictures of F could
        // not be read (the first: picture 12, damaged JPEG); they show black".
        text = f.pictures == 1 ? "a picture of " + f.name + " could not be read (picture " +
                                     std::to_string(f.firstPicture) + why + "); it shows black"
                               : std::to_string(f.pictures) + " pictures of " + f.name +
                                     " could not be read (the first: picture " +
                                     std::to_string(f.firstPicture) + why + "); they show black";
    }
    if (f.soundReads > 0) {
        // When the pictures were already described, the sound clause is appended without repeating
        // the name or reason.
        if (!text.empty())
            text += "; and its sound could not be read in places: it is silent there";
        else
            text = "the sound of " + f.name + " could not be read in places (" +
                   (f.why.empty() ? std::string("no reason given") : f.why) +
                   "): it is silent there";
    }
    return text;
}

} // namespace orvik
