#include "engine/filters/ClipSource.h"

#include "base/FrameTime.h"

#include <algorithm>

namespace orvik {

using namespace mf;

ClipSource::ClipSource(std::string className, std::unique_ptr<ASourcePosition> position)
    : SourceFilter(std::move(className)), position_(std::move(position)) {}

void* ClipSource::PinQueryInterface(Pin&, const InterfaceId& id) {
    return position_->QueryInterface(id);
}

Result ClipSource::CheckMediaType(Pin&, const MediaType& type) {
    std::lock_guard lock(lock_);
    return type == type_ ? kOk : kTypeNotAccepted;
}

Result ClipSource::GetMediaType(Pin&, int position, MediaType& type) {
    std::lock_guard lock(lock_);
    if (position != 0 || type_.major == MajorType::kNone)
        return kFalse;
    type = type_;
    return kOk;
}

MediaType ClipSource::Type() const {
    std::lock_guard lock(lock_);
    return type_;
}

void ClipSource::TakeClipList(ClipList* feed) {
    ClipFeed clips(feed);
    const RefTime end = clips.End();
    {
        std::lock_guard lock(lock_);
        std::swap(feed_, clips);
    }
    position_->SetStop(end);
    // The old clips go here, outside the lock.
}

Result ClipSource::TakeMediaType(const MediaType& type) {
    std::lock_guard lock(lock_);
    type_ = type;
    return kOk;
}

Clip* ClipSource::FindClip(RefTime t) {
    // Nothing plays from the stop position on (a play up to a time).
    const RefTime stop = position_->Stop();
    if (stop > 0 && !FrameTime::Before(t, stop))
        return nullptr;
    return feed_.At(t);
}

RefTime ClipSource::PlayEnd(const Clip& clip) const {
    const RefTime stop = position_->Stop();
    return stop > 0 ? std::min(clip.GetMediaEnd(), stop) : clip.GetMediaEnd();
}

} // namespace orvik
