#include "media/MediaFiles.h"

#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "media/MediaFile.h"
#include "media/StockFile.h"
#include "media/VfwFile.h"
#include "media/WaveFile.h"
#include "platform/fs/Places.h"

#include <cctype>
#include <mutex>

namespace orvik {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The program's own video extension; ".avi" while no resource library is
// loaded (tools, tests).
std::string VideoExtension() {
    std::string text = ResourceText(kTextVideoExtension);
    return text.empty() ? std::string(".avi") : text;
}

// The two shared readers. Kept for the whole run (never destroyed at exit, so
// no reader outlives the log or the object base it reports to).
struct SharedSlots {
    std::mutex lock;
    RefPtr<MediaFile> sound;
    RefPtr<MediaFile> video;
};

SharedSlots& Slots() {
    static SharedSlots* slots = new SharedSlots;
    return *slots;
}

} // namespace

RefPtr<MediaFile> OpenMediaFile(const std::string& name, int32_t kind, int32_t streamIndex) {
    if (name.empty())
        return RefPtr<MediaFile>(new MediaFile(name, kind, streamIndex));
    const bool preferVfw = Lower(ExtensionOf(name)) == Lower(VideoExtension());
    // Why nothing opened: the reason of a reader that knew the file's kind,
    // else the first reason given.
    std::string why;
    bool knew = false;
    auto tried = [&](const RefPtr<MediaFile>& f) {
        if (f->IsOpen())
            return true;
        if ((f->OpenKnewTheFile() && !knew) || why.empty()) {
            why = f->GetOpenError();
            knew = f->OpenKnewTheFile();
        }
        return false;
    };
    if (preferVfw) {
        RefPtr<MediaFile> f(new VfwFile(name, kind, streamIndex));
        if (tried(f))
            return f;
    }
    if (kind == MediaFile::kindAudio) {
        RefPtr<MediaFile> f(new WaveFile(name, kind, streamIndex));
        if (tried(f))
            return f;
    }
    if (!preferVfw) {
        RefPtr<MediaFile> f(new VfwFile(name, kind, streamIndex));
        if (tried(f))
            return f;
    }
    if (!knew) {
        // Neither an AVI nor a WAVE file: whatever FFmpeg reads (a phone's
        // MP4, MKV, MPG, MP3, FLAC, ...). Its reason tells best what the
        // file is and why it cannot be used.
        RefPtr<MediaFile> f(new StockFile(name, kind, streamIndex));
        if (f->IsOpen())
            return f;
        why = f->GetOpenError();
    }
    RefPtr<MediaFile> none(new MediaFile(name, kind, streamIndex));
    none->openError_ = why;
    none->openKnewFile_ = knew;
    return none;
}

RefPtr<MediaFile> GetMediaFile(const std::string& name, int32_t kind, int32_t streamIndex) {
    if (name.empty() || !FileExists(name))
        return nullptr;
    SharedSlots& slots = Slots();
    std::lock_guard<std::mutex> lock(slots.lock);
    RefPtr<MediaFile>& slot = kind != MediaFile::kindVideo ? slots.sound : slots.video;
    if (!slot || slot->GetFileName() != name || slot->GetStreamIndex() != streamIndex)
        slot = OpenMediaFile(name, kind, streamIndex);
    if (!slot->IsValid()) {
        slot = nullptr;
        return nullptr;
    }
    return slot;
}

void ReleaseMediaFiles() {
    SharedSlots& slots = Slots();
    RefPtr<MediaFile> sound, video;
    {
        std::lock_guard<std::mutex> lock(slots.lock);
        sound = std::move(slots.sound);
        video = std::move(slots.video);
    }
    // Closed even while a holder keeps its reference: the file is about to
    // be rewritten or deleted. A closed reader reopens itself when asked.
    if (sound)
        sound->Close();
    if (video)
        video->Close();
}

const std::vector<std::string>& VideoFileExtensions() {
    static const std::vector<std::string> list{".avi",  ".mp4", ".m4v", ".mov",  ".3gp", ".mts",
                                               ".m2ts", ".ts",  ".mpg", ".mpeg", ".vob", ".mkv",
                                               ".webm", ".dv",  ".wmv", ".flv"};
    return list;
}

const std::vector<std::string>& SoundFileExtensions() {
    static const std::vector<std::string> list{".wav", ".mp3",  ".m4a", ".aac", ".flac", ".ogg",
                                               ".oga", ".opus", ".wma", ".aif", ".aiff"};
    return list;
}

std::string FileFilter(const std::string& label, const std::vector<std::string>& extensions) {
    std::string filter = label + " (";
    for (size_t i = 0; i < extensions.size(); ++i)
        filter += (i ? " *" : "*") + extensions[i];
    return filter + ")";
}

bool IsMpegFileName(const std::string& name) {
    std::string ext = Lower(ExtensionOf(name));
    return ext == ".mpg" || ext == ".mpv" || ext == ".m1v";
}

} // namespace orvik
