#include "engine/filters/VideoSource.h"

#include "engine/filters/InstanceName.h"
#include "engine/filters/VideoStream.h"
#include "imaging/Dib.h"

#include <algorithm>

namespace orvik {

using namespace mf;

VideoSource::VideoSource() : Answering("VideoSource", std::make_unique<ASourcePosition>()) {
    auto stream = std::make_unique<VideoStream>(*this, NextInstance<VideoSource>());
    stream_ = stream.get();
    position_->Attach(stream_);
    AddStream(std::move(stream));
}

VideoSource::~VideoSource() {
    position_->Attach(nullptr);
    RemoveStreams();
}

Result VideoSource::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    std::lock_guard lock(lock_);
    properties.buffers = 12;
    // A type without a sample size still carries the picture header: the
    // whole frame is written into each buffer.
    size_t frame = Dib::ImageSizeOf(type_.video.header);
    properties.bufferSize = std::max<size_t>(type_.sampleSize, frame);
    if (properties.bufferSize == 0)
        properties.bufferSize = 10000;
    return kOk;
}

Result VideoSource::Notify(OutputPin&, const Quality& quality) {
    double rate = position_->Rate();
    RefTime late = quality.late;
    if (rate != 0.0 && rate != 1.0)
        late = static_cast<RefTime>(static_cast<double>(late) * rate);
    std::lock_guard lock(lock_);
    stream_->Late(late);
    return kOk;
}

Result VideoSource::SetClipList(ClipList* feed) {
    TakeClipList(feed);
    return kOk;
}

Result VideoSource::SetMediaType(const MediaType& type) {
    if (!type.IsVideo() || type.formatType != FormatType::kVideoInfo)
        return kTypeNotAccepted;
    return TakeMediaType(type);
}

Result VideoSource::SetPlayHint(int hint) {
    std::lock_guard lock(lock_);
    playHint_ = hint;
    return kOk;
}

Result VideoSource::SetOutputMode(int mode) {
    std::lock_guard lock(lock_);
    outputMode_ = mode;
    return kOk;
}

} // namespace orvik
