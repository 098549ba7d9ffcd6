#pragma once

#include "base/RefPtr.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/mf/RefTime.h"

#include <cstddef>
#include <vector>

namespace orvik {

// The clips a filter plays or mixes: the feed and each of its clips held by
// counted references (a streaming thread never uses a clip that a new feed
// let go), with the clip last found cached, since the streams ask about
// times that mostly move forward. Not locked: its owner guards it, and
// swaps in a feed made outside its lock so the old clips go outside it.
class ClipFeed {
public:
    ClipFeed() = default;
    explicit ClipFeed(ClipList* feed);

    const std::vector<RefPtr<Clip>>& Clips() const { return clips_; }
    bool Empty() const { return clips_.empty(); }
    // The end of the last clip (0 with none).
    mf::RefTime End() const { return clips_.empty() ? 0 : clips_.back()->GetMediaEnd(); }
    // Forgets the cached clip (at a seek).
    void Forget() { cached_ = clips_.size(); }

    // The first clip whose end is after `t`, searched from the cached clip
    // (from the first when the cached one starts after `t`); null past the
    // last one.
    Clip* At(mf::RefTime t);
    // The clip under the span [from, to], searched from the cached clip
    // (from the first when the cached one starts after `to`) among the
    // clips that start by `to` and do not end before `from`: the first one
    // that goes on past `to`, else the first that ends right at `to`; null
    // when none does.
    RefPtr<Clip> Overlapping(mf::RefTime from, mf::RefTime to);

private:
    size_t SearchStart(mf::RefTime t) const;

    RefPtr<ClipList> feed_;
    std::vector<RefPtr<Clip>> clips_;
    size_t cached_ = 0; // clips_.size() when none
};

} // namespace orvik
