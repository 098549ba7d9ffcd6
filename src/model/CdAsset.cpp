/*
 * Implements an asset for a stretch of an audio CD track that plays through a recorded sound file.
 * The rendered path is set from outside, and its reader is opened lazily. The reader is dropped
 * when the path changes or Refresh runs. The recorded file is deleted through the asset manager
 * when the asset is destroyed or retrimmed. Whether the disc is in the drive is asked of a probe
 * kept in the shared services and installed by SetInsertedCdProbe.
 */
#include "model/CdAsset.h"

#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "media/MediaFiles.h"
#include "model/AssetManager.h"
#include "model/AssetText.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(CdAsset, Asset, kVersionableSchema | 1)

void CdAsset::SetInsertedCdProbe(InsertedCd probe) {
    TheServices().insertedCdProbe = std::move(probe);
}

CdAsset::CdAsset(const std::string& cdName, int32_t trackNumber, const std::string& trackText,
                 Time start, Time duration)
    : Asset(std::string(), start, duration), trackNumber_(trackNumber), trackText_(trackText),
      cdName_(cdName) {}

// renderedFile_ and renderedMedia_ are left empty, so the copy's destructor cannot delete the
// original's recording.
CdAsset::CdAsset(const CdAsset& other)
    : Asset(other), trackNumber_(other.trackNumber_), trackText_(other.trackText_),
      cdName_(other.cdName_), reserved_(other.reserved_) {}

CdAsset::~CdAsset() {
    DeleteRenderedFile();
}

// Only the CD identity is kept besides the base fields; the rendered file and reserved_ are not
// saved.
void CdAsset::Fields(FieldVisitor& v) {
    Asset::Fields(v);
    v.Field("cdName", cdName_);
    v.Field("trackNumber", trackNumber_);
    v.Field("trackText", trackText_);
}

// The track text is not compared; the same base values, CD name and track number make two assets
// equal.
bool CdAsset::IsEqual(const Asset* other) const {
    auto* cd = DynamicCast<const CdAsset>(other);
    return Asset::IsEqual(other) && cd && cd->cdName_ == cdName_ &&
           cd->trackNumber_ == trackNumber_;
}

std::string CdAsset::GetKindName(const Clip*) const {
    return ResourceText(50400);
}

std::string CdAsset::GetText(const Clip* clip) const {
    return SoundText(clip, *this);
}

void CdAsset::Refresh() {
    renderedMedia_ = nullptr;
}

void CdAsset::SetRenderedFileName(const std::string& path) {
    // The reader is kept when the same path is set again.
    if (path != renderedFile_)
        Refresh();
    renderedFile_ = path;
}

MediaFile* CdAsset::GetAudioFile() {
    if (renderedFile_.empty())
        return nullptr;
    // Reopens when there is no reader or it reports itself invalid; yields null if opening fails
    // or the file is not open.
    if (!renderedMedia_ || !renderedMedia_->IsValid())
        renderedMedia_ = OpenMediaFile(renderedFile_, 1, 0);
    return renderedMedia_ && renderedMedia_->IsOpen() ? renderedMedia_.get() : nullptr;
}

void CdAsset::DeleteRenderedFile() {
    Refresh();
    if (renderedFile_.empty())
        return;
    // Only files the program recorded itself are ever deleted.
    AssetManager* m = AssetManager::Instance();
    // A path the manager does not count as a working file stays on disk, but it is still forgotten
    // below.
    if (m && m->IsWorkingFilePath(renderedFile_)) {
        if (!m->DeleteWorkingFile(renderedFile_))
            LogMessage("SonicAsset: can't delete '%s'\n", renderedFile_.c_str());
    }
    renderedFile_.clear();
}

// Any trim change makes the recorded stretch wrong, so it is discarded and must be recorded again.
void CdAsset::AdjustToClip(Time, Time) {
    DeleteRenderedFile();
}

CdAsset::CdCheck CdAsset::CheckCdInserted() const {
    const InsertedCd& insertedCd = TheServices().insertedCdProbe;
    if (!insertedCd) {
        LogMessage("CdAsset::EnsureCdInserted: no CD audio service to find '%s'\n",
                   cdName_.c_str());
        return CdCheck::noService;
    }
    return insertedCd() == cdName_ ? CdCheck::inserted : CdCheck::notInserted;
}

std::string CdAsset::InsertCdQuestion() const {
    // Names the asset's file name when set, otherwise the CD name.
    return FillText(ResourceText(50399), {GetFileName().empty() ? cdName_ : GetFileName()});
}

} // namespace orvik
