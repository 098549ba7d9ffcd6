/*
 * Places an asset on a track with a start, a duration and a trim start into its source. The same
 * object serves undo as a restore record: RecordChangeOf fills presence bits and old values, and
 * RestoreFrom copies back only what those bits name. Thumbnail, waveform and held frame are caches
 * that are rebuilt on demand, and setters that move the source position drop the thumbnail. Saving
 * writes the flag word first; StoredFlags marks only the fields that differ from their defaults,
 * so loading reads those and takes the rest from the asset. Neighbour queries rely on prev_ and
 * next_ being set by the owning list.
 */
#include "model/Clip.h"

#include "base/FieldVisitor.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "imaging/Dib.h"
#include "media/MediaFile.h"
#include "model/Asset.h"
#include "model/Transition.h"
#include "model/VolumeList.h"
#include "model/WaveformData.h"
#include "platform/archive/Archive.h"
#include "platform/gdi/Rect.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Clip, RefObject, kVersionableSchema | 1)

Clip::Clip() = default;

// Duration and trim start come from the asset, so the clip plays all of it; without an asset both
// stay 0.
Clip::Clip(Asset* asset, Time start, int32_t track) : asset_(asset), start_(start), track_(track) {
    if (asset) {
        duration_ = asset->GetDuration();
        trimStart_ = asset->GetStart();
    }
}

// Cloning is how clips are meant to be copied (lists, undo, the clipboard), so
// the copy starts a fresh base instead of logging the base's warning about an
// unexpected copy for each of possibly thousands of clips.
Clip::Clip(const Clip& other)
    : RefObject(), asset_(other.asset_), start_(other.start_), duration_(other.duration_),
      trimStart_(other.trimStart_), piconOffset_(other.piconOffset_), extra_(other.extra_),
      flags_(other.flags_), track_(other.track_), comment_(other.comment_),
      sequence_(other.sequence_), originalSequence_(other.originalSequence_),
      mediaStart_(other.mediaStart_), mediaDuration_(other.mediaDuration_),
      mediaOffset_(other.mediaOffset_), heldFrame_(other.heldFrame_),
      heldFrameFile_(other.heldFrameFile_), heldFrameTime_(other.heldFrameTime_) {
    // The envelope is cloned rather than shared, so editing the copy's volume leaves the original
    // alone. Links, partner, thumbnail, waveform and audio segments are not copied.
    if (other.volumeList_)
        volumeList_ = static_cast<VolumeList*>(other.volumeList_->Clone());
}

Clip::~Clip() = default;

RefObject* Clip::Clone() const {
    return new Clip(*this);
}

void Clip::SetAsset(Asset* asset) {
    asset_ = asset;
}

// The envelope follows the duration; `atStart` tells it which end moved.
void Clip::SetDuration(Time t, bool atStart) {
    duration_ = t;
    if (volumeList_)
        volumeList_->SetDuration(t, atStart);
}

// Keeps the end fixed. Example: start 10 and duration 30 (end 40); SetStartKeepEnd(15) gives start
// 15 and duration 25, and the envelope is told the start moved.
void Clip::SetStartKeepEnd(Time t) {
    Time end = GetEnd();
    start_ = t;
    SetDuration(end - t, true);
}

void Clip::SetTrimStart(Time t) {
    if (t == trimStart_)
        return;
    // A changed record is exempt because it may hold no asset, and then the asset duration reads
    // as 0.
    if (!IsChangedRecord() && GetAssetDuration() == 0)
        return; // a still picture or an effect has no source position to move
    trimStart_ = t;
    // A new source position makes the old thumbnail offset meaningless, so it resets to 0 and the
    // thumbnail is redrawn.
    piconOffset_ = 0;
    ReleasePicon();
}

void Clip::SetPiconOffset(Time t) {
    if (t == piconOffset_)
        return;
    piconOffset_ = t;
    ReleasePicon();
}

void Clip::ReleasePicon() {
    picon_ = nullptr;
}

Dib* Clip::GetPicon(const Rect* rect) {
    // An existing thumbnail is reused only if it has pixels and is at least as wide as the
    // requested rect.
    bool usable = picon_ && !picon_->IsEmpty() && picon_->Bits() &&
                  (!rect || picon_->Width() >= rect->Width());
    // Without a rect nothing is built; only a usable cached thumbnail is returned.
    if (usable || !rect)
        return usable ? picon_.get() : nullptr;
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(rect->Width(), rect->Height(), 24))
        return nullptr;
    // If the asset cannot draw, the picture is blanked and still cached, so the draw is not
    // retried until ReleasePicon.
    if (!asset_ || !asset_->CreatePicon(picture.get(), this, piconOffset_))
        picture->Set(0);
    picon_ = picture;
    return picon_.get();
}

bool Clip::IsTapeConstrained() const {
    if (!IsTransition() || IsFade() || IsPinned())
        return false;
    const SettingsBase* settings = SettingsBase::Current();
    if (!settings || settings->GetMakeTapeConstraints() == 0)
        return false;
    const Clip* before = GetPrevOnTrack();
    const Clip* after = GetNextOnTrack();
    return before && after && before->GetKind() == Asset::kindScene &&
           after->GetKind() == Asset::kindScene;
}

Dib* Clip::GetHeldFrame(int width, int height) {
    const Clip* before = GetPrevOnTrack();
    // Any failing condition empties the cache, so a stale frame is never shown.
    if (!IsTapeConstrained() || !before || before->GetKind() != Asset::kindScene) {
        heldFrame_ = nullptr;
        heldFrameFile_.clear();
        heldFrameTime_ = 0;
        return nullptr;
    }
    // The last frame the scene plays before the transition.
    std::string file = before->GetFileName();
    // Example: trim start 2 s and duration 3 s give trim end 5 s; the frame is taken one sample
    // before 5 s.
    Time time = before->GetTrimEnd() - Timecode::FromSample(1);
    // The cache key is size, file and time; all four must match.
    if (heldFrame_ && heldFrame_->Width() == width && heldFrame_->AbsHeight() == height &&
        heldFrameFile_ == file && heldFrameTime_ == time)
        return heldFrame_.get();
    heldFrame_ = nullptr;
    // The key is stored before decoding. If no frame results, heldFrame_ stays null and the next
    // call tries again.
    heldFrameFile_ = file;
    heldFrameTime_ = time;
    MediaFile* video = before->GetAsset()->GetVideoFile();
    if (!video)
        return nullptr;
    BitmapInfoHeader wanted;
    wanted.width = width;
    wanted.height = height;
    wanted.bitCount = 24;
    heldFrame_ = video->GetFrame(Timecode::ToSample(time), &wanted);
    return heldFrame_.get();
}

void Clip::SetVolumeList(VolumeList* list) {
    volumeList_ = list;
}

int Clip::GetKind() const {
    return asset_ ? asset_->GetKind() : Asset::kindPlain;
}
Time Clip::GetAssetStart() const {
    return asset_ ? asset_->GetStart() : 0;
}
Time Clip::GetAssetDuration() const {
    return asset_ ? asset_->GetDuration() : 0;
}
bool Clip::IsTransition() const {
    return GetKind() == Asset::kindTransition;
}

bool Clip::IsFade() const {
    // A fade needs the asset to be a Transition that reports itself as a fade.
    const Transition* t = DynamicCast<Transition>(asset_.get());
    return t && t->IsFade();
}

void Clip::SetFileName(const std::string& path) {
    if (asset_)
        asset_->SetFileName(path);
    ReleasePicon();
    // Only this clip's reference is dropped; a holder elsewhere keeps its own.
    waveform_.reset();
}

std::shared_ptr<WaveformData> Clip::GetWaveform() {
    if (!waveform_)
        waveform_ = std::make_shared<WaveformData>();
    return waveform_;
}

std::string Clip::GetFileName() const {
    return asset_ ? asset_->GetFileName() : std::string();
}

std::string Clip::GetPlaybackFileName() const {
    if (!asset_)
        return std::string();
    std::string rendered = asset_->GetRenderedFileName();
    // A rendered file takes precedence over the source file for playback.
    return rendered.empty() ? asset_->GetFileName() : rendered;
}

std::string Clip::GetLabel() const {
    if (!comment_.empty())
        return comment_;
    // A clip comment overrides the asset's label.
    return asset_ ? asset_->GetLabel(this) : std::string();
}

std::string Clip::GetCaption() const {
    std::string caption = asset_ ? asset_->GetKindName(this) : std::string();
    std::string label = GetLabel();
    // Example: kind name "Sound" and label "Intro" give "Sound: 'Intro'"; with no label the kind
    // name stands alone.
    if (!label.empty())
        caption += ": '" + label + "'";
    return caption;
}

// flags_ is replaced whole, so this is meant for a fresh clip; selection and other state bits are
// not carried over.
void Clip::RecordChangeOf(const Clip& clip, bool start, bool duration, bool trim, bool asset) {
    // The trimmed bits go with the old values: an update may set them.
    flags_ = changedRecord | (clip.flags_ & (pinned | startTrimmed | endTrimmed));
    if (start) {
        flags_ |= hasStart;
        start_ = clip.start_;
    }
    if (duration) {
        flags_ |= hasDuration;
        duration_ = clip.duration_;
        // The envelope is recorded with the duration, because SetDuration rescales it.
        if (clip.volumeList_) {
            flags_ |= hasVolumeList;
            volumeList_ = static_cast<VolumeList*>(clip.volumeList_->Clone());
        }
    }
    if (trim) {
        flags_ |= hasTrimStart;
        trimStart_ = clip.trimStart_;
        // A zero thumbnail offset is not recorded; RestoreFrom then sets it back to 0.
        if (clip.piconOffset_ != 0) {
            flags_ |= hasPiconOffset;
            piconOffset_ = clip.piconOffset_;
        }
    }
    if (asset) {
        flags_ |= hasAsset;
        asset_ = clip.asset_;
    }
}

void Clip::RestoreFrom(const Clip& record) {
    uint32_t f = record.flags_;
    if (f & hasStart)
        start_ = record.start_;
    // Assigning duration_ directly below, not through SetDuration, keeps the restored envelope
    // from being rescaled again.
    if (f & hasVolumeList)
        volumeList_ =
            record.volumeList_ ? static_cast<VolumeList*>(record.volumeList_->Clone()) : nullptr;
    if (f & hasDuration)
        duration_ = record.duration_;
    if (f & hasTrimStart) {
        trimStart_ = record.trimStart_;
        piconOffset_ = (f & hasPiconOffset) ? record.piconOffset_ : 0;
    }
    if (f & hasAsset)
        asset_ = record.asset_;
    // The pinned and trimmed bits are restored every time, whatever the presence bits say.
    SetPinned((f & pinned) != 0);
    SetStartTrimmed((f & startTrimmed) != 0);
    SetEndTrimmed((f & endTrimmed) != 0);
}

bool Clip::IsSameAs(const Clip* other) const {
    if (!other || track_ != other->track_ || start_ != other->start_ ||
        duration_ != other->duration_ || trimStart_ != other->trimStart_ ||
        GetKind() != other->GetKind())
        return false;
    // Assets are compared only when both clips have one.
    if (asset_ && other->asset_ && !asset_->IsEqual(other->asset_.get()))
        return false;
    // Two missing envelopes count as equal; one missing envelope counts as a difference.
    if (!volumeList_ || !other->volumeList_)
        return !volumeList_ && !other->volumeList_;
    return volumeList_->IsEqual(other->volumeList_.get());
}

bool Clip::IsContinuationOf(const Clip* other) const {
    if (!other || GetKind() != Asset::kindScene || other->GetKind() != Asset::kindScene)
        return false;
    if (GetFileName() != other->GetFileName())
        return false;
    // Example: the other asset covers 0–10 s and this one 10–15 s; this clip must trim at 10 s and
    // last 5 s.
    return other->GetAssetStart() + other->GetAssetDuration() == GetAssetStart() &&
           trimStart_ == GetAssetStart() && duration_ == GetAssetDuration();
}

void Clip::ComputeMediaTimes(int32_t startNudge, int32_t durationNudge) {
    mediaStart_ = Timecode::ToMediaTime(start_, startNudge);
    mediaDuration_ = Timecode::ToMediaTime(duration_, durationNudge);
    bool rendered = asset_ && !asset_->GetRenderedFileName().empty();
    // With a rendered file, playback begins at that file's start, so the trim start is not added.
    mediaOffset_ = rendered ? 0 : Timecode::ToMediaTime(trimStart_);
    // A file whose stream does not begin at sample 0 starts that much later.
    MediaFile* media = asset_ ? asset_->GetVideoFile() : nullptr;
    if (!media && asset_)
        media = asset_->GetAudioFile();
    if (media) {
        double rate = media->GetRate();
        // Guards the division. Example: first sample 48000 at rate 48000 adds one second,
        // kUnitsPerSecond units.
        if (rate > 0)
            mediaOffset_ += static_cast<int64_t>(static_cast<double>(media->GetFirstSample()) *
                                                 Timecode::kUnitsPerSecond / rate);
    }
}

void Clip::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

uint32_t Clip::StoredFlags() const {
    // A thumbnail is never written, even when one was loaded.
    uint32_t flags = flags_ & ~hasPicon;
    // Records keep their own flag word unchanged, with the presence bits RecordChangeOf set.
    if (flags & (insertedRecord | changedRecord))
        return flags;
    // For a clip, presence bits are recomputed from its current values.
    flags &= ~kPresenceBits;
    if (asset_)
        flags |= hasAsset;
    if (start_ != 0)
        flags |= hasStart;
    if (duration_ != GetAssetDuration())
        flags |= hasDuration;
    if (trimStart_ != GetAssetStart())
        flags |= hasTrimStart;
    if (piconOffset_ != 0)
        flags |= hasPiconOffset;
    if (track_ != 0)
        flags |= hasTrack;
    if (volumeList_)
        flags |= hasVolumeList;
    if (!comment_.empty())
        flags |= hasComment;
    return flags;
}

void Clip::Fields(FieldVisitor& v) {
    const bool loading = v.IsLoading();
    uint32_t flags = loading ? 0 : StoredFlags();
    v.Field("flags", flags);
    if (loading)
        asset_ = nullptr;
    if (flags & hasAsset)
        v.Object("asset", asset_, "a clip's asset is no asset");
    v.Optional(flags & hasStart, "start", start_, 0);
    v.Optional(flags & hasDuration, "duration", duration_, GetAssetDuration());
    v.Optional(flags & hasTrimStart, "trimStart", trimStart_, GetAssetStart());
    v.Optional(flags & hasPiconOffset, "piconOffset", piconOffset_, 0);
    v.Optional(flags & hasTrack, "track", track_, 0);
    // Only restore records carry a sequence.
    v.Optional(flags & kRecordBits, "sequence", sequence_, 0);
    if (loading)
        volumeList_ = nullptr;
    if (flags & hasVolumeList)
        v.Object("volumeList", volumeList_, "a clip's envelope is no envelope");
    v.Optional(flags & hasComment, "comment", comment_, std::string());
    // Only files of old keep a picture (never written now).
    if (flags & hasPicon) {
        RefPtr<Dib> picture = new Dib;
        v.Nested(*picture);
        if (loading)
            picon_ = picture;
    }
    v.Optional(flags & hasExtra, "extra", extra_, 0);
    // hasPicon is dropped so a later save does not claim a picture.
    if (loading)
        flags_ = flags & ~hasPicon;
}

} // namespace orvik
