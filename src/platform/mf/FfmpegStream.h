#pragma once

#include "platform/mf/MediaSeeking.h"
#include "platform/mf/SourceStream.h"

#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

namespace orvik::mf {

// One stream of a file read by the stock source: a reader of its own
// (libavformat, with every other stream discarded), a decoder (libavcodec)
// and the positions [start, stop) it plays. Pictures come out as I420 in
// the decoder's own values when it decodes to 4:2:0 (else converted), sound
// as 16-bit PCM of the file's rate (more than two channels are mixed down
// to two).
//
// Positioning: the reader goes to the key frame at or before the start,
// decodes up to it and drops what lies before; nothing at or after the
// stop is delivered; then the stream ends. Sample times are stream times:
// the first picture at the start is stamped 0, sound continues from 0 by
// its frame count.
//
// The reader, decoder and converters are used by the stream's thread only
// (FillBuffer, OnThreadStart), or by the application thread while that
// thread is stopped; the positions are guarded by their own lock.
class FfmpegStream : public SourceStream, public MediaSeeking {
public:
    // Opens `path` again for `streamIndex`; Ready() tells whether it did.
    FfmpegStream(BaseFilter& filter, std::string name, const std::string& path, int streamIndex,
                 const MediaType& type, RefTime duration);
    ~FfmpegStream() override;

    bool Ready() const { return format_ && decoder_; }
    const MediaType& Type() const { return type_; }

    void* QueryInterface(const InterfaceId& id) override;

    Result GetCapabilities(uint32_t* capabilities) override;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override;
    Result GetCurrentPosition(RefTime* current) override;
    Result GetStopPosition(RefTime* stop) override;
    Result GetDuration(RefTime* duration) override;
    Result SetRate(double rate) override;
    Result GetRate(double* rate) override;

    // The type a stream of the file gives (video: I420; sound: 16-bit PCM).
    static bool TypeOf(AVFormatContext* format, int streamIndex, MediaType& type);

protected:
    Result OnThreadStart() override;
    Result FillBuffer(MediaSample& sample) override;

private:
    // Decodes the next frame into frame_; kFalse at the end of the file.
    Result NextFrame();
    Result FillVideo(MediaSample& sample);
    Result FillAudio(MediaSample& sample);
    RefTime FrameTime() const;

    MediaType type_;
    RefTime duration_;
    int index_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    // The last picture that began before the run's start (it is still on
    // screen there), and a picture decoded but not yet delivered, with
    // their file times.
    AVFrame* held_ = nullptr;
    AVFrame* next_ = nullptr;
    RefTime heldTime_ = 0, nextTime_ = 0;
    bool hasHeld_ = false, hasNext_ = false;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    RefTime fileStart_ = 0;

    std::mutex positionMutex_;
    RefTime start_ = 0;
    RefTime stop_ = 0;
    bool stopSet_ = false;
    double rate_ = 1.0;

    // The stream thread's own state for the present run.
    RefTime runStart_ = 0;
    RefTime runStop_ = 0;
    bool fileEnded_ = false;
    bool streamEnded_ = false;
    int64_t soundFrames_ = 0; // frames delivered since the start
    // Pictures without presentation times: the decoding time of the first
    // packet read since the start, and the pictures decoded since.
    int64_t countFrom_ = 0;
    int64_t framesCounted_ = 0;
    RefTime nextSoundTime_ = 0;    // file time of the next decoded sound
    std::vector<uint8_t> pending_; // sound converted, not yet delivered
    int rotation_ = 0;             // the clockwise turn that makes pictures upright
    std::vector<uint8_t> turned_;  // a picture before its turn
};

} // namespace orvik::mf
