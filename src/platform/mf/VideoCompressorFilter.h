#pragma once

#include "platform/codec/VideoCompressor.h"
#include "platform/mf/TransformFilter.h"
#include "platform/sys/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvik::mf {

// Compresses the uncompressed pictures it receives (24- or 32-bit RGB) with
// one of the installed video compressors and hands the samples on in
// picture order, each with the times of its own picture. A compressor that
// keeps pictures back gives the rest at the end of the stream.
//
// A compressor of whole pictures each on its own (motion-JPEG, full frames)
// works on two pictures at once: a helper thread with a second compressor
// of the same kind takes every other picture while the streaming thread
// compresses the next one; the samples still go on in picture order.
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
    Result BeginFlush(InputPin& pin) override;
    Flow Receive(InputPin& pin, MediaSample& sample) override;

protected:
    Result CheckInputType(const MediaType& in) override;
    Result CheckTransform(const MediaType& in, const MediaType& out) override;
    Result GetOutputType(int position, MediaType& out) override;
    Result DecideOutputBuffers(AllocatorProperties& properties) override;
    Result StartStreaming() override;
    void StopStreaming() override;
    Result Transform(MediaSample& in, MediaSample& out) override;
    std::string FailureReason() const override;

private:
    std::string beginError_; // the compressor's refusal at the last start
    // One compressed picture kept for delivery.
    struct Made {
        std::vector<uint8_t> bytes;
        bool keyFrame = false;
        RefTime start = 0, stop = 0;
    };
    // The second compressor and its thread (the streaming lock guards the
    // pointer; the helper's own lock guards the rest). The thread is woken
    // for each picture handed over.
    struct Helper {
        std::unique_ptr<VideoCompressor> codec;
        std::mutex mutex;
        std::condition_variable changed; // a picture is done
        bool job = false, done = false, ok = true;
        std::vector<uint8_t> pixels;
        DecodeTarget picture;
        Made made;
        std::string error;
        WorkerThread thread{"VideoCompressorFilter helper"};
    };

    bool CopyOut(const VideoCompressor::Sample& sample, MediaSample& out);
    void StartHelper(int width, int height, uint32_t rate, uint32_t scale);
    void StopHelper();
    static void HelperLoop(Helper& helper, WorkerState& state);
    // Waits for the helper's picture (streaming lock held); false when it
    // failed.
    bool TakeHelpersPicture(Made& out);
    Flow DeliverMade(const Made& made);

    std::shared_ptr<Helper> helper_;
    bool helperBusy_ = false; // the helper has a picture (streaming lock)
    uint32_t dataRate_ = 0;

    std::unique_ptr<VideoCompressor> compressor_;
    uint32_t rate_ = 0, scale_ = 0;
    // Times of the pictures whose samples are still to come (streaming lock).
    std::deque<std::pair<RefTime, RefTime>> times_;
};

} // namespace orvik::mf
