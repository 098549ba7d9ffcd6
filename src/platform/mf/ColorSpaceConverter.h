#pragma once

#include "platform/mf/TransformFilter.h"

struct SwsContext;

namespace orvik::mf {

// "Color Space Converter": turns decoded pictures (I420, YV12, YUY2) and
// RGB of another depth into bottom-up RGB24 or RGB32 of the same size, with
// libswscale and the conversion flags ffmpeg uses by default. The graph
// inserts it when a renderer takes RGB only.
class ColorSpaceConverter : public TransformFilter {
public:
    ColorSpaceConverter() : TransformFilter("Color Space Converter", "Input", "XForm Out") {}
    ~ColorSpaceConverter() override;

    // The picture formats it reads.
    static bool CanRead(uint32_t subtype);

protected:
    Result CheckInputType(const MediaType& in) override;
    Result CheckTransform(const MediaType& in, const MediaType& out) override;
    Result GetOutputType(int position, MediaType& out) override;
    Result DecideOutputBuffers(AllocatorProperties& properties) override;
    Result StartStreaming() override;
    void StopStreaming() override;
    Result Transform(MediaSample& in, MediaSample& out) override;

private:
    SwsContext* sws_ = nullptr;
    MediaType in_, out_;
    // Where the picture goes in the output: all of it, or the middle with
    // black bars where a picture of another shape leaves room.
    int fitX_ = 0, fitY_ = 0, fitWidth_ = 0, fitHeight_ = 0;
};

} // namespace orvik::mf
