/*
 * Each scene keeps its file name and media in a shared SourceTape rather than in the asset part,
 * so every scene of one captured file reads through the same tape. Audio and waveform presence are
 * worked out once, on first request, and cached until the tape or its name changes. Picons are
 * decoded from the tape's video at the clip's trim start, or at the scene's start when there is no
 * clip. Loading also turns a file name kept in the asset part into a tape.
 */
#include "model/Scene.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "imaging/DibSection.h"
#include "media/DibSectionLoad.h"
#include "media/MediaFile.h"
#include "model/Clip.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Scene, Asset, kVersionableSchema | 1)

Scene::Scene(const std::string& fileName, Time start, Time duration)
    : Asset(std::string(), start, duration) {
    // The asset part is given an empty name; the name is kept only by the tape.
    SetFileName(fileName);
}

std::string Scene::GetFileName() const {
    return sourceTape_ ? sourceTape_->GetFileName() : std::string();
}

void Scene::SetFileName(const std::string& path) {
    // A new name may be a file with different sound, so both caches are marked unknown.
    hasAudioCache_ = -1;
    hasWaveformCache_ = -1;
    // Renaming an existing tape changes the name for every scene holding that same tape, and drops
    // its open media files.
    if (path.empty())
        sourceTape_ = nullptr;
    else if (sourceTape_)
        sourceTape_->SetFileName(path);
    else
        sourceTape_ = new SourceTape(path, 0);
}

MediaFile* Scene::GetVideoFile() {
    return sourceTape_ ? sourceTape_->GetVideoFile() : nullptr;
}

MediaFile* Scene::GetAudioFile() {
    return sourceTape_ ? sourceTape_->GetAudioFile() : nullptr;
}

int Scene::CreatePicon(Dib* picture, Clip* clip, Time offset) {
    // An empty or zero-sized picture is refused quietly, with no log line.
    if (!picture || picture->IsEmpty() || picture->Width() < 1 || picture->AbsHeight() < 1)
        return 0;
    MediaFile* video = GetVideoFile();
    if (!video) {
        LogMessage("Scene::CreatePicon: no video in '%s'\n", GetFileName().c_str());
        return 0;
    }
    // Times read from a project may be anything: a sum outside movie time
    // is no frame of the tape.
    const int64_t at = int64_t{clip ? clip->GetTrimStart() : start_} + offset;
    // For example, a trim start of 2,000,000,000 plus an offset of 500,000,000 gives
    // 2,500,000,000, which is above INT32_MAX and is refused rather than wrapped to a negative
    // time.
    if (at < 0 || at > INT32_MAX) {
        LogMessage("Scene::CreatePicon: no frame at %lld in '%s'\n", static_cast<long long>(at),
                   GetFileName().c_str());
        return 0;
    }
    RefPtr<DibSection> frame = new DibSection;
    // The frame is decoded into a fresh bitmap of the picture's size, so `picture` is touched only
    // by the final Copy.
    if (!LoadFromMediaFile(*frame, *video, Timecode::ToSample(static_cast<Time>(at)),
                           Rect(0, 0, picture->Width(), picture->AbsHeight())))
        return 0;
    return picture->Copy(*frame) ? 1 : 0;
}

bool Scene::HasAudio() const {
    // Known once per file name: whether the tape has sound, and whether that
    // sound can be read for waveforms.
    if (hasAudioCache_ < 0) {
        // The cache is filled lazily from a const method, so constness is cast away.
        auto* self = const_cast<Scene*>(this);
        MediaFile* audio = self->GetAudioFile();
        self->hasAudioCache_ = audio ? 1 : 0;
        self->hasWaveformCache_ = audio && audio->HasPcmFormat() ? 1 : 0;
    }
    return hasAudioCache_ == 1;
}

bool Scene::HasWaveform() const {
    // Called only for its side effect of filling both caches.
    HasAudio();
    return hasWaveformCache_ == 1;
}

void Scene::Refresh() {
    // Closing the tape's media affects every scene sharing it; the next Get call opens the files
    // again.
    if (sourceTape_)
        sourceTape_->CloseMedia();
}

std::string Scene::GetKindName(const Clip*) const {
    return ResourceText(50314);
}

// Used by SourceTape when writing and reading scene files; the caches are reset because the new
// tape may name a different file.
void Scene::SetTape(SourceTape* tape) {
    sourceTape_ = tape;
    hasAudioCache_ = -1;
    hasWaveformCache_ = -1;
}

RefObject* Scene::Clone() const {
    return new Scene(*this);
}

void Scene::Fields(FieldVisitor& v) {
    Asset::Fields(v);
    // A name kept in the asset part (by another writer) becomes a tape when
    // no tape follows.
    std::string name;
    // The name is moved out so the asset part keeps none after loading.
    if (v.IsLoading())
        name = std::exchange(fileName_, std::string());
    v.Object("sourceTape", sourceTape_, sourceTape_ ? sourceTape_->GetFileName() : std::string());
    if (v.IsLoading()) {
        if (!sourceTape_ && !name.empty())
            sourceTape_ = new SourceTape(name, 0);
        hasAudioCache_ = -1;
        hasWaveformCache_ = -1;
    }
}

std::string Scene::GetLabel(const Clip* clip) const {
    Time source = clip ? clip->GetTrimStart() : start_;
    return FileTitleWithoutExtension(GetFileName()) + " [" + Timecode::FormatShort(source) + "]";
}

} // namespace orvik
