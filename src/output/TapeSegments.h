#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "model/Clip.h"
#include "model/CompoundAsset.h"
#include "model/MovieFormat.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class ClipList;

// The movie-time volume envelope of a track: the points of its clips'
// envelopes at movie times, in order.
using TrackEnvelope = std::vector<std::pair<Time, int32_t>>;
TrackEnvelope MakeTrackEnvelope(ClipList& movie, int32_t track);

// What earlier makings rendered: for each movie clip that began a render
// segment, the group last made for it (one for pictures, one for sound) and
// the format it was made in. A later making whose group has the same clips
// in the same format, and whose file still opens, plays that file again
// instead of rendering anew.
class TapeRenders {
public:
    struct Kept {
        RefPtr<Clip> clip; // keeps the key's clip alive, so no other takes its address
        RefPtr<CompoundAsset> asset;
        MovieFormat format;
    };
    // The group kept for `clip` in `sound` or picture form; null when none.
    const Kept* Find(const Clip* clip, bool sound) const;
    void Keep(Clip* clip, bool sound, CompoundAsset* asset, const MovieFormat& format);
    void Clear() { kept_.clear(); }
    size_t Count() const { return kept_.size(); }

private:
    std::map<std::pair<const Clip*, bool>, Kept> kept_;
};

// The two lists a tape is played from: stretches of the movie, from 0 to the
// end of its video track, each either a copy of a board scene cut to the
// stretch (direct, played straight from its file) or a clip of a group of
// the movie's clips that must be rendered into a file first.
class TapeSegments {
public:
    // Pictures: direct where track 0 holds a scene the board plays as it
    // is, with no transition, graphic or title over it.
    static void CreateVideoSegmentList(ClipList& segments, ClipList& movie,
                                       const MovieFormat& format, TapeRenders& renders);
    // Sound: direct where track 0 holds a scene whose sound is in the tape's
    // format at unity volume, with no transition and nothing on the sound
    // tracks 3 and 4.
    static void CreateAudioSegmentList(ClipList& segments, ClipList& movie,
                                       const MovieFormat& format, TapeRenders& renders);

    // 0 only when the clip's scene file holds the board's motion-JPEG at the
    // format's size and picture rate.
    static bool NeedsVideoRender(const Clip* clip, const MovieFormat& format);
    // 0 only when the clip's scene file holds sound in the format's rate,
    // bits and channels, and the envelope stays at 500 over the clip.
    static bool NeedsAudioRender(const Clip* clip, const MovieFormat& format,
                                 const TrackEnvelope& envelope);

    static void AddDirectSegment(ClipList& segments, const Clip* clip, Time from, Time to);
    static void AddRenderSegment(ClipList& segments, ClipList& movie, Clip* firstClip,
                                 const MovieFormat& format, Time from, Time to,
                                 TapeRenders& renders);

    // The copy of the stretch [from, to) of the movie that a render segment
    // holds: picture clips (tracks 0 and 1) or sound clips (every track but
    // the titles), starting at 0.
    static RefPtr<ClipList> CopyStretch(ClipList& movie, Time from, Time to, bool sound);
    // The group a segment plays (null for a direct segment).
    static CompoundAsset* GroupOf(const Clip* segment);
    // Sum of the durations of segments whose group has no file yet.
    static Time RenderTotal(ClipList& segments);
};

} // namespace orvik
