#include "platform/mf/VideoCompressorFilter.h"

#include "platform/mf/EventCode.h"
#include "platform/sys/PlatformLog.h"

#include <cstring>
#include <numeric>

namespace orvik::mf {

VideoCompressorFilter::VideoCompressorFilter(std::unique_ptr<VideoCompressor> compressor)
    : TransformFilter("Video Compressor"), compressor_(std::move(compressor)) {}

VideoCompressorFilter::~VideoCompressorFilter() {
    if (compressor_ && compressor_->IsStarted())
        compressor_->End();
}

void VideoCompressorFilter::SetQuality(int percent) {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    compressor_->SetQuality(percent * (VideoCompressor::kMaxQuality / 100));
}

void VideoCompressorFilter::SetDataRate(uint32_t bytesPerSecond) {
    compressor_->SetDataRate(bytesPerSecond);
}

void VideoCompressorFilter::SetFrameRate(uint32_t rate, uint32_t scale) {
    rate_ = rate;
    scale_ = scale;
}

Result VideoCompressorFilter::CheckInputType(const MediaType& in) {
    if (!in.IsVideo() || in.formatType != FormatType::kVideoInfo || !in.IsRgb())
        return kTypeNotAccepted;
    const BitmapInfoHeader& h = in.video.header;
    if (h.height <= 0) // bottom-up rows only
        return kTypeNotAccepted;
    return compressor_->CanCompress(h.width, h.height) ? kOk : kTypeNotAccepted;
}

Result VideoCompressorFilter::CheckTransform(const MediaType& in, const MediaType& out) {
    MediaType expected;
    if (GetOutputType(0, expected) != kOk)
        return kTypeNotAccepted;
    (void)in;
    return out.IsVideo() && out.subtype == expected.subtype &&
                   out.video.header.width == expected.video.header.width &&
                   out.video.header.height == expected.video.header.height
               ? kOk
               : kTypeNotAccepted;
}

Result VideoCompressorFilter::GetOutputType(int position, MediaType& out) {
    if (position != 0)
        return kFalse;
    MediaType in = input_.ConnectionMediaType();
    const BitmapInfoHeader& h = in.video.header;
    BitmapInfoHeader header = compressor_->OutputFormat(h.width, h.height);
    uint32_t subtype = header.compression != 0 ? header.compression : MediaType::kRgb24;
    out =
        MediaType::Video(subtype, header.width, header.height, header.bitCount, in.FrameDuration());
    out.video.header = header;
    out.fixedSizeSamples = header.compression == 0;
    out.temporalCompression = header.compression != 0;
    out.sampleSize = out.fixedSizeSamples ? header.sizeImage : 0;
    return kOk;
}

Result VideoCompressorFilter::DecideOutputBuffers(AllocatorProperties& properties) {
    const BitmapInfoHeader& h = input_.ConnectionMediaType().video.header;
    // A compressed picture never needs more than the picture itself with
    // room for the compressor's own headers.
    properties.buffers = 2;
    properties.bufferSize = static_cast<size_t>(h.width) * h.AbsHeight() * 4 + 65536;
    return kOk;
}

Result VideoCompressorFilter::StartStreaming() {
    MediaType in = input_.ConnectionMediaType();
    const BitmapInfoHeader& h = in.video.header;
    uint32_t rate = rate_, scale = scale_;
    if (rate == 0 || scale == 0) {
        RefTime d = in.FrameDuration() > 0 ? in.FrameDuration() : kUnitsPerSecond / 25;
        rate = static_cast<uint32_t>(kUnitsPerSecond);
        scale = static_cast<uint32_t>(d);
        uint32_t g = std::gcd(rate, scale);
        rate /= g;
        scale /= g;
    }
    times_.clear();
    if (compressor_->IsStarted())
        compressor_->End();
    if (!compressor_->Begin(h.width, h.AbsHeight(), rate, scale)) {
        PlatformLog("VideoCompressorFilter: %s cannot begin: %s\n",
                    compressor_->GetInfo().name.c_str(), compressor_->Error().c_str());
        return kFail;
    }
    return kOk;
}

void VideoCompressorFilter::StopStreaming() {
    if (compressor_->IsStarted())
        compressor_->End();
    times_.clear();
}

bool VideoCompressorFilter::CopyOut(const VideoCompressor::Sample& sample, MediaSample& out) {
    if (sample.size > out.Size()) {
        PlatformLog("VideoCompressorFilter: a sample of %zu bytes does not fit %zu\n", sample.size,
                    out.Size());
        return false;
    }
    if (sample.size)
        std::memcpy(out.Pointer(), sample.data, sample.size);
    out.SetActualDataLength(sample.size);
    out.SetSyncPoint(sample.keyFrame);
    if (!times_.empty()) {
        out.SetTime(times_.front().first, times_.front().second);
        times_.pop_front();
    }
    return true;
}

Result VideoCompressorFilter::Transform(MediaSample& in, MediaSample& out) {
    MediaType type = input_.ConnectionMediaType();
    const BitmapInfoHeader& h = type.video.header;
    if (in.ActualDataLength() < h.sizeImage)
        return kFalse; // a short picture is dropped
    DecodeTarget picture;
    picture.width = h.width;
    picture.height = h.AbsHeight();
    picture.bitCount = h.bitCount;
    picture.stride = h.Stride();
    picture.bits = in.Pointer();
    RefTime start = 0, stop = 0;
    bool timed = in.GetTime(start, stop);
    times_.emplace_back(timed ? start : 0, timed ? stop : 0);
    VideoCompressor::Sample sample;
    int r = compressor_->Compress(picture, sample);
    if (r < 0) {
        PlatformLog("VideoCompressorFilter: %s\n", compressor_->Error().c_str());
        return kFail;
    }
    if (r == 0)
        return kFalse;
    return CopyOut(sample, out) ? kOk : kFail;
}

Result VideoCompressorFilter::EndOfStream(InputPin& pin) {
    // The samples the compressor kept back, after the last picture.
    for (;;) {
        SamplePtr out;
        Result r = output_.GetDeliveryBuffer(out);
        if (Failed(r))
            break;
        Result made = kFalse;
        {
            std::lock_guard lock(streamingMutex_);
            if (!streaming_ || !compressor_->IsStarted())
                break;
            VideoCompressor::Sample sample;
            int f = compressor_->Flush(sample);
            if (f < 0) {
                made = kFail;
            } else if (f > 0) {
                made = CopyOut(sample, *out) ? kOk : kFail;
            }
        }
        if (made == kFalse)
            break;
        if (Failed(made)) {
            NotifyEvent(kEcErrorAbort, made, 0);
            break;
        }
        if (output_.Deliver(*out) != Flow::kOk)
            break;
    }
    return TransformFilter::EndOfStream(pin);
}

} // namespace orvik::mf
