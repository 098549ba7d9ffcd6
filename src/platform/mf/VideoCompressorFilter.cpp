/*
 * Compresses bottom-up RGB video frames with a VideoCompressor, on top of the one-in, one-out
 * transform base. When the compressor holds no frames back and its output is uncompressed or MJPG,
 * a second compressor runs on a helper thread. Frames then alternate: one is handed to the helper,
 * the next is compressed in Receive, and both go out in order. Otherwise the base Receive calls
 * Transform, which queues each frame's times in times_ and gives them to compressed samples in
 * order as they come out. EndOfStream takes the helper's last picture, then drains frames the
 * compressor kept back. The streaming lock guards helper_, helperBusy_, times_ and use of the main
 * compressor.
 */
#include "platform/mf/VideoCompressorFilter.h"

#include "platform/mf/EventCode.h"
#include "platform/sys/PlatformLog.h"

#include <cstring>
#include <numeric>

namespace orvik::mf {

VideoCompressorFilter::VideoCompressorFilter(std::unique_ptr<VideoCompressor> compressor)
    : TransformFilter("Video Compressor"), compressor_(std::move(compressor)) {}

VideoCompressorFilter::~VideoCompressorFilter() {
    // The helper is stopped before the main compressor's session is ended.
    StopHelper();
    if (compressor_ && compressor_->IsStarted())
        compressor_->End();
}

void VideoCompressorFilter::SetQuality(int percent) {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // The percentage is clamped to 0 to 100, then scaled with integer arithmetic; for example, if
    // kMaxQuality were 10,000, 75 would become 7,500.
    compressor_->SetQuality(percent * (VideoCompressor::kMaxQuality / 100));
}

void VideoCompressorFilter::SetDataRate(uint32_t bytesPerSecond) {
    dataRate_ = bytesPerSecond;
    compressor_->SetDataRate(bytesPerSecond);
}

void VideoCompressorFilter::SetFrameRate(uint32_t rate, uint32_t scale) {
    // A zero in either value leaves StartStreaming to derive the rate from the input's frame
    // duration.
    rate_ = rate;
    scale_ = scale;
}

Result VideoCompressorFilter::CheckInputType(const MediaType& in) {
    if (!in.IsVideo() || in.formatType != FormatType::kVideoInfo || !in.IsRgb())
        return kTypeNotAccepted;
    const BitmapInfoHeader& h = in.video.header;
    // A positive height means bottom-up rows; zero and negative (top-down) heights are rejected.
    if (h.height <= 0) // bottom-up rows only
        return kTypeNotAccepted;
    return compressor_->CanCompress(h.width, h.height) ? kOk : kTypeNotAccepted;
}

Result VideoCompressorFilter::CheckTransform(const MediaType& in, const MediaType& out) {
    MediaType expected;
    // Out must match the subtype and size of the single type this filter would offer for the
    // connected input.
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
    // A compression code of 0 means uncompressed output, which is named as RGB24.
    uint32_t subtype = header.compression != 0 ? header.compression : MediaType::kRgb24;
    out =
        MediaType::Video(subtype, header.width, header.height, header.bitCount, in.FrameDuration());
    out.video.header = header;
    // Uncompressed output has fixed-size samples of sizeImage bytes; compressed output has
    // variable-size samples (sample size 0) and is marked temporally compressed.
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
    // At 4 bytes a pixel, a 640 by 480 picture gives 1,228,800 + 65,536 = 1,294,336 bytes.
    properties.bufferSize = static_cast<size_t>(h.width) * h.AbsHeight() * 4 + 65536;
    return kOk;
}

std::string VideoCompressorFilter::FailureReason() const {
    return beginError_;
}

Result VideoCompressorFilter::StartStreaming() {
    MediaType in = input_.ConnectionMediaType();
    const BitmapInfoHeader& h = in.video.header;
    uint32_t rate = rate_, scale = scale_;
    if (rate == 0 || scale == 0) {
        // With no rate set, the rate is units per second over the frame duration, reduced by their
        // common divisor; with 10,000,000 units a second and a duration of 400,000, the result is
        // 25 and 1. A missing duration falls back to 25 frames a second.
        RefTime d = in.FrameDuration() > 0 ? in.FrameDuration() : kUnitsPerSecond / 25;
        rate = static_cast<uint32_t>(kUnitsPerSecond);
        scale = static_cast<uint32_t>(d);
        uint32_t g = std::gcd(rate, scale);
        rate /= g;
        scale /= g;
    }
    times_.clear();
    // A session left open from an earlier run is ended before Begin.
    if (compressor_->IsStarted())
        compressor_->End();
    beginError_.clear();
    if (!compressor_->Begin(h.width, h.AbsHeight(), rate, scale)) {
        // The error text is kept for FailureReason, and the failure makes Pause fail.
        beginError_ = compressor_->Error();
        PlatformLog("VideoCompressorFilter: %s cannot begin: %s\n",
                    compressor_->GetInfo().name.c_str(), beginError_.c_str());
        return kFail;
    }
    // The helper is started only after the main compressor has begun, because it copies that
    // compressor's quality and depends on its output code and delay.
    StartHelper(h.width, h.AbsHeight(), rate, scale);
    return kOk;
}

void VideoCompressorFilter::StartHelper(int width, int height, uint32_t rate, uint32_t scale) {
    // Any earlier helper is stopped first, so there is never more than one.
    StopHelper();
    // Only pictures compressed each on its own may be shared out.
    const uint32_t code = compressor_->Output().compression;
    // A compressor with a delay is never split across two instances.
    if (compressor_->Delay() != 0 || (code != 0 && code != MakeFourCC("MJPG")))
        return;
    const VideoCompressor::Info& info = compressor_->GetInfo();
    auto helper = std::make_shared<Helper>();
    // Any failure here leaves helper_ empty, and Receive then uses the plain Transform path.
    helper->codec = VideoCompressor::Open(info.fccType, info.fccHandler);
    if (!helper->codec)
        return;
    helper->codec->SetQuality(compressor_->Quality());
    helper->codec->SetDataRate(dataRate_);
    if (!helper->codec->Begin(width, height, rate, scale) || helper->codec->Delay() != 0)
        return;
    Helper& h = *helper;
    // The thread holds the helper: one let go after a time-out keeps its
    // compressor and picture.
    h.thread.Start([&h](WorkerState& state) { HelperLoop(h, state); }, helper);
    helper_ = std::move(helper);
}

void VideoCompressorFilter::StopHelper() {
    if (!helper_)
        return;
    // A picture is compressed within its time: a helper still busy with
    // one after the time-out is logged and left with what it holds.
    if (helper_->thread.Stop() && helper_->codec->IsStarted())
        helper_->codec->End();
    helper_.reset();
    // Cleared so that a later helper starts with no picture counted as handed over.
    helperBusy_ = false;
}

void VideoCompressorFilter::HelperLoop(Helper& h, WorkerState& state) {
    std::unique_lock lock(h.mutex, std::defer_lock);
    // Woken for each picture handed over; false once a stop is asked.
    while (state.WaitForWake()) {
        lock.lock();
        // A wake with no job, such as one sent for a stop, is skipped.
        if (!h.job) {
            lock.unlock();
            continue;
        }
        // The picture is the helper's alone while it works on it.
        lock.unlock();
        VideoCompressor::Sample sample;
        // The compressing runs without the helper's lock; the receiver waits on done, not on the
        // lock.
        int r = h.codec->Compress(h.picture, sample);
        bool ok = r > 0;
        std::string error = ok ? std::string() : h.codec->Error();
        if (ok) {
            // The result goes into made, which already holds the times Receive set for this
            // picture.
            h.made.bytes.assign(sample.data, sample.data + sample.size);
            h.made.keyFrame = sample.keyFrame;
        }
        lock.lock();
        h.ok = ok;
        h.error = error;
        h.job = false;
        // Setting done and notifying releases TakeHelpersPicture.
        h.done = true;
        lock.unlock();
        h.changed.notify_all();
    }
}

bool VideoCompressorFilter::TakeHelpersPicture(Made& out) {
    Helper& h = *helper_;
    std::unique_lock lock(h.mutex);
    // Waits until the helper has finished; callers check helperBusy_ first, so a job is always in
    // progress here.
    h.changed.wait(lock, [&] { return h.done; });
    h.done = false;
    // The helper is free again whether its compression succeeded or failed.
    helperBusy_ = false;
    if (!h.ok) {
        PlatformLog("VideoCompressorFilter: %s\n", h.error.c_str());
        return false;
    }
    out = std::move(h.made);
    // made is reset after the move, so no bytes or times carry over to the next picture.
    h.made = Made();
    return true;
}

Flow VideoCompressorFilter::DeliverMade(const Made& made) {
    SamplePtr out;
    Result r = output_.GetDeliveryBuffer(out);
    if (r == kFlushing || r == kNotCommitted)
        return Flow::kFlushing;
    if (Failed(r))
        return Flow::kError;
    // A compressed picture larger than the output buffer ends the stream with an error event.
    if (made.bytes.size() > out->Size()) {
        PlatformLog("VideoCompressorFilter: a sample of %zu bytes does not fit %zu\n",
                    made.bytes.size(), out->Size());
        NotifyEvent(kEcErrorAbort, kFail, 0);
        return Flow::kError;
    }
    if (!made.bytes.empty())
        std::memcpy(out->Pointer(), made.bytes.data(), made.bytes.size());
    out->SetActualDataLength(made.bytes.size());
    out->SetSyncPoint(made.keyFrame);
    out->SetTime(made.start, made.stop);
    return output_.Deliver(*out);
}

Flow VideoCompressorFilter::Receive(InputPin& pin, MediaSample& in) {
    Made theirs, mine;
    {
        std::unique_lock lock(streamingMutex_);
        if (!streaming_)
            return Flow::kFlushing;
        if (!helper_) {
            lock.unlock();
            // Without a helper the lock is released first, because the base Receive takes it
            // again.
            return TransformFilter::Receive(pin, in);
        }
        const BitmapInfoHeader& h = input_.ConnectionMediaType().video.header;
        if (in.ActualDataLength() < h.sizeImage)
            return Flow::kOk; // a short picture is dropped
        DecodeTarget picture;
        picture.width = h.width;
        picture.height = h.AbsHeight();
        picture.bitCount = h.bitCount;
        picture.stride = h.Stride();
        RefTime start = 0, stop = 0;
        // An untimed picture carries zero times.
        if (!in.GetTime(start, stop))
            start = stop = 0;
        if (!helperBusy_) {
            // The helper takes this picture; the next one is compressed here.
            Helper& helper = *helper_;
            std::lock_guard helperLock(helper.mutex);
            // The pixels are copied, so the helper never reads the input buffer after Receive
            // returns it.
            helper.pixels.assign(in.Pointer(), in.Pointer() + h.sizeImage);
            helper.picture = picture;
            helper.picture.bits = helper.pixels.data();
            helper.made.start = start;
            helper.made.stop = stop;
            helper.job = true;
            helperBusy_ = true;
            helper.thread.Wake();
            // Nothing is delivered yet; this picture goes out together with the next one.
            return Flow::kOk;
        }
        // For frames 1 and 2: frame 1 went to the helper, frame 2 is compressed here, and then 1
        // and 2 are delivered in that order.
        picture.bits = in.Pointer();
        VideoCompressor::Sample sample;
        const int r = compressor_->Compress(picture, sample);
        const bool helped = TakeHelpersPicture(theirs);
        // Any non-positive result here, or a failed helper picture, ends the stream; the lock is
        // released before the event is raised.
        if (r <= 0 || !helped) {
            if (r <= 0)
                PlatformLog("VideoCompressorFilter: %s\n", compressor_->Error().c_str());
            lock.unlock();
            NotifyEvent(kEcErrorAbort, kFail, 0);
            return Flow::kError;
        }
        mine.bytes.assign(sample.data, sample.data + sample.size);
        mine.keyFrame = sample.keyFrame;
        mine.start = start;
        mine.stop = stop;
    }
    // Both deliveries happen outside the lock, and this filter's own picture is delivered only if
    // the helper's picture was accepted.
    Flow f = DeliverMade(theirs);
    return f == Flow::kOk ? DeliverMade(mine) : f;
}

Result VideoCompressorFilter::BeginFlush(InputPin& pin) {
    {
        // A picture the helper has is dropped with the rest.
        std::lock_guard lock(streamingMutex_);
        Made dropped;
        if (helper_ && helperBusy_)
            TakeHelpersPicture(dropped);
    }
    return TransformFilter::BeginFlush(pin);
}

void VideoCompressorFilter::StopStreaming() {
    StopHelper();
    // The session is ended on every stop; StartStreaming begins a new one.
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
        // Times are taken from the front of the queue, one per output sample. With a delay of one,
        // frame 1 queues t1 and gives no output, then frame 2 queues t2 and its output gets t1.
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
    // An untimed frame still queues zero times, so the queue stays in step with the frames.
    times_.emplace_back(timed ? start : 0, timed ? stop : 0);
    VideoCompressor::Sample sample;
    int r = compressor_->Compress(picture, sample);
    // A negative result is an error; zero means the compressor kept the frame back, so nothing is
    // delivered for now.
    if (r < 0) {
        PlatformLog("VideoCompressorFilter: %s\n", compressor_->Error().c_str());
        return kFail;
    }
    if (r == 0)
        return kFalse;
    return CopyOut(sample, out) ? kOk : kFail;
}

Result VideoCompressorFilter::EndOfStream(InputPin& pin) {
    // The helper's last picture, then the samples the compressor kept back.
    Made last;
    bool haveLast = false;
    {
        std::lock_guard lock(streamingMutex_);
        if (helper_ && helperBusy_) {
            haveLast = TakeHelpersPicture(last);
            // A failed helper picture raises an error event, but end of stream is still passed on.
            if (!haveLast)
                NotifyEvent(kEcErrorAbort, kFail, 0);
        }
    }
    // If the helper's picture is refused downstream, draining is skipped and only the end of
    // stream follows.
    if (haveLast && DeliverMade(last) != Flow::kOk)
        return TransformFilter::EndOfStream(pin);
    for (;;) {
        SamplePtr out;
        // The buffer is got outside the lock, as in Receive; a failure such as flushing or stopped
        // ends the draining.
        Result r = output_.GetDeliveryBuffer(out);
        if (Failed(r))
            break;
        Result made = kFalse;
        {
            std::lock_guard lock(streamingMutex_);
            // A stop, or a session ended while waiting for the buffer, ends the draining.
            if (!streaming_ || !compressor_->IsStarted())
                break;
            VideoCompressor::Sample sample;
            // Each positive result gives one kept-back sample, and zero means none are left, which
            // ends the loop.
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
    // End of stream always goes downstream, whichever way the draining ended.
    return TransformFilter::EndOfStream(pin);
}

} // namespace orvik::mf
