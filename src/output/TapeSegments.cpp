/*
 * Builds the tape board's segment lists, for pictures or for sound, from the movie. A stretch
 * where a scene can play straight from its own file becomes a direct segment into that file. Every
 * other stretch becomes a segment on a compound asset holding a copy of the clips there, to be
 * rendered. Both builders walk the video track from 0, trying a direct segment and otherwise
 * extending a render run, until no base clip is found. TapeRenders keeps the group and format last
 * used, so an unchanged group reuses its file.
 */
#include "output/TapeSegments.h"

#include "base/DiagnosticsLog.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "model/Scene.h"
#include "model/VolumeList.h"
#include "platform/avi/FourCC.h"

#include <cmath>

namespace orvik {

namespace {

constexpr int kTransition = Asset::kindTransition; // 1
constexpr int kScene = Asset::kindScene;           // 2
constexpr int kGraphic = Asset::kindGraphic;       // 3
constexpr int kAnyButTransition = 7;

constexpr int32_t kVideoTrack = 0;
constexpr int32_t kTitleTrack = 1;
constexpr int32_t kEffectsTrack = 3;
constexpr int32_t kMusicTrack = 4;

Clip* At(ClipList& list, Time from, Time to, int32_t track, int kind) {
    return list.FindAt(from, to, track, kind, 0, false);
}

bool IsScene(const Clip* clip) {
    return clip && DynamicCast<const Scene>(clip->GetAsset()) != nullptr;
}

// The scene's file, opened for pictures (0) or sound (1); null when it does
// not open.
RefPtr<MediaFile> OpenStream(const Clip* clip, int32_t kind) {
    // A scene with no file name counts as not opening, without calling the opener.
    std::string name = clip->GetAsset()->GetFileName();
    if (name.empty())
        return nullptr;
    RefPtr<MediaFile> file = OpenMediaFile(name, kind, 0);
    // A file that opens but reports itself invalid counts as not opening.
    return file && file->IsValid() ? file : nullptr;
}

bool FileOpens(const std::string& name, bool sound) {
    if (name.empty())
        return false;
    RefPtr<MediaFile> file = OpenMediaFile(name, sound ? 1 : 0, 0);
    return file && file->IsValid();
}

// Moves a cut back to the start of `clip` when it begins before it; a
// clip that begins at the segment's start becomes the segment's first clip.
void CutAt(Clip* clip, Time segStart, Time& cut, Clip*& base) {
    if (!clip || clip->GetStart() >= cut)
        return;
    // E.g. a stretch from 100 whose base ends at 300, with a title starting at 200, is cut to
    // 100..200. A transition starting at 100 leaves the cut at 100 and becomes base, so no direct
    // segment is made there.
    cut = clip->GetStart();
    if (clip->GetStart() == segStart)
        base = clip;
}

} // namespace

// Gathers the volume points of every non-transition clip on the track, shifted into movie time by
// each clip's start, in clip-list order. Clips without a point array add nothing.
TrackEnvelope MakeTrackEnvelope(ClipList& movie, int32_t track) {
    TrackEnvelope envelope;
    for (const auto& clip : movie.GetClips()) {
        if (clip->GetTrack() != track || clip->IsTransition())
            continue;
        const VolumeList* volume = clip->GetVolumeList();
        if (!volume || !volume->HasPointArray())
            continue;
        for (int i = 0; i < volume->GetCount(); ++i) {
            VolumeSetting s = volume->GetSetting(i);
            envelope.emplace_back(clip->GetStart() + s.time, s.level);
        }
    }
    return envelope;
}

const TapeRenders::Kept* TapeRenders::Find(const Clip* clip, bool sound) const {
    auto found = kept_.find({clip, sound});
    return found == kept_.end() ? nullptr : &found->second;
}

void TapeRenders::Keep(Clip* clip, bool sound, CompoundAsset* asset, const MovieFormat& format) {
    Kept& k = kept_[{clip, sound}];
    k.clip = clip;
    k.asset = asset;
    k.format = format;
}

bool TapeSegments::NeedsVideoRender(const Clip* clip, const MovieFormat& format) {
    // Anything but a scene always renders. A scene is copied only when its file opens as MJPG
    // (compared in upper case), at the format's size and at its rate.
    if (!IsScene(clip))
        return true;
    RefPtr<MediaFile> file = OpenStream(clip, 0);
    if (!file || FourCCUpper(file->GetCompression()) != MakeFourCC("MJPG"))
        return true;
    Rect r = file->GetFrameRect();
    if (r.Width() != format.width || r.Height() != format.height)
        return true;
    // A scene at another picture rate would play at the wrong speed.
    double rate = format.scale > 0 ? double(format.rate) / format.scale : 0;
    return std::fabs(file->GetRate() - rate) > 0.001;
}

bool TapeSegments::NeedsAudioRender(const Clip* clip, const MovieFormat& format,
                                    const TrackEnvelope& envelope) {
    if (!IsScene(clip))
        return true;
    RefPtr<MediaFile> file = OpenStream(clip, 1);
    if (!file)
        return true;
    std::optional<WaveFormat> w = file->GetWaveFormat();
    // The sound must be PCM with exactly the format's sample rate, bits and channels.
    if (!w || w->tag != WaveFormat::kPcm ||
        static_cast<int32_t>(w->samplesPerSec) != format.audioRate ||
        w->bitsPerSample != format.audioBits || w->channels != format.audioChannels)
        return true;
    // With no volume points on the track, a matching scene plays its sound as is.
    if (envelope.empty())
        return false;
    // From the point in force a frame after the clip's start to the first
    // point at or after its end, every point at 500.
    const Time after = clip->GetStart() + 1;
    size_t i = 0;
    // E.g. with points (0,500), (50,500), (200,400) and a clip at 100..300, after is 101 and i
    // lands on the point at 50, the one in force. The 400 at 200 then makes the clip render.
    for (size_t k = 0; k < envelope.size() && envelope[k].first <= after; ++k)
        i = k;
    for (; i < envelope.size(); ++i) {
        if (envelope[i].second != VolumeSetting::kDefaultLevel)
            return true;
        if (envelope[i].first >= clip->GetEnd())
            break;
    }
    return false;
}

void TapeSegments::AddDirectSegment(ClipList& segments, const Clip* clip, Time from, Time to) {
    RefPtr<Clip> segment(clip->CloneClip());
    segment->SetStart(from);
    segment->SetDuration(to - from);
    // Moving the trim by the offset keeps the same file frames: a clip at 100 with trim 40, taken
    // from 150, gets trim 90.
    segment->SetTrimStart(clip->GetTrimStart() + (from - clip->GetStart()));
    segment->SetTrack(kVideoTrack);
    segments.Add(segment.get());
}

RefPtr<ClipList> TapeSegments::CopyStretch(ClipList& movie, Time from, Time to, bool sound) {
    RefPtr<ClipList> copy(new ClipList());
    for (const auto& c : movie.GetClips()) {
        if (c->GetEnd() <= from || c->GetStart() >= to)
            continue;
        // Pictures take the video and title tracks; sound takes every track but titles.
        bool picture = c->GetTrack() == kVideoTrack || c->GetTrack() == kTitleTrack;
        bool heard = c->GetTrack() != kTitleTrack;
        if (sound ? !heard : !picture)
            continue;
        RefPtr<Clip> clip(c->CloneClip());
        if (clip->GetStart() < from) {
            // The trim moves before the start so the clip keeps its end and its frames: a clip at
            // 80 with trim 10, cut from 100, becomes start 100 with trim 30.
            clip->SetTrimStart(clip->GetTrimStart() + (from - clip->GetStart()));
            clip->SetStartKeepEnd(from);
        }
        if (clip->GetEnd() > to)
            clip->SetEnd(to);
        clip->SetStart(clip->GetStart() - from);
        copy->Add(clip.get());
    }
    copy->Relink();
    return copy;
}

void TapeSegments::AddRenderSegment(ClipList& segments, ClipList& movie, Clip* firstClip,
                                    const MovieFormat& format, Time from, Time to,
                                    TapeRenders& renders) {
    const bool sound = !format.includeVideo;
    RefPtr<CompoundAsset> made(new CompoundAsset(CopyStretch(movie, from, to, sound).get()));
    RefPtr<CompoundAsset> used = made;
    if (const TapeRenders::Kept* kept = renders.Find(firstClip, sound)) {
        // The same clips in the same format play the file made before, as
        // long as it still opens; a group never rendered is taken as it is.
        std::string name = kept->asset->GetFileName();
        // made carries the kept file name only while it is compared, and is left nameless
        // afterward.
        made->SetFileName(name);
        bool same = kept->asset->IsEqual(made.get()) && kept->format == format &&
                    (name.empty() || FileOpens(name, sound));
        made->SetFileName(std::string());
        if (same)
            used = kept->asset;
    }
    // Whatever this segment plays, kept or new, becomes the entry the next build compares with.
    renders.Keep(firstClip, sound, used.get(), format);
    RefPtr<Clip> segment(new Clip(used.get(), from, kVideoTrack));
    segment->SetStart(from);
    segment->SetTrimStart(0);
    segment->SetDuration(to - from);
    segments.Add(segment.get());
}

void TapeSegments::CreateVideoSegmentList(ClipList& segments, ClipList& movie,
                                          const MovieFormat& format, TapeRenders& renders) {
    segments.RemoveAll();
    // The video track's last clip bounds the list; with no video clip the list stays empty.
    Clip* last = movie.FindLast(kVideoTrack, 0, 0);
    if (!last)
        return;
    const Time trackEnd = last->GetEnd();
    Time segStart = 0;
    for (;;) {
        // When no base clip is found at the stretch's start, the list ends.
        Clip* base = At(movie, segStart, segStart, kVideoTrack, kAnyButTransition);
        if (!base)
            break;
        Clip* scene = At(movie, segStart, segStart, kVideoTrack, kScene);
        if (scene && !NeedsVideoRender(scene, format)) {
            Time cut = base->GetEnd();
            // A direct segment runs to the base's end unless a transition or a title starts
            // earlier inside it.
            CutAt(At(movie, segStart, cut, kVideoTrack, kTransition), segStart, cut, base);
            CutAt(At(movie, segStart, cut, kTitleTrack, kGraphic), segStart, cut, base);
            if (cut > segStart) {
                AddDirectSegment(segments, scene, segStart, cut);
                segStart = cut;
                continue;
            }
        }
        Time cursor = segStart;
        // The render run extends over transitions, graphics, titles and scenes that need
        // rendering, each found at the cursor. It stops at a gap or at a scene that can be copied.
        while (cursor < trackEnd) {
            Clip* c = At(movie, cursor, cursor, kVideoTrack, kTransition);
            if (!c)
                c = At(movie, cursor, cursor, kVideoTrack, kGraphic);
            if (!c)
                c = At(movie, cursor, cursor, kTitleTrack, kGraphic);
            if (!c) {
                Clip* s = At(movie, cursor, cursor, kVideoTrack, kScene);
                if (s && NeedsVideoRender(s, format))
                    c = s;
            }
            if (!c)
                break;
            cursor = c->GetEnd();
        }
        // A title may reach past the last video clip, so the run is clamped to the track's end.
        if (cursor > trackEnd)
            cursor = trackEnd;
        // When nothing moved the cursor, the list stops here rather than loop.
        if (cursor <= segStart) {
            LogMessage("CreateVideoSegmentList: empty segment\n");
            break;
        }
        AddRenderSegment(segments, movie, base, format, segStart, cursor, renders);
        segStart = cursor;
    }
    segments.Relink();
}

void TapeSegments::CreateAudioSegmentList(ClipList& segments, ClipList& movie,
                                          const MovieFormat& format, TapeRenders& renders) {
    segments.RemoveAll();
    Clip* last = movie.FindLast(kVideoTrack, 0, 0);
    if (!last)
        return;
    const TrackEnvelope envelope = MakeTrackEnvelope(movie, kVideoTrack);
    const Time trackEnd = last->GetEnd();
    Time segStart = 0;
    for (;;) {
        Clip* base = At(movie, segStart, segStart, kVideoTrack, kAnyButTransition);
        if (!base)
            break;
        Clip* scene = At(movie, segStart, segStart, kVideoTrack, kScene);
        if (scene && !NeedsAudioRender(scene, format, envelope)) {
            Time cut = base->GetEnd();
            CutAt(At(movie, segStart, cut, kVideoTrack, kTransition), segStart, cut, base);
            // A clip starting on the music or effects track within the stretch also cuts a direct
            // segment short.
            CutAt(At(movie, segStart, cut, kMusicTrack, 0), segStart, cut, base);
            CutAt(At(movie, segStart, cut, kEffectsTrack, 0), segStart, cut, base);
            if (cut > segStart) {
                AddDirectSegment(segments, scene, segStart, cut);
                segStart = cut;
                continue;
            }
        }
        Time cursor = segStart;
        // Sound runs extend over music and effects clips instead of titles.
        while (cursor < trackEnd) {
            Clip* c = At(movie, cursor, cursor, kVideoTrack, kTransition);
            if (!c)
                c = At(movie, cursor, cursor, kVideoTrack, kGraphic);
            if (!c)
                c = At(movie, cursor, cursor, kMusicTrack, 0);
            if (!c)
                c = At(movie, cursor, cursor, kEffectsTrack, 0);
            if (!c) {
                Clip* s = At(movie, cursor, cursor, kVideoTrack, kScene);
                if (s && NeedsAudioRender(s, format, envelope))
                    c = s;
            }
            if (!c)
                break;
            cursor = c->GetEnd();
        }
        if (cursor > trackEnd)
            cursor = trackEnd;
        if (cursor <= segStart) {
            LogMessage("CreateAudioSegmentList: empty segment\n");
            break;
        }
        AddRenderSegment(segments, movie, base, format, segStart, cursor, renders);
        segStart = cursor;
    }
    segments.Relink();
}

CompoundAsset* TapeSegments::GroupOf(const Clip* segment) {
    return segment ? DynamicCast<CompoundAsset>(segment->GetAsset()) : nullptr;
}

Time TapeSegments::RenderTotal(ClipList& segments) {
    // Only groups still without a file count, so a reused group that was rendered adds nothing.
    // E.g. with segments of 120 and 80 frames where the first is reused, the total is 80.
    Time total = 0;
    for (const auto& s : segments.GetClips())
        if (CompoundAsset* group = GroupOf(s.get()); group && group->GetFileName().empty())
            total += s->GetDuration();
    return total;
}

} // namespace orvik
