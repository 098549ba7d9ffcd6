/*
 * Holds the plumbing the source kinds share: type negotiation against the one stored type,
 * swapping in a new clip feed, the clip search bounded by the stop, and buffer sizing. type_ and
 * feed_ are read and written under lock_, while the seeking object is asked for its stop and rate.
 */
#include "engine/filters/ClipSource.h"

#include "base/FrameTime.h"
#include "imaging/Dib.h"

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
    // Only one type is offered, and none until a kind has set one.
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
    // A stop of 0 counts as none, so the whole feed plays.
    if (stop > 0 && !FrameTime::Before(t, stop))
        return nullptr;
    return feed_.At(t);
}

void ClipSource::DropStream() {
    position_->Attach(nullptr);
    RemoveStreams();
}

void ClipSource::PictureBuffers(int count, AllocatorProperties& properties) const {
    properties.buffers = count;
    const size_t frame = Dib::ImageSizeOf(type_.video.header);
    properties.bufferSize = std::max<size_t>(type_.sampleSize, frame);
    // A type with neither a sample size nor a picture header still gets a 10000-byte buffer.
    if (properties.bufferSize == 0)
        properties.bufferSize = 10000;
}

RefTime ClipSource::LateAtRate(const Quality& quality) const {
    const double rate = position_->Rate();
    // Rates 0 and 1 leave the lateness as it is; at rate 2.0 a lateness of 100 becomes 200.
    if (rate != 0.0 && rate != 1.0)
        return static_cast<RefTime>(static_cast<double>(quality.late) * rate);
    return quality.late;
}

RefTime ClipSource::PlayEnd(const Clip& clip) const {
    const RefTime stop = position_->Stop();
    return stop > 0 ? std::min(clip.GetMediaEnd(), stop) : clip.GetMediaEnd();
}

} // namespace orvik
