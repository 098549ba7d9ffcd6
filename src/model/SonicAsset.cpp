/*
 * Background music is rendered on demand through the generator installed in the application's
 * services, and each asset owns the file it rendered. GetAudioFile generates the file when none
 * exists, and a failure is latched until AdjustToClip clears it and renders again at the new
 * length. DeleteRenderedFile either returns a counted file to the asset manager or deletes an
 * uncounted working file. Loading a project that embeds the music turns the working file into a
 * counted rendered file, so nothing is generated again.
 */
#include "model/SonicAsset.h"

#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "media/MediaFiles.h"
#include "model/AssetManager.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(SonicAsset, WaveAsset, kVersionableSchema | 1)

namespace {}

void SonicAsset::SetGenerator(Generator g) {
    // The generator is global: every music asset uses whichever one was installed last.
    TheServices().musicGenerator = std::move(g);
}

SonicAsset::SonicAsset(const std::array<std::string, kRequestCount>& requests, Time duration)
    : WaveAsset(std::string(), 0, duration), requests_(requests) {}

// The copy renders its own file: see the class comment.
SonicAsset::SonicAsset(const SonicAsset& other)
    : WaveAsset(other), requests_(other.requests_), renderedFile_(), renderedCounted_(false),
      failed_(false) {}

SonicAsset::~SonicAsset() {
    // While the asset manager is closing, the destructor leaves the rendered file alone.
    if (!AssetManager::IsClosing())
        DeleteRenderedFile();
}

RefObject* SonicAsset::Clone() const {
    return new SonicAsset(*this);
}

void SonicAsset::Fields(FieldVisitor& v) {
    WaveAsset::Fields(v);
    // The requests are saved as "request1" … "request5".
    for (size_t n = 0; n < requests_.size(); ++n)
        v.Field("request" + std::to_string(n + 1), requests_[n]);
    if (v.IsLoading() && IsWorkingFile()) {
        // The music embedded in the project plays without being generated
        // again: the working file becomes the rendered file. The manager's
        // count of the file moves from the working-file name to it.
        DeleteRenderedFile();
        // The previous rendered file, if any, is let go first; the manager's count on the new file
        // is taken before the working-file name is cleared.
        renderedFile_ = fileName_;
        if (AssetManager* m = AssetManager::Instance()) {
            m->AddUser(renderedFile_);
            renderedCounted_ = true;
        }
        SetWorkingFileName(std::string());
        failed_ = false;
    }
}

std::string SonicAsset::GetLabel(const Clip*) const {
    // The label is the song and, in brackets, the version.
    return requests_[1] + " [" + requests_[2] + "]";
}

void SonicAsset::SetFileName(const std::string& path) {
    // The current working-file flag is kept; only the name changes.
    SetFile(path, isWorkingFile_);
}

MediaFile* SonicAsset::GetAudioFile() {
    if (renderedFile_.empty()) {
        // A latched failure returns null at once, so a missing generator is logged only once and
        // not retried on every call.
        if (failed_)
            return nullptr;
        const Services::MusicGenerator& generator = TheServices().musicGenerator;
        if (!generator) {
            LogMessage("SonicAsset::GetAudioFile: no music generator for '%s' [%s]\n",
                       requests_[1].c_str(), requests_[2].c_str());
            failed_ = true;
            return nullptr;
        }
        // Arguments, in order: style, song, version, duration, volume name, library name.
        std::string made = generator(requests_[0], requests_[1], requests_[2], duration_,
                                     requests_[3], requests_[4]);
        if (made.empty()) {
            LogMessage("SonicAsset::GetAudioFile: no music made for '%s' [%s]\n",
                       requests_[1].c_str(), requests_[2].c_str());
            failed_ = true;
            return nullptr;
        }
        renderedFile_ = made;
    }
    // The media file is reopened when it was never opened or has become invalid.
    if (!media_ || !media_->IsValid())
        media_ = OpenMediaFile(renderedFile_, 1, 0);
    return media_ && media_->IsOpen() ? media_.get() : nullptr;
}

void SonicAsset::AdjustToClip(Time, Time duration) {
    duration_ = duration;
    // The latch is cleared so that the new length gets a fresh attempt.
    failed_ = false;
    DeleteRenderedFile();
    // Generated again at once, at the new length.
    GetAudioFile();
}

void SonicAsset::SetRenderedFileName(const std::string& path) {
    if (path == renderedFile_)
        return;
    DeleteRenderedFile();
    renderedFile_ = path;
}

void SonicAsset::DeleteRenderedFile() {
    Refresh();
    if (renderedFile_.empty())
        return;
    std::string path = renderedFile_;
    // The name is cleared first, so even when deleting fails the asset no longer refers to the
    // file, and the next GetAudioFile renders anew.
    renderedFile_.clear();
    AssetManager* m = AssetManager::Instance();
    // A counted file is only released to the manager, never deleted here.
    if (renderedCounted_) {
        renderedCounted_ = false;
        if (m)
            m->ReleaseUser(path);
        return;
    }
    // Only files the program made are ever deleted.
    if (!m || !m->IsWorkingFilePath(path) || !m->DeleteWorkingFile(path))
        LogMessage("SonicAsset: can't delete '%s'\n", path.c_str());
}

} // namespace orvik
