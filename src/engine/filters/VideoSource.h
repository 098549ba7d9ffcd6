#pragma once

#include "engine/filters/ClipSource.h"
#include "engine/filters/IVideoSource.h"

namespace orvik {

class VideoStream;

// The own video source: plays the clips of one track and roll whose files
// share one format key (motion-JPEG AVI files of one frame size), decoding
// each frame straight into the output sample in the engine's picture
// format. One stream, "VideoStream%d".
class VideoSource : public mf::Answering<ClipSource, IVideoSource> {
public:
    VideoSource();
    ~VideoSource() override;

    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;
    // Lateness from downstream (the downstream streaming thread).
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

    mf::Result SetClipList(ClipList* feed) override;
    using ClipSource::SetMediaType; // the framework's, per pin
    mf::Result SetMediaType(const mf::MediaType& type) override;
    mf::Result SetPlayHint(int hint) override;
    mf::Result SetOutputMode(int mode) override;
    mf::Result SetPlainChroma(bool plain) override;

private:
    friend class VideoStream;
    int playHint_ = 2;         // under lock_
    int outputMode_ = 0;       // under lock_
    bool plainChroma_ = false; // under lock_
    VideoStream* stream_;
};

} // namespace orvik
