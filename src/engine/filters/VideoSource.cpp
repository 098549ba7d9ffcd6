/*
 * A source filter with a single VideoStream that it creates, hands lateness reports to and drops
 * on destruction. It keeps the play hint, chroma and output-mode settings under lock_.
 */
#include "engine/filters/VideoSource.h"

#include "engine/filters/InstanceName.h"
#include "engine/filters/VideoStream.h"

namespace orvik {

using namespace mf;

VideoSource::VideoSource() : Answering("VideoSource", std::make_unique<ASourcePosition>()) {
    stream_ = TakeStream(std::make_unique<VideoStream>(*this, NextInstance<VideoSource>()));
}

VideoSource::~VideoSource() {
    // The stream is released in the destructor body, before the base class is destroyed.
    DropStream();
}

Result VideoSource::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    std::lock_guard lock(lock_);
    PictureBuffers(12, properties);
    return kOk;
}

Result VideoSource::Notify(OutputPin&, const Quality& quality) {
    // Lateness is computed before lock_ is taken; only the hand-off to the stream is locked.
    const RefTime late = LateAtRate(quality);
    std::lock_guard lock(lock_);
    stream_->Late(late);
    return kOk;
}

Result VideoSource::SetClipList(ClipList* feed) {
    TakeClipList(feed);
    return kOk;
}

Result VideoSource::SetMediaType(const MediaType& type) {
    // Only video with a VideoInfo format block is accepted; any other type is refused before it is
    // stored.
    if (!type.IsVideo() || type.formatType != FormatType::kVideoInfo)
        return kTypeNotAccepted;
    return TakeMediaType(type);
}

Result VideoSource::SetPlayHint(int hint) {
    std::lock_guard lock(lock_);
    playHint_ = hint;
    return kOk;
}

Result VideoSource::SetPlainChroma(bool plain) {
    std::lock_guard lock(lock_);
    plainChroma_ = plain;
    return kOk;
}

Result VideoSource::SetOutputMode(int mode) {
    std::lock_guard lock(lock_);
    outputMode_ = mode;
    return kOk;
}

} // namespace orvik
