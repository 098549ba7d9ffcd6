/*
 * Keeps a volume envelope: a duration plus level/time points sorted by time, held in points_,
 * which stays null until points are needed. Levels in between are read by linear interpolation,
 * and every edit either inserts by time or rebuilds the list and swaps it in whole, so the order
 * holds. A track envelope is built by merging the clip envelopes of one track shifted to movie
 * time, and DistributeToClips splits it back onto the clips. Free functions map a level 0..1000 to
 * a volume between -10000 and 0, and to and from pixel rows of a view.
 */
#include "model/VolumeList.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipIterator.h"
#include "model/ClipList.h"
#include "platform/archive/Archive.h"

#include <algorithm>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(VolumeList, RefObject, kVersionableSchema | 1)

namespace {

// Bytes of one stored point: level and time.
constexpr uint64_t kStoredPointSize = 8;

} // namespace

VolumeList::VolumeList(Time duration) : duration_(duration) {}

// A fresh base, as for clips: envelopes are cloned with every clip.
VolumeList::VolumeList(const VolumeList& other) : RefObject(), duration_(other.duration_) {
    // The points are copied into a new vector; a source without points leaves this one null.
    if (other.points_)
        points_ = std::make_unique<std::vector<VolumeSetting>>(*other.points_);
}

RefObject* VolumeList::Clone() const {
    return new VolumeList(*this);
}

void VolumeList::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

// On saving, the flag and count describe the current list. On loading, the old points are dropped
// first and the stored points are read into a separate vector, which is sorted and only then
// installed.
void VolumeList::Fields(FieldVisitor& v) {
    const bool loading = v.IsLoading();
    v.Field("duration", duration_);
    uint32_t count = static_cast<uint32_t>(GetCount());
    uint32_t hasPoints = count > 0 ? 1 : 0;
    v.Field("hasPoints", hasPoints);
    if (loading)
        points_.reset();
    if (hasPoints == 0)
        return;
    v.Count("points", count, kStoredPointSize);
    std::vector<VolumeSetting> read(loading ? count : 0);
    // A level is kept as it is: the default marker is no level of a stored point.
    for (VolumeSetting& p : loading ? read : *points_) {
        v.Field("level", p.level);
        v.Field("time", p.time);
    }
    if (!loading)
        return;
    // Every operation relies on ascending times; a damaged file is put in
    // order rather than trusted.
    std::stable_sort(read.begin(), read.end(), [](const VolumeSetting& a, const VolumeSetting& b) {
        return a.time < b.time;
    });
    points_ = std::make_unique<std::vector<VolumeSetting>>(std::move(read));
}

// Creates the empty list on first use, so callers can push to it without checking for null.
std::vector<VolumeSetting>& VolumeList::EnsurePoints() {
    if (!points_)
        points_ = std::make_unique<std::vector<VolumeSetting>>();
    return *points_;
}

void VolumeList::ReplacePoints(std::vector<VolumeSetting> points) {
    points_ = std::make_unique<std::vector<VolumeSetting>>(std::move(points));
}

// An index outside the list gives a default-level point at the matching end: time 0 for negative
// indices (and for 0 on an empty list), duration - 1 past the end. Example: duration 100, 3
// points, i 5 gives (default, 99).
VolumeSetting VolumeList::GetSetting(int i) const {
    if (i >= 0 && i < GetCount())
        return (*points_)[static_cast<size_t>(i)];
    if (i <= 0)
        return VolumeSetting(VolumeSetting::kDefaultLevel, 0);
    return VolumeSetting(VolumeSetting::kDefaultLevel, duration_ - 1);
}

// lower_bound finds the first point at or after t. r is the point before it and q is that point,
// and the level is interpolated between them. Example: points (200 at 10) and (600 at 30), t 20:
// sum = 200*10 + 600*10 = 8000, span 20, level 400. A t before the first or after the last point
// gives span 0 and that point's level.
int32_t VolumeList::GetLevelAt(Time t) const {
    int count = GetCount();
    if (count == 0)
        return VolumeSetting::kDefaultLevel;
    const std::vector<VolumeSetting>& p = *points_;
    if (t <= 0)
        return p.front().level;
    if (t >= duration_)
        return p.back().level;
    auto found = std::lower_bound(p.begin(), p.end(), t,
                                  [](const VolumeSetting& s, Time v) { return s.time < v; });
    int i = static_cast<int>(found - p.begin());
    const VolumeSetting& r = p[static_cast<size_t>(std::max(i - 1, 0))];
    const VolumeSetting& q = p[static_cast<size_t>(std::min(i, count - 1))];
    int64_t span = static_cast<int64_t>(q.time) - r.time;
    if (span <= 0)
        return r.level;
    // Wide intermediates: long track envelopes in movie time would overflow
    // 32 bits; where they do not, the result is the same.
    __int128 sum = static_cast<__int128>(r.level) * (static_cast<int64_t>(q.time) - t) +
                   static_cast<__int128>(q.level) * (static_cast<int64_t>(t) - r.time);
    return static_cast<int32_t>(sum / span);
}

// A linear scan in which only a strictly smaller distance replaces the best, so on ties the
// earlier point wins; an empty list gives 0.
int VolumeList::FindNearest(Time t) const {
    int count = GetCount();
    int best = 0;
    int64_t bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        int64_t d = static_cast<int64_t>((*points_)[static_cast<size_t>(i)].time) - t;
        if (d < 0)
            d = -d;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Returns the point that starts the segment holding t. Example with times 0, 50, 100: t 50 gives
// 0, t 51 gives 1, t 200 gives 2, and an empty list gives 0.
int VolumeList::FindSegment(Time t) const {
    int count = GetCount();
    if (count == 0)
        return 0;
    for (int i = 1; i < count; ++i)
        if ((*points_)[static_cast<size_t>(i)].time >= t)
            return i - 1;
    return count - 1;
}

bool VolumeList::IsEqual(const VolumeList* other) const {
    if (!other || other->GetCount() != GetCount() || other->duration_ != duration_)
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if ((*points_)[static_cast<size_t>(i)] != (*other->points_)[static_cast<size_t>(i)])
            return false;
    return true;
}

// Inserting with upper_bound puts a point after any points of equal time, keeping the order. The
// result is the new index, or -1 for a time outside 0..duration; the list is created even when the
// point is rejected.
int VolumeList::AddVolumeSetting(const VolumeSetting& point) {
    std::vector<VolumeSetting>& p = EnsurePoints();
    if (point.time < 0) {
        LogMessage("VolumeList::AddVolumeSetting: negative timecode\n");
        return -1;
    }
    if (point.time > duration_) {
        LogMessage("VolumeList::AddVolumeSetting: timecode > _duration\n");
        return -1;
    }
    auto at = std::upper_bound(p.begin(), p.end(), point.time,
                               [](Time v, const VolumeSetting& s) { return v < s.time; });
    at = p.insert(at, point);
    return static_cast<int>(at - p.begin());
}

// An invalid index changes nothing and returns a default-level point at time 0.
VolumeSetting VolumeList::RemoveVolumeSetting(int i) {
    if (i < 0 || i >= GetCount())
        return VolumeSetting(VolumeSetting::kDefaultLevel, 0);
    VolumeSetting old = (*points_)[static_cast<size_t>(i)];
    points_->erase(points_->begin() + i);
    return old;
}

// The new point is placed by its own time, so its index may differ from i; with an invalid i the
// call only adds.
VolumeSetting VolumeList::ChangeVolumeSetting(int i, const VolumeSetting& point) {
    VolumeSetting old = RemoveVolumeSetting(i);
    AddVolumeSetting(point);
    return old;
}

// Removes points with times from start through start + length, both ends included, with the end
// clamped to the duration. Example: duration 100, start 10, length 20 removes times 10 through 30.
// A start on or past the last frame changes nothing.
void VolumeList::RemoveRange(Time start, Time length) {
    if (start >= duration_ - 1 || !points_)
        return;
    int64_t end = static_cast<int64_t>(start) + length;
    if (end > duration_)
        end = duration_;
    std::erase_if(*points_,
                  [&](const VolumeSetting& s) { return s.time >= start && s.time <= end; });
}

void VolumeList::SetDuration(Time newDuration, bool atStart) {
    if (newDuration == duration_)
        return;
    if (newDuration == 0) {
        points_.reset();
        return;
    }
    // With no points only the duration changes.
    if (GetCount() == 0) {
        duration_ = newDuration;
        return;
    }
    std::vector<VolumeSetting>& p = *points_;
    if (atStart) {
        Time d = newDuration - duration_;
        if (d > 0) {
            for (VolumeSetting& s : p)
                s.time += d;
        } else {
            // Example: shortening from 100 to 60 at the start moves (500 at 10) to -30, where it
            // is dropped, and (800 at 50) to 10. The dropped level 500 is then put back at time 0.
            std::vector<VolumeSetting> kept;
            bool dropped = false;
            VolumeSetting lastDropped;
            for (const VolumeSetting& s : p) {
                VolumeSetting moved(s.level, s.time + d);
                moved.level = s.level;
                if (moved.time < 0) {
                    dropped = true;
                    lastDropped = moved;
                } else {
                    kept.push_back(moved);
                }
            }
            // The level that held at the new first frame keeps holding
            // there. This also holds when every point was dropped: the clip
            // keeps the level its remaining frames had, rather than falling
            // back to the default.
            if (dropped && (kept.empty() || kept.front().time > 0)) {
                lastDropped.time = 0;
                kept.insert(kept.begin(), lastDropped);
            }
            ReplacePoints(std::move(kept));
        }
    } else if (newDuration < duration_) {
        // Trimming the end: the first point at or after the new end is either dropped, when the
        // point before it already lies on the new last frame, or moved onto newDuration - 1 with
        // its level; every later point goes. Example: times 20, 80, 95 and new duration 50: 80
        // becomes 49 and 95 is dropped.
        auto found = std::find_if(p.begin(), p.end(),
                                  [&](const VolumeSetting& s) { return s.time >= newDuration; });
        if (found != p.end()) {
            if (found != p.begin() && std::prev(found)->time >= newDuration - 1) {
                p.erase(found, p.end());
            } else {
                found->time = newDuration - 1;
                p.erase(std::next(found), p.end());
            }
        }
    }
    duration_ = newDuration;
}

// Builds a glide to point from the grab time t. It keeps the points before t, adds a point with
// the level interpolated at t, then point itself, and drops the old points in between. After
// point, its level is held until the frame before the next old point, so the envelope steps there.
// Example: (100 at 0), (400 at 50), point (800 at 40), from 10 gives (100,0), (160,10), (800,40),
// (800,49), (400,50).
void VolumeList::SlideSetting(const VolumeSetting& point, Time from) {
    // A target on or past the last frame is ignored.
    if (point.time >= duration_)
        return;
    Time t = from;
    // A grab point at or after the target (the position went back while the
    // slider was held) cannot glide forward to it: the level steps at the
    // target instead, and the points stay in order.
    if (t >= point.time)
        t = point.time - 1;
    if (t < 0)
        t = 0;
    VolumeSetting grabbed(GetLevelAt(t), t);
    grabbed.level = GetLevelAt(t);
    // The old points are copied, so the new list can be built from them and swapped in whole.
    const std::vector<VolumeSetting> old = points_ ? *points_ : std::vector<VolumeSetting>();
    std::vector<VolumeSetting> result;
    size_t k = 0;
    // Points before the glide are copied and those inside it removed; every
    // point after the target survives.
    while (k < old.size() && old[k].time <= point.time) {
        if (old[k].time < t)
            result.push_back(old[k]);
        ++k;
    }
    // With the target at time 0 the grab time is also 0, so only the target is added.
    if (point.time > 0)
        result.push_back(grabbed);
    result.push_back(point);
    if (k < old.size()) {
        // If the next old point has a neighbour exactly one frame later, that point itself takes
        // the target's level, and the step falls between the two.
        if (k + 1 < old.size() && old[k + 1].time == old[k].time + 1) {
            VolumeSetting held = old[k];
            held.level = point.level;
            result.push_back(held);
            ++k;
        } else if (old[k].time > point.time + 1) {
            VolumeSetting held(point.level, old[k].time - 1);
            held.level = point.level;
            result.push_back(held);
        }
        result.insert(result.end(), old.begin() + static_cast<std::ptrdiff_t>(k), old.end());
    }
    ReplacePoints(std::move(result));
}

// Fades to or from level 0 over length frames. A fade-in starts at start; a fade-out ends at
// start, and its range is moved back by length and cut at 0. Example fade-out with start 100 and
// length 30: range 70..100, a is the level at 70 (raised to the default if it is 0), and b is 0 at
// 100.
void VolumeList::FadeRange(Time start, Time length, bool fadeIn) {
    if (!fadeIn) {
        start -= length;
        if (start < 0) {
            length += start;
            start = 0;
        }
    }
    if (start >= duration_ - 1)
        return;
    VolumeSetting a;
    a.level = GetLevelAt(start);
    a.time = start;
    Time end =
        static_cast<Time>(std::min<int64_t>(static_cast<int64_t>(start) + length, duration_));
    VolumeSetting b;
    b.level = GetLevelAt(end);
    b.time = end;
    // For a fade-in, h keeps the level one frame before the fade, so the envelope steps down to 0
    // at start instead of ramping from an earlier point.
    Time x = std::max<Time>(fadeIn ? start - 1 : start, 0);
    VolumeSetting h;
    h.level = GetLevelAt(x);
    h.time = x;
    if (fadeIn) {
        a.level = 0;
        if (b.level == 0)
            b.level = VolumeSetting::kDefaultLevel;
    } else {
        if (a.level == 0)
            a.level = VolumeSetting::kDefaultLevel;
        b.level = 0;
    }
    const std::vector<VolumeSetting> old = points_ ? *points_ : std::vector<VolumeSetting>();
    std::vector<VolumeSetting> result;
    size_t k = 0;
    // Old points before h are kept, those from h through the fade's end are replaced by the fade,
    // and later points follow.
    while (k < old.size() && old[k].time < h.time)
        result.push_back(old[k++]);
    if (fadeIn && h.level != a.level && h.time < a.time)
        result.push_back(h);
    result.push_back(a);
    result.push_back(b);
    while (k < old.size() && old[k].time <= b.time)
        ++k;
    // If the next old point is more than a frame past the fade and has another level, b's level is
    // held until the frame before it.
    if (k < old.size() && old[k].time > b.time + 1 && old[k].level != b.level) {
        VolumeSetting held;
        held.level = b.level;
        held.time = old[k].time - 1;
        result.push_back(held);
    }
    result.insert(result.end(), old.begin() + static_cast<std::ptrdiff_t>(k), old.end());
    ReplacePoints(std::move(result));
}

// Points of other are shifted by this envelope's duration. Example: durations 100 and 50, a point
// of other at 10 lands at 110, and the result lasts 150.
void VolumeList::Append(const VolumeList& other) {
    if (other.GetCount() > 0) {
        // Copied first: `other` may be this envelope.
        std::vector<VolumeSetting> added = *other.points_;
        std::vector<VolumeSetting>& p = EnsurePoints();
        for (VolumeSetting& s : added) {
            s.time += duration_;
            p.push_back(s);
        }
    }
    duration_ += other.duration_;
}

// Rebuilds this as the envelope of one track. The duration becomes the latest clip end, and each
// clip's points are shifted by the clip's start and merged by time. A default-level point at 0
// goes in before a first point that is not at 0, and is the only point when no clip has any.
void VolumeList::BuildFromClipList(ClipList& list, int track) {
    ReplacePoints({});
    duration_ = 0;
    bool added = false;
    ClipIterator it(list, track);
    std::vector<VolumeSetting>& p = *points_;
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        duration_ = std::max(duration_, clip->GetEnd());
        const VolumeList* own = clip->GetVolumeList();
        if (!own || own->GetCount() == 0)
            continue;
        for (VolumeSetting s : *own->points_) {
            s.time += clip->GetStart();
            if (!added && s.time != 0)
                p.push_back(VolumeSetting(VolumeSetting::kDefaultLevel, 0));
            // Clips overlap under a transition: a point of the later clip
            // may lie before the earlier clip's last ones. It goes in by its
            // time (after equal times), so the track envelope stays sorted.
            auto at = std::upper_bound(p.begin(), p.end(), s.time,
                                       [](Time v, const VolumeSetting& q) { return v < q.time; });
            p.insert(at, s);
            added = true;
        }
    }
    if (!added)
        p.push_back(VolumeSetting(VolumeSetting::kDefaultLevel, 0));
}

// Clears every clip's envelope on the track, then gives each clip the track points in its span
// [start, end), shifted to clip time. Transitions and graphics get none, and a clip with no point
// inside keeps none. The cursor only moves forward, so points a clip passed over or took are not
// offered to later clips.
void VolumeList::DistributeToClips(ClipList& list, int track) const {
    ClipIterator it(list, track);
    for (Clip* clip = it.First(); clip; clip = it.Next())
        clip->SetVolumeList(nullptr);
    int count = GetCount();
    if (count == 0)
        return;
    const std::vector<VolumeSetting>& p = *points_;
    size_t cursor = 0;
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        int kind = clip->GetKind();
        if (kind == Asset::kindTransition || kind == Asset::kindGraphic)
            continue;
        // A clip ending at or before the next point gets nothing, and the cursor stays where it is
        // for later clips.
        if (clip->GetEnd() <= p[cursor].time)
            continue;
        RefPtr<VolumeList> own = new VolumeList(clip->GetDuration());
        bool any = false;
        bool exhausted = false;
        while (p[cursor].time < clip->GetEnd()) {
            if (p[cursor].time >= clip->GetStart()) {
                VolumeSetting s = p[cursor];
                s.time -= clip->GetStart();
                own->EnsurePoints().push_back(s);
                any = true;
            }
            // Running off the last point ends the whole distribution, since no later clip can get
            // a point.
            if (++cursor == p.size()) {
                exhausted = true;
                break;
            }
        }
        if (any)
            clip->SetVolumeList(own.get());
        if (exhausted)
            break;
    }
}

// Interpolates linearly between the anchor pairs. Example: level 375 lies between 250 and 500,
// giving -1200 + 125 * 600 / 250 = -900. Negative levels and 0 give -10000, and 1000 or more gives
// 0.
int32_t LevelToVolume(int32_t level) {
    static constexpr int32_t levels[] = {0, 250, 500, 750, 1000};
    static constexpr int32_t volumes[] = {-10000, -1200, -600, -240, 0};
    if (level <= 0)
        return level < 0 ? -10000 : volumes[0];
    if (level >= 1000)
        return 0;
    int i = 0;
    while (level > levels[i + 1])
        ++i;
    return volumes[i] +
           (level - levels[i]) * (volumes[i + 1] - volumes[i]) / (levels[i + 1] - levels[i]);
}

// Maps 0..1000 onto rows 1..height-1, leaving one row at each edge; for example, height 102 and
// level 500 give row 51.
int32_t LevelToPixel(int32_t level, int32_t height) {
    return static_cast<int32_t>(static_cast<int64_t>(level) * (height - 2) / 1000 + 1);
}

int32_t PixelToLevel(int32_t y, int32_t height) {
    // A view too low to draw a level in has only the bottom level.
    if (height <= 2)
        return 0;
    // The inverse of LevelToPixel, with the row clamped into the view: height 102 and y 51 give
    // row 50 and level 500.
    int32_t row = std::clamp(y - 1, 0, height - 2);
    return static_cast<int32_t>(static_cast<int64_t>(row) * 1000 / (height - 2));
}

} // namespace orvik
