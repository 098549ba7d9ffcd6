/*
 * Counts every rendered sample and, only while recording, keeps a copy of its bytes and times,
 * both under mutex_.
 */
#include "platform/mf/NullVideoRenderer.h"

namespace orvik::mf {

void NullVideoRenderer::SetRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<NullVideoRenderer::Frame> NullVideoRenderer::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

size_t NullVideoRenderer::FrameCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

Result NullVideoRenderer::CheckInputType(const MediaType& type) {
    // Any RGB type with the kVideoInfo format type is accepted; bit depth is not checked here.
    return type.IsRgb() && type.formatType == FormatType::kVideoInfo ? kOk : kTypeNotAccepted;
}

Result NullVideoRenderer::DoRenderSample(MediaSample& sample) {
    std::lock_guard lock(mutex_);
    // count_ grows even when recording is off, so FrameCount can exceed Frames().size().
    ++count_;
    if (!recording_)
        return kOk;
    Frame f;
    // hasTime records whether the sample carried times at all.
    f.hasTime = sample.GetTime(f.start, f.stop);
    f.bytes.assign(sample.Pointer(), sample.Pointer() + sample.ActualDataLength());
    frames_.push_back(std::move(f));
    return kOk;
}

} // namespace orvik::mf
