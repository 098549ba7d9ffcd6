#pragma once

#include "base/RefPtr.h"
#include "platform/mf/SourceStream.h"

#include <string>

namespace orvik {

class MediaFile;
class VideoSource;

// The stream of a VideoSource. Its state (position, open reader, frame
// duration, skip flag) is used by its thread under the source's lock, and
// by a quality message under the same lock.
class VideoStream : public mf::SourceStream {
public:
    VideoStream(VideoSource& source, int number);
    ~VideoStream() override;

    // Under the source's lock: lateness `late` (already scaled by the rate).
    void Late(mf::RefTime late);

protected:
    mf::Result OnThreadStart() override;
    mf::Result FillBuffer(mf::MediaSample& sample) override;

private:
    VideoSource& source_;
    mf::RefTime position_ = 0;
    RefPtr<MediaFile> reader_;
    std::string readerName_;
    mf::RefTime frameDuration_ = 0; // 0 while no file with a frame rate is open
    int64_t rate_ = 0;              // frames per second of the open file: rate_ / scale_, exactly
    int64_t scale_ = 1;
    // The file's frame at `offset` into it, and the start of frame `index`,
    // by the engine's one rule (FrameTime); the frame time stands in for a
    // file without a rate.
    int64_t FrameAt(mf::RefTime offset, mf::RefTime frameTime) const;
    mf::RefTime FrameStart(int64_t index, mf::RefTime frameTime) const;
    bool skip_ = false;
};

} // namespace orvik
