/*
 * Decodes one stream of a file on the stream's thread. OnThreadStart copies the requested
 * positions into the run's start and stop, seeks the stream's own reader to a key frame at or
 * before the start, and clears all per-run state. After that, FillBuffer is called repeatedly and
 * hands off to FillVideo or FillAudio. Both pull frames through NextFrame, which feeds this
 * stream's packets to the decoder until a frame comes out; FrameTime turns each frame's stamp into
 * file time measured from the file's start. Pictures before the start are dropped or held, sound
 * is cut at the start and the stop, and sample times count from the run's start.
 */
#include "platform/mf/FfmpegStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/codec/Combing.h"
#include "platform/codec/StockReader.h"
#include "platform/sys/PlatformLog.h"

#include <algorithm>
#include <cstring>

namespace orvik::mf {

namespace {

// RefTime units as a libav rational, so av_rescale_q converts between stream time bases and
// RefTime.
constexpr AVRational kRefTimeBase{1, static_cast<int>(kUnitsPerSecond)};
// Two times closer than this are one instant (10 us: far above a truncated
// time's error, far below half a frame), as the engine's frame rule takes
// them.
constexpr RefTime kSameInstant = 100;

// Sound with more channels is delivered as two; the resampler set up in FillAudio mixes it down.
int OutputChannels(int channels) {
    return std::min(channels, 2);
}

} // namespace

bool FfmpegStream::TypeOf(AVFormatContext* format, int streamIndex, MediaType& type) {
    AVStream* s = format->streams[streamIndex];
    AVCodecParameters* p = s->codecpar;
    // A stream with no decoder in this libavcodec build yields no type, so no pin is made for it.
    if (!avcodec_find_decoder(p->codec_id))
        return false;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (p->width <= 0 || p->height <= 0 || p->width > BitmapInfoHeader::kMaxDimension ||
            p->height > BitmapInfoHeader::kMaxDimension)
            return false;
        // The average rate comes first and the base rate is the fallback; the frame length is
        // kUnitsPerSecond * den / num, so 30000/1001 gives kUnitsPerSecond * 1001 / 30000. With
        // neither rate known, a fixed default length is used.
        AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        RefTime frame = rate.num > 0 ? av_rescale(kUnitsPerSecond, rate.den, rate.num) : 400000;
        // Upright with square pixels, as a player shows them.
        const StockPictureShape shape = ShapeOf(format, s);
        // Sized by the upright shape rather than the coded width and height; FillVideo turns each
        // picture to fit it.
        type = MediaType::Video(MediaType::kI420, shape.width, shape.height, 12, frame);
        return true;
    }
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        int channels = p->ch_layout.nb_channels;
        if (p->sample_rate <= 0 || channels <= 0)
            return false;
        // Always 16-bit PCM at the file's own rate, whatever sample format the decoder produces;
        // the resampler in FillAudio converts.
        type = MediaType::Audio(WaveFormat::MakePcm(static_cast<uint32_t>(p->sample_rate),
                                                    static_cast<uint16_t>(OutputChannels(channels)),
                                                    16));
        return true;
    }
    return false;
}

FfmpegStream::FfmpegStream(BaseFilter& filter, std::string name, const std::string& path,
                           int streamIndex, const MediaType& type, RefTime duration)
    : SourceStream(filter, std::move(name)), type_(type), duration_(duration), index_(streamIndex),
      stop_(duration) {
    // The stream has its own reader, so its thread seeks and reads without sharing a context with
    // the probe or the other pin. On failure, format_ stays null and Ready() is false.
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
        format_ = nullptr;
        return;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0 ||
        streamIndex >= static_cast<int>(format_->nb_streams)) {
        avformat_close_input(&format_);
        return;
    }
    // Lets the demuxer skip other streams' packets; NextFrame still checks each packet's index.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard =
            static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // The file's first timestamp, subtracted from every frame time so the file's times begin at 0.
    if (format_->start_time != AV_NOPTS_VALUE)
        fileStart_ = av_rescale_q(format_->start_time, AV_TIME_BASE_Q, kRefTimeBase);
    AVStream* s = format_->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_ || avcodec_parameters_to_context(decoder_, s->codecpar) < 0) {
        // Leaves decoder_ null, so Ready() is false.
        avcodec_free_context(&decoder_);
        return;
    }
    // One decoding thread: the stream's own.
    decoder_->thread_count = 1;
    decoder_->pkt_timebase = s->time_base;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) {
        avcodec_free_context(&decoder_);
        return;
    }
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    held_ = av_frame_alloc();
    next_ = av_frame_alloc();
    rotation_ = ShapeOf(format_, s).rotation;
}

FfmpegStream::~FfmpegStream() {
    // The thread that uses the decoder and contexts freed below is stopped first.
    StopThread();
    sws_freeContext(sws_);
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_frame_free(&held_);
    av_frame_free(&next_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
}

void* FfmpegStream::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(this);
    return SourceStream::QueryInterface(id);
}

Result FfmpegStream::GetCapabilities(uint32_t* capabilities) {
    *capabilities = kAllCapabilities & ~kCanPlayBackwards;
    return kOk;
}

Result FfmpegStream::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                  uint32_t stopFlags) {
    // The positions are worked on in copies; the lambda below stores start and stop together under
    // the lock, so a reader never sees one without the other.
    RefTime newStart, newStop;
    {
        std::lock_guard lock(positionMutex_);
        newStart = start_;
        newStop = stop_;
    }
    bool changed = current && ApplyPositioning(*current, currentFlags, newStart, newStart);
    if (stop)
        changed = ApplyPositioning(*stop, stopFlags, newStart, newStop) || changed;
    // When neither position changes, nothing is stored and Reposition is not called.
    if (!changed)
        return kOk;
    // The start is clamped into [0, duration], and a stop before the start is raised to it. For
    // example, start 5 s and stop 3 s give the empty run [5 s, 5 s).
    newStart = std::clamp<RefTime>(newStart, 0, duration_);
    newStop = std::max<RefTime>(newStop, newStart);
    // Only a stop with real positioning flags marks the stop as set; otherwise OnThreadStart plays
    // to the end of the file.
    bool stopGiven = stop && (stopFlags & kPositioningMask) != kNoPositioning;
    if (current && (currentFlags & kReturnTime))
        *current = newStart;
    if (stop && (stopFlags & kReturnTime))
        *stop = newStop;
    return Reposition([&] {
        std::lock_guard lock(positionMutex_);
        start_ = newStart;
        stop_ = newStop;
        if (stopGiven)
            stopSet_ = true;
    });
}

Result FfmpegStream::GetCurrentPosition(RefTime* current) {
    std::lock_guard lock(positionMutex_);
    *current = start_;
    return kOk;
}

Result FfmpegStream::GetStopPosition(RefTime* stop) {
    std::lock_guard lock(positionMutex_);
    *stop = stop_;
    return kOk;
}

Result FfmpegStream::GetDuration(RefTime* duration) {
    *duration = duration_;
    return kOk;
}

// Stored and passed on with the next segment; it changes neither decoding nor stamping here.
Result FfmpegStream::SetRate(double rate) {
    if (rate <= 0)
        return kInvalidArg;
    std::lock_guard lock(positionMutex_);
    rate_ = rate;
    return kOk;
}

Result FfmpegStream::GetRate(double* rate) {
    std::lock_guard lock(positionMutex_);
    *rate = rate_;
    return kOk;
}

Result FfmpegStream::OnThreadStart() {
    // A stream that failed to open refuses to run.
    if (!Ready())
        return kUnsupportedStream;
    double rate;
    {
        std::lock_guard lock(positionMutex_);
        runStart_ = start_;
        // Without a stop of its own the stream plays to the end of the file
        // (a duration from a header may be an estimate).
        runStop_ = stopSet_ ? stop_ : kMaxRefTime;
        rate = rate_;
    }
    AVStream* s = format_->streams[index_];
    // Run times are measured from the file's start, but the seek needs file time, so fileStart_ is
    // added back.
    RefTime seekTo = runStart_ + fileStart_;
    // A stream with reordered pictures is stamped by decoding time in
    // containers that keep no presentation time (AVI), which lags: reading
    // from a key frame a little earlier (as ffmpeg's own seek does) makes
    // sure every picture from the start on can be decoded.
    if (s->codecpar->video_delay > 0 && !(format_->iformat->flags & AVFMT_SEEK_TO_PTS))
        seekTo -= 3 * kUnitsPerSecond / 23;
    // Clamped at 0; AVSEEK_FLAG_BACKWARD lands on the key frame at or before the target. If that
    // seek fails, reading starts again from the stream's first frame.
    int64_t target = av_rescale_q(std::max<RefTime>(0, seekTo), kRefTimeBase, s->time_base);
    if (av_seek_frame(format_, index_, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format_, index_, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    // Drops frames the decoder buffered before the seek.
    avcodec_flush_buffers(decoder_);
    // All per-run state starts empty, so nothing decoded or counted in a previous run leaks into
    // this run's times.
    fileEnded_ = false;
    streamEnded_ = false;
    soundFrames_ = 0;
    nextSoundTime_ = 0;
    countFrom_ = AV_NOPTS_VALUE;
    framesCounted_ = 0;
    pending_.clear();
    if (held_)
        av_frame_unref(held_);
    if (next_)
        av_frame_unref(next_);
    hasHeld_ = hasNext_ = false;
    // Downstream gets the run's start, stop and rate before the first sample, whose time is 0.
    DeliverNewSegment(runStart_, runStop_, rate);
    return kOk;
}

Result FfmpegStream::NextFrame() {
    for (;;) {
        // Receive first: one packet may yield several frames, or none until more packets arrive
        // (EAGAIN).
        int r = avcodec_receive_frame(decoder_, frame_);
        if (r == 0) {
            MendCombing(*frame_);
            ++framesCounted_;
            return kOk;
        }
        // EOF comes only after the null packet sent below has drained the decoder.
        if (r == AVERROR_EOF)
            return kFalse;
        if (r != AVERROR(EAGAIN))
            return kFail;
        // Once the file has ended, EAGAIN cannot be answered with more packets, so it counts as
        // the end too.
        if (fileEnded_)
            return kFalse;
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            // End of file or a read error sends the null packet that drains the decoder; the loop
            // then collects the frames still inside it.
            fileEnded_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (packet_->stream_index == index_) {
            // Taken from the first packet of the run that lacks a presentation time; FrameTime
            // counts pictures from there.
            if (countFrom_ == AV_NOPTS_VALUE && packet_->pts == AV_NOPTS_VALUE)
                countFrom_ = packet_->dts;
            r = avcodec_send_packet(decoder_, packet_);
            // A packet the decoder rejects is logged and skipped, and reading goes on.
            if (r < 0 && r != AVERROR(EAGAIN))
                PlatformLog("FfmpegStream: a packet did not decode (%d)\n", r);
        }
        av_packet_unref(packet_);
    }
}

RefTime FfmpegStream::FrameTime() const {
    AVStream* s = format_->streams[index_];
    // Example: time base 1/25, rate 25/1, countFrom_ 10, third picture (framesCounted_ 3): 10/25 s
    // plus 2/25 s gives 12/25 s, less fileStart_.
    if (type_.IsVideo() && frame_->pts == AV_NOPTS_VALUE && countFrom_ != AV_NOPTS_VALUE &&
        s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0) {
        // A container that keeps no presentation times (AVI) stamps frames
        // by decoding time, which lags reordered pictures by the decoder's
        // delay: the pictures come out in their order from the key frame
        // read first, one frame time apart.
        const RefTime from = av_rescale_q(countFrom_, s->time_base, kRefTimeBase);
        const RefTime each =
            av_rescale_q(framesCounted_ - 1, av_inv_q(s->avg_frame_rate), kRefTimeBase);
        return from + each - fileStart_;
    }
    // best_effort_timestamp is preferred, then pts. A frame with neither gets AV_NOPTS_VALUE,
    // which FillVideo drops and FillAudio replaces with the end of the previous sound.
    int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = frame_->pts;
    if (pts == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return av_rescale_q(pts, format_->streams[index_]->time_base, kRefTimeBase) - fileStart_;
}

Result FfmpegStream::FillBuffer(MediaSample& sample) {
    // Sound decoded before the end still goes out.
    if (streamEnded_ && (type_.IsVideo() || pending_.empty()))
        return kFalse;
    return type_.IsVideo() ? FillVideo(sample) : FillAudio(sample);
}

Result FfmpegStream::FillVideo(MediaSample& sample) {
    const BitmapInfoHeader& h = type_.video.header;
    for (;;) {
        RefTime t = AV_NOPTS_VALUE;
        // A picture set aside by the previous call is delivered before anything new is decoded.
        if (hasNext_) {
            av_frame_move_ref(frame_, next_);
            t = nextTime_;
            hasNext_ = false;
        } else {
            Result r = NextFrame();
            // Any end or decode error ends the stream; later calls return kFalse at once.
            if (r != kOk) {
                streamEnded_ = true;
                return r == kFalse ? kFalse : r;
            }
            t = FrameTime();
        }
        // Pictures with no time cannot be placed and are skipped.
        if (t == AV_NOPTS_VALUE) {
            av_frame_unref(frame_);
            continue;
        }
        // A picture that began before the run's start is still on screen
        // there (an in point inside it, at another rate than the movie's):
        // held until the next one shows whether it is the one at the start.
        if (t <= runStart_ - kSameInstant) {
            // Only the latest picture before the start is kept; each newer one replaces it.
            av_frame_unref(held_);
            av_frame_move_ref(held_, frame_);
            heldTime_ = t;
            hasHeld_ = true;
            continue;
        }
        RefTime shownUntil = AV_NOPTS_VALUE;
        // Example: run start 1.00 s, held picture 0.96 s, this one 1.04 s. The held picture is
        // sent with sample time 0 to 0.04 s, and the 1.04 s picture waits in next_ for the
        // following call.
        if (hasHeld_ && runStart_ <= t - kSameInstant && t < runStop_) {
            av_frame_move_ref(next_, frame_);
            nextTime_ = t;
            hasNext_ = true;
            av_frame_move_ref(frame_, held_);
            shownUntil = t;
            t = runStart_;
        } else if (t < runStart_) {
            t = runStart_; // the start's own picture, its time truncated
        }
        // Once a picture at or after the start is sent, the held one is no longer needed.
        if (hasHeld_) {
            av_frame_unref(held_);
            hasHeld_ = false;
        }
        // The first picture at or after the run's stop ends the stream and is not delivered.
        if (t >= runStop_) {
            av_frame_unref(frame_);
            streamEnded_ = true;
            return kFalse;
        }
        // Sample layout: the full Y plane, then the U and V planes at half width and height
        // rounded up. For example, 641x481 gives 641*481 Y bytes and two 321x241 chroma planes.
        int w = h.width, rows = h.height, cw = (w + 1) / 2, ch = (rows + 1) / 2;
        uint8_t* y = sample.Pointer();
        uint8_t* u = y + static_cast<size_t>(w) * rows;
        uint8_t* v = u + static_cast<size_t>(cw) * ch;
        // A plane copy is possible only when the decoder already gives 4:2:0 planes of the
        // sample's size and no turn is needed; anything else goes through swscale.
        bool planar420 =
            (frame_->format == AV_PIX_FMT_YUV420P || frame_->format == AV_PIX_FMT_YUVJ420P) &&
            frame_->width == w && frame_->height == rows && rotation_ == 0;
        // The decoded picture as I420 of width x height into the planes.
        auto scale = [&](uint8_t* py, uint8_t* pu, uint8_t* pv, int width, int height,
                         int chromaWidth) {
            // The cached context is reused while the source size, format and target stay the same.
            sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height,
                                        static_cast<AVPixelFormat>(frame_->format), width, height,
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
            // The caller then returns kUnsupportedStream.
            if (!sws_) {
                av_frame_unref(frame_);
                return false;
            }
            uint8_t* planes[4] = {py, pu, pv, nullptr};
            int strides[4] = {width, chromaWidth, chromaWidth, 0};
            sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
            return true;
        };
        if (rotation_ != 0) {
            // Made the size before the turn, then turned plane by plane.
            const bool quarter = rotation_ == 90 || rotation_ == 270;
            // For a quarter turn, the unturned picture has width and height swapped; a 1080x1920
            // upright sample is scaled to 1920x1080 first.
            const int bw = quarter ? rows : w, bh = quarter ? w : rows;
            const int bcw = (bw + 1) / 2, bch = (bh + 1) / 2;
            // Reused across calls, so its memory stays allocated between pictures.
            turned_.resize(static_cast<size_t>(bw) * bh + 2 * static_cast<size_t>(bcw) * bch);
            uint8_t* by = turned_.data();
            uint8_t* bu = by + static_cast<size_t>(bw) * bh;
            uint8_t* bv = bu + static_cast<size_t>(bcw) * bch;
            if (!scale(by, bu, bv, bw, bh, bcw))
                return kUnsupportedStream;
            TurnPlane(by, bw, bh, bw, rotation_, y, w, 1);
            TurnPlane(bu, bcw, bch, bcw, rotation_, u, cw, 1);
            TurnPlane(bv, bcw, bch, bcw, rotation_, v, cw, 1);
        } else if (planar420) {
            av_image_copy_plane(y, w, frame_->data[0], frame_->linesize[0], w, rows);
            av_image_copy_plane(u, cw, frame_->data[1], frame_->linesize[1], cw, ch);
            av_image_copy_plane(v, cw, frame_->data[2], frame_->linesize[2], cw, ch);
        } else if (!scale(y, u, v, w, rows, cw)) {
            return kUnsupportedStream;
        }
        // Sample times are measured from the run's start; media times keep file time.
        RefTime start = t - runStart_;
        // Without a held picture, the sample lasts one frame length of the type.
        sample.SetTime(start, shownUntil != AV_NOPTS_VALUE ? shownUntil - runStart_
                                                           : start + type_.FrameDuration());
        sample.SetMediaTime(t, t + type_.FrameDuration());
#ifdef AV_FRAME_FLAG_KEY
        // The key-frame flag moved into frame flags in newer libavutil; both spellings are
        // handled.
        sample.SetSyncPoint((frame_->flags & AV_FRAME_FLAG_KEY) != 0);
#else
        sample.SetSyncPoint(frame_->key_frame != 0);
#endif
        // Always a whole picture of the type's size.
        sample.SetActualDataLength(h.sizeImage);
        av_frame_unref(frame_);
        return kOk;
    }
}

Result FfmpegStream::FillAudio(MediaSample& sample) {
    const WaveFormat& f = type_.wave;
    const size_t block = f.blockAlign;
    // At most a tenth of a second and no more than the sample holds, rounded down to whole blocks.
    // For example, 48000 Hz stereo (block 4) in a large sample gives 4800 * 4 = 19200 bytes.
    size_t want =
        std::min<size_t>(sample.Size(), static_cast<size_t>(f.samplesPerSec) / 10 * block);
    want -= want % block;
    // Decodes until a sample's worth is pending or the stream has ended.
    while (pending_.size() < want && !streamEnded_) {
        Result r = NextFrame();
        if (r != kOk) {
            streamEnded_ = true;
            // After a decode error, sound already converted still goes out; the error is returned
            // only when nothing is pending.
            if (Failed(r) && pending_.empty())
                return r;
            break;
        }
        // Set up once, from the first decoded frame's channel layout, format and rate.
        if (!swr_) {
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, f.channels);
            if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16,
                                    static_cast<int>(f.samplesPerSec), &frame_->ch_layout,
                                    static_cast<AVSampleFormat>(frame_->format),
                                    frame_->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr_) < 0) {
                av_frame_unref(frame_);
                return kUnsupportedStream;
            }
        }
        RefTime t = FrameTime();
        if (t == AV_NOPTS_VALUE)
            t = nextSoundTime_;
        int frames = frame_->nb_samples;
        std::vector<uint8_t> converted(static_cast<size_t>(frames + 64) * block);
        uint8_t* out = converted.data();
        int made = swr_convert(swr_, &out, frames + 64,
                               const_cast<const uint8_t**>(frame_->extended_data), frames);
        av_frame_unref(frame_);
        // A frame that yields no output adds nothing, and decoding goes on.
        if (made <= 0)
            continue;
        converted.resize(static_cast<size_t>(made) * block);
        RefTime end = t + FramesToTime(made, f.samplesPerSec);
        // The next frame without a time continues from here.
        nextSoundTime_ = end;
        // Cut what lies before the start and from the stop on.
        int64_t first = 0, last = made;
        // Example: run start 2.00 s, a frame of 1024 samples at 48000 Hz stamped 1.99 s: first =
        // TimeToFrames(0.01 s) = 480, so frames 480 to 1023 are kept.
        if (t < runStart_)
            first = std::min<int64_t>(made, TimeToFrames(runStart_ - t, f.samplesPerSec));
        if (end > runStop_) {
            // Keeps only frames before the stop; the stream then ends once the pending sound
            // drains.
            last = std::max<int64_t>(0, TimeToFrames(runStop_ - t, f.samplesPerSec));
            streamEnded_ = true;
        }
        if (last > first)
            pending_.insert(pending_.end(), converted.begin() + first * block,
                            converted.begin() + last * block);
    }
    if (pending_.empty())
        return kFalse;
    size_t bytes = std::min(want ? want : block, pending_.size());
    // A remainder shorter than one block is never delivered.
    bytes -= bytes % block;
    if (bytes == 0)
        return kFalse;
    std::memcpy(sample.Pointer(), pending_.data(), bytes);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(bytes));
    int64_t frames = static_cast<int64_t>(bytes / block);
    // Times come from the count of frames delivered, not from decoded stamps, so successive
    // samples join exactly; 4800 frames at 48000 Hz span 0 to 0.1 s, and the next sample starts at
    // 0.1 s.
    RefTime start = FramesToTime(soundFrames_, f.samplesPerSec);
    soundFrames_ += frames;
    sample.SetTime(start, FramesToTime(soundFrames_, f.samplesPerSec));
    // Every sound sample is a sync point.
    sample.SetSyncPoint(true);
    sample.SetActualDataLength(bytes);
    return kOk;
}

} // namespace orvik::mf
