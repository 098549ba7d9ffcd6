#pragma once

#include "platform/mf/RendererFilter.h"

#include <mutex>
#include <vector>

namespace orvik::mf {

// The graph's picture renderer when there is no screen (and the one Render
// uses by default): it takes uncompressed RGB (24 or 32 bits) and, when
// asked, records every frame it is given with its times, so that a test or
// a headless run can see what the graph would show.
class NullVideoRenderer : public RendererFilter {
public:
    struct Frame {
        RefTime start = 0;
        RefTime stop = 0;
        bool hasTime = false;
        std::vector<uint8_t> bytes;
    };

    NullVideoRenderer() : RendererFilter("Video Renderer", "Input") {}

    void SetRecording(bool on);
    std::vector<Frame> Frames() const;
    size_t FrameCount() const;
    MediaType Type() const { return input_.ConnectionMediaType(); }

protected:
    Result CheckInputType(const MediaType& type) override;
    Result DoRenderSample(MediaSample& sample) override;

private:
    mutable std::mutex mutex_;
    bool recording_ = false;
    size_t count_ = 0;
    std::vector<Frame> frames_;
};

} // namespace orvik::mf
