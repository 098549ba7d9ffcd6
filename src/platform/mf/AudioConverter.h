#pragma once

#include "platform/mf/TransformFilter.h"

#include <cstdint>

struct SwrContext;

namespace orvik::mf {

// Converts PCM (8 or 16 bits, any rate, one or two channels) to the PCM the
// downstream pin takes, 44.1 kHz stereo 16-bit by default, with
// libswresample. The output is stamped from the first input time after a
// start or flush by the frames made so far, and at the end of the stream
// the resampler is drained so that N input frames give exactly
// round(N × out rate ÷ in rate) output frames.
class AudioConverter : public TransformFilter {
public:
    AudioConverter() : TransformFilter("Audio Converter", "Input", "Output") {}
    ~AudioConverter() override;

    Result EndOfStream(InputPin& pin) override;
    Result EndFlush(InputPin& pin) override;

protected:
    Result CheckInputType(const MediaType& in) override;
    Result CheckTransform(const MediaType& in, const MediaType& out) override;
    Result GetOutputType(int position, MediaType& out) override;
    Result DecideOutputBuffers(AllocatorProperties& properties) override;
    Result StartStreaming() override;
    void StopStreaming() override;
    Result Transform(MediaSample& in, MediaSample& out) override;

private:
    static bool Readable(const MediaType& type);
    void Reset();
    // Fills `out` from the resampler (input may be null: drain), keeping
    // the total to the exact expected count; answers the frames written.
    int64_t Convert(const uint8_t* input, int inFrames, MediaSample& out, bool draining);

    SwrContext* swr_ = nullptr;
    WaveFormat in_, out_;
    // Under the streaming lock:
    bool haveBase_ = false;
    RefTime base_ = 0;
    int64_t inFrames_ = 0;
    int64_t outFrames_ = 0;
};

} // namespace orvik::mf
