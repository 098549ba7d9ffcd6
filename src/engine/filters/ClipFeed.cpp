/*
 * Copies a feed's clips once and answers time queries over them, scanning forward from the index
 * that the last hit left in cached_. A miss sets the cache to none, so the next query scans from
 * the first clip.
 */
#include "engine/filters/ClipFeed.h"

namespace orvik {

using namespace mf;

ClipFeed::ClipFeed(ClipList* feed) : feed_(feed) {
    if (feed)
        for (const RefPtr<Clip>& c : feed->GetClips())
            clips_.push_back(c);
    cached_ = clips_.size();
}

size_t ClipFeed::SearchStart(RefTime t) const {
    return cached_ < clips_.size() && clips_[cached_]->GetMediaStart() <= t ? cached_ : 0;
}

Clip* ClipFeed::At(RefTime t) {
    for (size_t i = SearchStart(t); i < clips_.size(); ++i) {
        if (clips_[i]->GetMediaEnd() > t) {
            cached_ = i;
            return clips_[i].get();
        }
    }
    cached_ = clips_.size();
    return nullptr;
}

RefPtr<Clip> ClipFeed::Overlapping(RefTime from, RefTime to) {
    size_t exact = clips_.size();
    for (size_t i = SearchStart(to); i < clips_.size(); ++i) {
        const Clip& c = *clips_[i];
        if (c.GetMediaStart() > to)
            break;
        if (c.GetMediaEnd() < from)
            continue;
        if (c.GetMediaEnd() > to) {
            cached_ = i;
            return clips_[i];
        }
        // A clip that ends exactly at `to` is kept only as a fallback. With clips [0,10] and
        // [10,20], from 5 and to 10, the first is noted and the second is returned.
        if (c.GetMediaEnd() == to && exact == clips_.size())
            exact = i;
    }
    if (exact == clips_.size())
        return nullptr;
    cached_ = exact;
    return clips_[exact];
}

} // namespace orvik
