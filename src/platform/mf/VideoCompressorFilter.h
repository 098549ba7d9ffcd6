#pragma once

#include "platform/codec/VideoCompressor.h"
#include "platform/mf/TransformFilter.h"

#include <deque>
#include <memory>
#include <utility>

namespace orvik::mf {

// Compresses the uncompressed pictures it receives (24- or 32-bit RGB) with
// one of the installed video compressors and hands the samples on in
// picture order, each with the times of its own picture. A compressor that
// keeps pictures back gives the rest at the end of the stream.
class VideoCompressorFilter : public TransformFilter {
public:
    explicit VideoCompressorFilter(std::unique_ptr<VideoCompressor> compressor);
    ~VideoCompressorFilter() override;

    // 0 … 100 and bytes per second (0: the quality decides); before the run.
    void SetQuality(int percent);
    void SetDataRate(uint32_t bytesPerSecond);
    // The frame rate the stream is begun with (otherwise from the frame
    // duration of the input).
    void SetFrameRate(uint32_t rate, uint32_t scale);
    const VideoCompressor& Compressor() const { return *compressor_; }

    Result EndOfStream(InputPin& pin) override;

protected:
    Result CheckInputType(const MediaType& in) override;
    Result CheckTransform(const MediaType& in, const MediaType& out) override;
    Result GetOutputType(int position, MediaType& out) override;
    Result DecideOutputBuffers(AllocatorProperties& properties) override;
    Result StartStreaming() override;
    void StopStreaming() override;
    Result Transform(MediaSample& in, MediaSample& out) override;

private:
    bool CopyOut(const VideoCompressor::Sample& sample, MediaSample& out);

    std::unique_ptr<VideoCompressor> compressor_;
    uint32_t rate_ = 0, scale_ = 0;
    // Times of the pictures whose samples are still to come (streaming lock).
    std::deque<std::pair<RefTime, RefTime>> times_;
};

} // namespace orvik::mf
