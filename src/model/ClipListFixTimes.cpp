// ClipList::FixTimes: the pass that repacks every track after an edit.
#include "model/ClipList.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "model/Asset.h"
#include "model/ClipIterator.h"
#include "model/Transition.h"

#include <algorithm>
#include <memory>

namespace orvik {

namespace {

// The make-tape options the pass follows.
struct TapeOptions {
    bool constraints = false;     // "Make tape constraints"
    bool constrainedTrim = false; // trims are adjusted between continuing scenes
    Time cutMargin = 0;           // how far those trims move
};

// "Make tape constraints" turns the constraints on; "Display auto-trim" is the
// option to adjust the trims between continuing scenes and "Auto-trim amount"
// the margin they move by. Without settings (tools, some tests) the movie is
// laid out without constraints.
TapeOptions ReadTapeOptions() {
    TapeOptions options;
    if (const SettingsBase* settings = SettingsBase::Current()) {
        options.constraints = settings->GetMakeTapeConstraints() != 0;
        options.constrainedTrim = settings->GetDisplayAutoTrim() != 0;
        options.cutMargin = settings->GetAutoTrimAmount();
    }
    return options;
}

// The shifts that the video track's clips moved by, as (position, shift):
// a pinned clip of any track moves by the sum of the shifts at or before its
// start, so it stays over the video it lay over.
class ShiftTable {
public:
    void Add(Time position, Time shift) {
        if (sorted_ && !entries_.empty() && position < entries_.back().position)
            sorted_ = false;
        entries_.push_back({position, shift, 0, 0});
        if (sorted_)
            Accumulate(entries_.size() - 1);
    }

    // The sum of the shifts at positions ≤ `position`; only those ≤ 0 with
    // `earlierOnly`.
    Time SumAt(Time position, bool earlierOnly) {
        if (entries_.empty())
            return 0;
        if (!sorted_) {
            std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return a.position < b.position;
            });
            for (size_t i = 0; i < entries_.size(); ++i)
                Accumulate(i);
            sorted_ = true;
        }
        auto end = std::upper_bound(entries_.begin(), entries_.end(), position,
                                    [](Time p, const Entry& e) { return p < e.position; });
        if (end == entries_.begin())
            return 0;
        const Entry& last = *std::prev(end);
        return static_cast<Time>(earlierOnly ? last.sumEarlier : last.sum);
    }

private:
    struct Entry {
        Time position;
        Time shift;
        int64_t sum;        // of all shifts up to and including this one
        int64_t sumEarlier; // of the shifts ≤ 0
    };

    void Accumulate(size_t i) {
        Entry& e = entries_[i];
        int64_t sum = i ? entries_[i - 1].sum : 0;
        int64_t earlier = i ? entries_[i - 1].sumEarlier : 0;
        e.sum = sum + e.shift;
        e.sumEarlier = earlier + std::min<Time>(e.shift, 0);
    }

    std::vector<Entry> entries_;
    bool sorted_ = true;
};

bool IsKind(const Clip* clip, int kind) {
    return clip && clip->GetKind() == kind;
}

} // namespace

// Fixes the layout of every clip in one walk over the list. Each non-transition clip is packed end
// to end from `cursor`, and each transition is placed relative to `cursor`. Track 0's moves go
// into `shifts`, so pinned clips on later tracks follow the video. Relink runs first so the
// prev/next-on-track links used below are current.
void ClipList::FixTimes(ClipList* records, bool tapeMode, bool selectedOnly, bool adjustTrims) {
    Relink();
    TapeOptions options = ReadTapeOptions();
    // Constraints apply only in tape mode with the setting on. Constrained trim then forces trim
    // adjustment even when the caller did not ask for it.
    bool constraints = tapeMode && options.constraints;
    if (constraints && options.constrainedTrim)
        adjustTrims = true;

    std::unique_ptr<ClipIterator> videoTransitions; // made at the first clip of track 1
    std::unique_ptr<ClipIterator> videoGraphics;
    RefPtr<Transition> automaticFade; // one for all the places that need it
    ShiftTable shifts;
    // `cursor` is where the next clip on the current track packs. `accumulated` is the total of
    // track 0 shifts already recorded. `limit` is how much of the previous clip a transition may
    // cover. `overlap` is how much of the previous clip the current transition covers.
    Time cursor = 0;
    Time accumulated = 0;
    Time limit = 0;
    Time overlap = 0;
    bool afterTransition = false;
    bool firstClip = true;
    int32_t previousTrack = 0;

    ClipIterator it(*this);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        int32_t track = clip->GetTrack();
        // State resets only when the track number differs from the previous clip's, so the
        // iterator must yield each track's clips together.
        if (!firstClip && track != previousTrack) {
            // A new track starts from nothing: nothing of the last track's
            // final clip carries over.
            cursor = 0;
            limit = 0;
            overlap = 0;
            afterTransition = false;
        }
        firstClip = false;
        previousTrack = track;

        Clip* before = clip->GetPrevOnTrack();
        Clip* after = clip->GetNextOnTrack();
        bool pinned = clip->IsPinned();
        // When records are kept, pinning is recomputed. Track 0 is never pinned. A transition
        // flagged by the clip before it through `afterTransition`, or one that follows a pinned
        // transition, is unpinned.
        if (records) {
            pinned = track != 0 && !afterTransition &&
                     !(before && before->IsTransition() && before->IsPinned());
            afterTransition = false;
        }

        Time oldStart = clip->GetStart();
        Time start = oldStart;
        Time duration = clip->GetDuration();
        Time trim = clip->GetTrimStart();
        // A scene continuing the previous one starts `cutMargin` later, and one continued by the
        // next ends `cutMargin` earlier. With margin 5 and both sides continuing, trim grows by 5
        // and duration shrinks by 10.
        if (adjustTrims && constraints && options.cutMargin != 0 &&
            clip->GetKind() == Asset::kindScene) {
            if (!clip->IsStartTrimmed() && before && clip->IsContinuationOf(before)) {
                trim += options.cutMargin;
                duration -= options.cutMargin;
            }
            if (!clip->IsEndTrimmed() && after && after->IsContinuationOf(clip))
                duration -= options.cutMargin;
        }

        // A pinned clip moves by the track 0 shifts at or before its old start. `cursor` jumps
        // forward to it but never back, so a gap before it is kept.
        if (pinned) {
            // A selected clip in a selected-only pass follows only the shifts that are 0 or below.
            bool earlierOnly = selectedOnly && clip->IsSelected();
            start += shifts.SumAt(oldStart, earlierOnly);
            if (start > cursor)
                cursor = start;
            // Off track 0, the end follows its own shift sum, so the clip stretches over the same
            // video. If the sums are 4 at the start and 9 at the end, the start moves 4, the end
            // moves 9, and the duration grows by 5.
            if (track != 0 && adjustTrims) {
                Time end = oldStart + duration;
                end += shifts.SumAt(end, earlierOnly);
                duration = end - start;
            }
        }

        Time newStart = start;
        Asset* newAsset = nullptr;
        if (clip->IsTransition()) {
            Transition* effect = DynamicCast<Transition>(clip->GetAsset());
            // Removing through the iterator lets the walk go on. `continue` skips every later step
            // for the removed clip.
            if (records && constraints && track == 1 && effect && !effect->IsAllowedOnTrack(1)) {
                RemoveClip(it, records);
                continue;
            }
            // Of two transitions in a row, an unpinned second one is dropped.
            if (records && !pinned && before && before->IsTransition()) {
                RemoveClip(it, records);
                continue;
            }
            if (constraints && effect)
                duration = std::min(duration, effect->GetTapeLimit());
            bool fade = clip->IsFade();
            bool tapeConstrained = constraints && !fade && !pinned &&
                                   IsKind(before, Asset::kindScene) &&
                                   IsKind(after, Asset::kindScene);
            // A non-fade transition between two graphics on track 0 becomes the automatic fade.
            // One fade is created per pass and shared. Setting `newAsset` forces the update below.
            if (constraints && track == 0 && !fade && IsKind(before, Asset::kindGraphic) &&
                IsKind(after, Asset::kindGraphic) && !after->IsPinned()) {
                if (!automaticFade)
                    automaticFade =
                        new Transition(Transition::kFadeEffect, Transition::kAutomaticFadeNumber);
                newAsset = automaticFade.get();
                fade = true;
            }
            // Unless it is tape-constrained between two scenes, a transition can cover no more
            // than `limit`, the part of the previous clip not already overlapped.
            if (!tapeConstrained && before)
                duration = std::min(duration, limit);
            // A fade only covers half of the next clip, so it may last up to twice that clip's
            // length. With a next clip of 10, a fade of 25 becomes 20, and any other transition of
            // 25 becomes 10.
            if (before && after) {
                Time next = after->GetDuration();
                if (fade && duration > 2 * next)
                    duration = 2 * next;
                else if (duration > next)
                    duration = next;
            } else if (after) {
                duration = std::min(duration, after->GetDuration());
            }
            // A fade fades in only when pinned or first on its track. It fades out when nothing
            // follows or the next clip starts past `cursor`.
            clip->SetFadeIn(fade && (pinned || !before));
            clip->SetFadeOut(fade && (!after || after->GetStart() > cursor));
            overlap = duration;
            // With `cursor` at 100 and a duration of 20, a straddling fade starts at 90 with an
            // overlap of 10. Otherwise the transition starts at 80, and `cursor` moves back to 80
            // so the next clip begins under it.
            if (tapeConstrained || pinned) {
                newStart = cursor;
            } else if (fade && after && !after->IsPinned()) {
                // The fade straddles the cut.
                newStart = cursor - duration / 2;
                overlap = duration / 2;
            } else {
                newStart = cursor - duration;
                if (after && !after->IsPinned())
                    cursor = newStart; // the next clip begins with the transition
            }
            // A transition on track 1 that overlaps any graphic on track 0 is removed.
            if (constraints && track == 1) {
                if (!videoGraphics)
                    videoGraphics = std::make_unique<ClipIterator>(*this, 0);
                if (videoGraphics->FindAt(newStart, newStart + duration - 1, Asset::kindGraphic, 0,
                                          false)) {
                    RemoveClip(it, records);
                    continue;
                }
            }
        } else {
            // Only logged when the scene needs more source than the asset holds; the duration is
            // left as it is.
            if (clip->GetKind() == Asset::kindScene &&
                static_cast<int64_t>(clip->GetAssetStart()) + clip->GetAssetDuration() <
                    static_cast<int64_t>(trim) + duration)
                LogMessage("ClipList::FixTimes: scene duration too short\n");
            if (track == 0) {
                // `moved` is how far this clip goes beyond the shifts already recorded. With
                // `oldStart` 50, `cursor` 40 and `accumulated` 0, it is -10. A negative move is
                // keyed at the new position, 40, so clips from there on follow it.
                Time moved = cursor - oldStart - accumulated;
                if (moved != 0 && (records || adjustTrims)) {
                    shifts.Add(moved < 0 ? oldStart + moved : oldStart, moved);
                    accumulated += moved;
                }
            }
            newStart = cursor;
            cursor += duration;
            // What the next transition may cover is the part of this clip not under the transition
            // before it. A duration of 30 with an overlap of 10 leaves 20.
            limit = duration - overlap;
            overlap = 0;
            // Flags a following transition to be unpinned at the next step, unless the clip after
            // that transition is pinned.
            Clip* afterThat = after && after->IsTransition() ? after->GetNextOnTrack() : nullptr;
            afterTransition =
                after && after->IsTransition() && !(afterThat && afterThat->IsPinned());
        }

        if (constraints && track == 1) {
            // Titles keep clear of the video track's transitions.
            if (!videoTransitions)
                videoTransitions = std::make_unique<ClipIterator>(*this, 0);
            Clip* t = videoTransitions->FindAt(newStart, newStart + duration - 1,
                                               Asset::kindTransition, 0, false);
            if (t) {
                // A clip starting inside a video transition moves to its end and becomes pinned.
                // One reaching into a transition is cut short where it begins.
                if (t->GetStart() <= newStart) {
                    newStart = t->GetEnd();
                    pinned = true;
                } else {
                    duration = t->GetStart() - newStart;
                }
                // The clip after it packs against where this one now ends.
                if (!clip->IsTransition())
                    cursor = newStart + duration;
            }
        }

        // Negative starts are clamped to 0 after all the moves above.
        if (newStart < 0)
            newStart = 0;
        if (cursor < 0)
            cursor = 0;
        // Only changed clips are updated, and only an update marks the list dirty.
        if (newStart != clip->GetStart() || duration != clip->GetDuration() ||
            trim != clip->GetTrimStart() || pinned != clip->IsPinned() || newAsset) {
            dirty_ = true;
            UpdateClip(it, clip, records, newStart, newStart + duration, trim, pinned,
                       trim != clip->GetTrimStart(), newAsset);
        }
    }

    // A transition counts as at the end when nothing follows it on its track or the next clip
    // starts at or after its end.
    for (const RefPtr<Clip>& c : clips_) {
        if (!c->IsTransition())
            continue;
        Clip* next = c->GetNextOnTrack();
        c->SetTransitionAtEnd(!next || next->GetStart() >= c->GetEnd());
    }
    // Moves and removals change the order, so the links are rebuilt.
    Relink();
    buried_.clear();
}

} // namespace orvik
