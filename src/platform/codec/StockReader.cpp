/*
 * Opens one video or sound stream of a media file with libavformat and decodes it on demand with
 * libavcodec. Pictures are fetched by frame index, converted by libswscale into a caller's
 * bottom-up rows and turned upright; sound is fetched by sample frame and converted by
 * libswresample to interleaved 16-bit samples. Open builds a State holding the demuxer, decoder
 * and caches, and the queries answer zero or empty until it succeeds. A picture up to two seconds
 * past the last one is reached by decoding on, and anything else by seeking. Sound decoded past a
 * request waits in a buffer, so that consecutive reads need no seek.
 */
#include "platform/codec/StockReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/avi/BitmapInfoHeader.h"
#include "platform/codec/Combing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace orvik {

namespace stock {

// Lets a unique_ptr release decoded frames through av_frame_free, which also drops their buffers.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

} // namespace stock

using stock::FramePtr;

namespace {

// A picture reached by decoding on from the one shown now, rather than by
// going back to a key frame: up to this many seconds ahead.
constexpr double kDecodeOnSeconds = 2.0;
// Sound decoded past a request is kept for the next one, up to this much.
constexpr int64_t kSoundSeekAhead = 48000;

const char* KindWord(StockReader::Kind kind) {
    return kind == StockReader::Kind::video ? "video" : "sound";
}

// Turns a libav error code into its text, for refusals that have no more specific reason.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The streams a file holds, for a refusal: "audio mp3, video mjpeg".
std::string StreamList(const AVFormatContext* format) {
    std::string list;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        // av_get_media_type_string answers null for a type it has no name for; such a stream is
        // listed as data.
        const char* type = av_get_media_type_string(p->codec_type);
        if (!list.empty())
            list += ", ";
        list += std::string(type ? type : "data") + " " + avcodec_get_name(p->codec_id);
        if (format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            list += " (cover picture)";
    }
    // A container with no streams is reported as such rather than with an empty list.
    return list.empty() ? std::string("no streams") : list;
}

// Clockwise turn a player gives the pictures, from the stream's display
// matrix: 0, 90, 180 or 270.
int RotationOf(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    // av_display_rotation_get gives the counterclockwise angle, so it is negated for the clockwise
    // turn; a matrix that is no rotation gives NaN.
    double turn = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(turn))
        return 0;
    // Rounds to the nearest quarter and folds negatives up: a counterclockwise 90 gives -90,
    // quarter -1, then 3, so 270.
    int quarter = static_cast<int>(std::lround(turn / 90.0)) % 4;
    if (quarter < 0)
        quarter += 4;
    return quarter * 90;
}

} // namespace

// Works out the upright display size of a video stream: the stored width is stretched by the
// guessed sample aspect ratio, then width and height are swapped for a quarter turn.
StockPictureShape ShapeOf(AVFormatContext* format, AVStream* stream) {
    StockPictureShape shape;
    const AVCodecParameters* p = stream->codecpar;
    shape.rotation = RotationOf(stream);
    AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
    int w = p->width, h = p->height;
    // Example: 720 x 576 with a sample ratio of 16:15 gives 720 * 16 / 15 / 2 = 384, so a width of
    // 768; the half is clamped so the result stays within 2 and the largest dimension.
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
        // Widened or narrowed to square pixels, to an even width.
        const double half =
            std::clamp(p->width * av_q2d(sar) / 2.0, 1.0, BitmapInfoHeader::kMaxDimension / 2.0);
        w = static_cast<int>(std::lround(half)) * 2;
        w = std::clamp(w, 2, BitmapInfoHeader::kMaxDimension);
    }
    if (shape.rotation == 90 || shape.rotation == 270)
        std::swap(w, h);
    shape.width = w;
    shape.height = h;
    return shape;
}

// Copies a packed plane into `out` turned clockwise by `rotation`, visiting each output pixel and
// fetching its source pixel; after a quarter turn the output is `height` wide. `outStride` may be
// negative so that rows land bottom-up, as Picture uses it. With 90, output (0, 0) takes the
// input's bottom-left pixel.
void TurnPlane(const uint8_t* in, int width, int height, int64_t stride, int rotation, uint8_t* out,
               int64_t outStride, int pixelBytes) {
    const bool turned = rotation == 90 || rotation == 270;
    const int outWidth = turned ? height : width;
    const int outHeight = turned ? width : height;
    for (int yo = 0; yo < outHeight; ++yo) {
        uint8_t* row = out + yo * outStride;
        for (int xo = 0; xo < outWidth; ++xo) {
            int xi = xo, yi = yo;
            if (rotation == 90) {
                xi = yo;
                yi = height - 1 - xo;
            } else if (rotation == 180) {
                xi = width - 1 - xo;
                yi = height - 1 - yo;
            } else if (rotation == 270) {
                xi = width - 1 - yo;
                yi = xo;
            }
            std::memcpy(row + xo * pixelBytes, in + yi * stride + xi * pixelBytes, pixelBytes);
        }
    }
}

// Holds everything an open reader needs; it owns the libav contexts and frees them when it is
// destroyed, so a refused Open only has to drop it.
struct StockReader::State {
    Kind kind = Kind::video;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    int index = -1;
    bool fileEnded = false; // no more packets to read
    bool drained = false;   // the decoder gave out its last frame
    int64_t start = 0;      // the stream's first time, in its time base
    AVRational rate{0, 1};  // nominal frames per second
    int rotation = 0;
    int width = 0, height = 0; // upright display size
    // The container's frame count, or else one estimated from duration and rate in Open.
    int64_t frames = 0;

    // Pictures: the one shown at the last time asked for, and the one after
    // it when already decoded.
    FramePtr current, next;
    // Kept across pictures by sws_getCachedContext, which rebuilds it only when a source or target
    // parameter changes.
    SwsContext* sws = nullptr;
    std::vector<uint8_t> upright; // a picture before its turn

    // Sound: converted samples from sample frame `soundAt` on.
    SwrContext* swr = nullptr;
    int sampleRate = 0;
    int channels = 0;
    int64_t soundFrames = 0;
    // -1 while no decoded frame has yet placed the pending samples, as after a seek.
    int64_t soundAt = -1;
    // Interleaved, with `channels` values per sample frame, so frame counts are sizes divided by
    // `channels`.
    std::vector<int16_t> pending;

    ~State() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    // The next decoded frame; null at the end or on an error.
    FramePtr Decode() {
        // Pulls from the decoder first and feeds it a packet only when it asks for more with
        // EAGAIN. At the file's end the null packet is sent once to drain it, after which an
        // EAGAIN or any other error ends the loop.
        FramePtr frame(av_frame_alloc());
        while (frame) {
            int got = avcodec_receive_frame(decoder, frame.get());
            if (got == 0) {
                MendCombing(*frame);
                return frame;
            }
            if (got != AVERROR(EAGAIN) || drained)
                break;
            if (fileEnded) {
                avcodec_send_packet(decoder, nullptr);
                drained = true;
                continue;
            }
            int read = av_read_frame(format, packet);
            if (read < 0) {
                fileEnded = true;
                continue;
            }
            // Packets of other streams are dropped unread, though Open already marks those streams
            // discarded.
            if (packet->stream_index == index)
                avcodec_send_packet(decoder, packet); // a damaged packet is passed over
            av_packet_unref(packet);
        }
        return nullptr;
    }

    // With AVSEEK_FLAG_BACKWARD the demuxer lands on a key frame at or before `time`. The decoder
    // is flushed and both cached pictures are dropped, since frames from before the seek no longer
    // follow on.
    void SeekTo(int64_t time) {
        av_seek_frame(format, index, time, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder);
        fileEnded = drained = false;
        current.reset();
        next.reset();
    }

    // a - b and a + b held within 64 bits: a damaged file's times can be
    // anything.
    static int64_t Less(int64_t a, int64_t b) {
        // Saturates toward the side the true result lies on: Less(INT64_MIN, 1) gives INT64_MIN
        // instead of wrapping.
        int64_t r = 0;
        return __builtin_sub_overflow(a, b, &r) ? (b > 0 ? INT64_MIN : INT64_MAX) : r;
    }
    static int64_t More(int64_t a, int64_t b) {
        int64_t r = 0;
        return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
    }

    // The decoder's best-effort time is preferred; pts is the fallback and may itself be
    // AV_NOPTS_VALUE.
    static int64_t TimeOf(const AVFrame& f) {
        return f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    }

    // Makes `current` the picture shown at stream time `time`.
    bool ReachPicture(int64_t time) {
        // Two seconds in stream ticks: with a 1/90000 time base, `ahead` is 180000.
        const int64_t ahead = av_rescale_q(static_cast<int64_t>(kDecodeOnSeconds * 1000),
                                           AVRational{1, 1000}, stream->time_base);
        bool sought = false;
        // Seeks when nothing is decoded yet, when `time` lies before the current picture, or when
        // it lies more than `ahead` past it; otherwise decoding on from here is cheaper than going
        // back to a key frame.
        if (!current || TimeOf(*current) > time || Less(time, TimeOf(*current)) > ahead) {
            SeekTo(time);
            sought = true;
        }
        for (int attempt = 0;; ++attempt) {
            // Steps forward until `next` is the first picture after `time`, so that `current` is
            // the last one at or before it. At the stream's end `next` stays null and `current`
            // keeps the last picture.
            while (!next || TimeOf(*next) <= time) {
                if (next)
                    current = std::move(next);
                next = Decode();
                if (!next)
                    break;
                // A frame with no time is placed one packet duration after the current one, so the
                // comparison above can go on.
                if (TimeOf(*next) == AV_NOPTS_VALUE && current)
                    next->best_effort_timestamp = TimeOf(*current) + next->pkt_duration;
            }
            // A retry happens at most once, and only when a seek decoded no picture at or before
            // `time`; it restarts from two `ahead` spans earlier, which is four seconds.
            if (current || !sought || attempt > 0)
                break;
            // The seek landed past the time: go back further once.
            SeekTo(Less(Less(time, ahead), ahead));
        }
        if (!current && next)
            current = std::move(next); // before the first picture: the first
        return current != nullptr;
    }
};

StockReader::StockReader() = default;
StockReader::~StockReader() = default;

// Builds a fresh State step by step and moves it into s_ only after every step has passed. Each
// refusal gives a reason meant for the user and leaves the reader closed.
bool StockReader::Open(const std::string& path, Kind kind, int index, std::string* why) {
    Close();
    auto fail = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        s_.reset();
        return false;
    };
    // A pipe or a device would block the reader or never end.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return fail("no such file");
    if (!S_ISREG(info.st_mode))
        return fail("not a regular file");
    auto s = std::make_unique<State>();
    s->kind = kind;
    int opened = avformat_open_input(&s->format, path.c_str(), nullptr, nullptr);
    if (opened < 0) {
        // A failed avformat_open_input has already freed the context; clearing the pointer keeps
        // the State's destructor from closing it again.
        s->format = nullptr;
        return fail(opened == AVERROR_INVALIDDATA
                        ? std::string("not a video, sound or picture file FFmpeg knows")
                        : AvError(opened));
    }
    if (avformat_find_stream_info(s->format, nullptr) < 0)
        return fail("the " + std::string(s->format->iformat->name) +
                    " file's streams cannot be read");
    const std::string container = s->format->iformat->name;
    // Picture demuxers, image2 and the per-kind *_pipe ones, are refused for video; the reason
    // names "jpeg_pipe" as jpeg and image2 in full.
    if (kind == Kind::video && (container == "image2" || container.ends_with("_pipe")))
        return fail("it is a picture (" + container.substr(0, container.find('_')) +
                    "), not a video");
    const AVMediaType wanted = kind == Kind::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int seen = 0;
    for (unsigned i = 0; i < s->format->nb_streams && !s->stream; ++i) {
        AVStream* st = s->format->streams[i];
        // A sound file's cover picture is not its video.
        if (st->codecpar->codec_type != wanted || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        // `index` counts only streams of the wanted kind, cover pictures left out, so index 1 is
        // the second such stream; a negative index matches none.
        if (seen++ == index) {
            s->stream = st;
            s->index = static_cast<int>(i);
        }
    }
    if (!s->stream)
        return fail("no " + std::string(KindWord(kind)) +
                    (index > 0 ? " stream " + std::to_string(index) : std::string(" stream")) +
                    " (it holds " + StreamList(s->format) + ")");
    AVCodecParameters* p = s->stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    if (!codec)
        return fail("the codec " + std::string(avcodec_get_name(p->codec_id)) +
                    " is not supported by this FFmpeg");
    // Marks every other stream discarded so the demuxer may skip their packets.
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        s->format->streams[i]->discard =
            static_cast<int>(i) == s->index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    s->decoder = avcodec_alloc_context3(codec);
    if (!s->decoder || avcodec_parameters_to_context(s->decoder, p) < 0)
        return fail("out of memory");
    // Gives the decoder the stream's time base, so the times on its frames are in the same ticks
    // as the packets.
    s->decoder->pkt_timebase = s->stream->time_base;
    if (kind == Kind::video)
        s->decoder->thread_count = 2;
    if (avcodec_open2(s->decoder, codec, nullptr) < 0)
        return fail("the " + std::string(avcodec_get_name(p->codec_id)) +
                    " decoder does not take this stream");
    s->packet = av_packet_alloc();
    if (!s->packet)
        return fail("out of memory");
    // Requested times are counted from the stream's first time, or from 0 when it has none.
    s->start = s->stream->start_time != AV_NOPTS_VALUE ? s->stream->start_time : 0;
    // The stream's own duration is preferred; the container's, in AV_TIME_BASE units, comes next;
    // 0 when neither is known.
    const double seconds =
        s->stream->duration > 0
            ? static_cast<double>(s->stream->duration) * av_q2d(s->stream->time_base)
        : s->format->duration > 0 ? static_cast<double>(s->format->duration) / AV_TIME_BASE
                                  : 0.0;
    if (kind == Kind::video) {
        if (p->width <= 0 || p->height <= 0 || p->width > BitmapInfoHeader::kMaxDimension ||
            p->height > BitmapInfoHeader::kMaxDimension)
            return fail("the video's pictures have no usable size (" + std::to_string(p->width) +
                        " x " + std::to_string(p->height) + ")");
        // A stream with no rate that can be guessed is taken as 25 frames a second, so later
        // divisions by the rate stay defined.
        s->rate = av_guess_frame_rate(s->format, s->stream, nullptr);
        if (s->rate.num <= 0 || s->rate.den <= 0)
            s->rate = AVRational{25, 1};
        const StockPictureShape shape = ShapeOf(s->format, s->stream);
        s->rotation = shape.rotation;
        s->width = shape.width;
        s->height = shape.height;
        // Example: 10 seconds at 30000 / 1001 with no frame count gives llround(299.7) = 300
        // frames.
        if (s->stream->nb_frames > 0)
            s->frames = s->stream->nb_frames;
        else
            s->frames = static_cast<int64_t>(std::llround(seconds * av_q2d(s->rate)));
    } else {
        s->sampleRate = p->sample_rate;
        // More than two channels are mixed down to two by the converter Sound builds, whose output
        // is the default layout for this count.
        s->channels = std::min(p->ch_layout.nb_channels, 2);
        if (s->sampleRate <= 0 || s->channels <= 0)
            return fail("the sound has no usable rate or channels");
        s->soundFrames = static_cast<int64_t>(std::llround(seconds * s->sampleRate));
    }
    s_ = std::move(s);
    return true;
}

void StockReader::Close() {
    s_.reset();
}

bool StockReader::IsOpen() const {
    return s_ != nullptr;
}

std::string StockReader::ContainerName() const {
    return s_ ? s_->format->iformat->name : "";
}

std::string StockReader::CodecName() const {
    return s_ ? avcodec_get_name(s_->stream->codecpar->codec_id) : "";
}

// A video's duration follows from the frame count, so it spans exactly the frames Picture indexes.
double StockReader::Duration() const {
    if (!s_)
        return 0;
    if (s_->kind == Kind::video)
        return static_cast<double>(s_->frames) / av_q2d(s_->rate);
    return static_cast<double>(s_->soundFrames) / s_->sampleRate;
}

int StockReader::Width() const {
    return s_ ? s_->width : 0;
}
int StockReader::Height() const {
    return s_ ? s_->height : 0;
}
int StockReader::StoredWidth() const {
    return s_ ? s_->stream->codecpar->width : 0;
}
int StockReader::StoredHeight() const {
    return s_ ? s_->stream->codecpar->height : 0;
}
int StockReader::Rotation() const {
    return s_ ? s_->rotation : 0;
}
// Any declared field order other than progressive or unknown counts as interlaced.
bool StockReader::Interlaced() const {
    if (!s_)
        return false;
    AVFieldOrder order = s_->stream->codecpar->field_order;
    return order != AV_FIELD_PROGRESSIVE && order != AV_FIELD_UNKNOWN;
}
int64_t StockReader::FrameCount() const {
    return s_ ? s_->frames : 0;
}

bool StockReader::Rate(int64_t& num, int64_t& den) const {
    if (!s_ || s_->kind != Kind::video)
        return false;
    num = s_->rate.num;
    den = s_->rate.den;
    return true;
}

// Turns a frame index into a stream time, brings that picture into `current`, then scales and
// converts it straight into the target, or through `upright` and TurnPlane when the video is
// turned.
bool StockReader::Picture(int64_t index, const Target& target, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!s_ || s_->kind != Kind::video)
        return fail("no video stream is open");
    if (!target.bits || target.width <= 0 || target.height <= 0 ||
        (target.bitCount != 24 && target.bitCount != 32))
        return fail("no picture to draw into");
    State& s = *s_;
    // The frame's time, a quarter of a frame late so that a picture stamped
    // a tick after its nominal time is still the one shown.
    const AVRational frame{s.rate.den, s.rate.num};
    // Example: with a 1/90000 time base at 25 frames a second, index 10 is 36000 ticks, and a
    // quarter frame adds 900, so the time is start + 36900.
    const int64_t time =
        State::More(State::More(s.start, av_rescale_q(index, frame, s.stream->time_base)),
                    av_rescale_q(1, frame, s.stream->time_base) / 4);
    if (!s.ReachPicture(time))
        return fail("the picture cannot be decoded");
    const AVFrame& f = *s.current;
    const bool turned = s.rotation == 90 || s.rotation == 270;
    // The picture before its turn, at the size that gives the target's.
    const int w = turned ? target.height : target.width;
    const int h = turned ? target.width : target.height;
    const AVPixelFormat out = target.bitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // Area averaging is used only when both sides shrink; any enlargement falls back to bicubic.
    s.sws = sws_getCachedContext(s.sws, f.width, f.height, static_cast<AVPixelFormat>(f.format), w,
                                 h, out,
                                 (w < f.width && h < f.height ? SWS_AREA : SWS_BICUBIC) |
                                     SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                 nullptr, nullptr, nullptr);
    if (!s.sws)
        return fail("the picture cannot be converted");
    const int pixel = target.bitCount / 8;
    if (s.rotation == 0) {
        // Straight in, bottom row first.
        uint8_t* dst[4] = {target.bits + (target.height - 1) * target.stride};
        int dstStride[4] = {static_cast<int>(-target.stride)};
        sws_scale(s.sws, f.data, f.linesize, 0, f.height, dst, dstStride);
        return true;
    }
    // `upright` lives in the State, so its memory is taken once and reused for later pictures of
    // the same size.
    s.upright.resize(static_cast<size_t>(w) * h * pixel);
    uint8_t* dst[4] = {s.upright.data()};
    int dstStride[4] = {w * pixel};
    sws_scale(s.sws, f.data, f.linesize, 0, f.height, dst, dstStride);
    // Turned into the target's rows, bottom row first.
    TurnPlane(s.upright.data(), w, h, static_cast<int64_t>(w) * pixel, s.rotation,
              target.bits + (target.height - 1) * target.stride, -target.stride, pixel);
    return true;
}

int StockReader::SampleRate() const {
    return s_ ? s_->sampleRate : 0;
}
int StockReader::Channels() const {
    return s_ ? s_->channels : 0;
}
int64_t StockReader::SoundFrames() const {
    return s_ ? s_->soundFrames : 0;
}

// Writes up to `count` interleaved sample frames from sample frame `first` into `out` and answers
// how many were written, fewer at the stream's end. It pads with silence where the stream starts
// later than asked, and keeps samples decoded past the request in `pending` for the next call.
int64_t StockReader::Sound(int64_t first, int64_t count, int16_t* out, std::string* why) {
    if (!s_ || s_->kind != Kind::sound || !out || count <= 0 || first < 0) {
        if (why)
            *why = "no sound stream is open";
        return 0;
    }
    State& s = *s_;
    const int ch = s.channels;
    const int64_t buffered = static_cast<int64_t>(s.pending.size()) / ch;
    // Reads on without a seek when `first` lies within the buffered samples or at most 48000
    // sample frames past them: with soundAt at 1000 and 500 buffered, that is up to 49500.
    if (s.soundAt < 0 || first < s.soundAt || first > s.soundAt + buffered + kSoundSeekAhead) {
        // Go back to a point before the first sample and count from there.
        const AVRational perSample{1, s.sampleRate};
        const int64_t time = s.start + av_rescale_q(first, perSample, s.stream->time_base);
        s.SeekTo(time);
        // The converter goes with the buffer, so samples it still holds from before the seek
        // cannot come out after it.
        swr_free(&s.swr);
        s.pending.clear();
        s.soundAt = -1;
    }
    if (!s.swr) {
        AVChannelLayout layout;
        // The output keeps the stream's rate and the default layout for the kept channel count, so
        // that only the sample format and channels are converted.
        av_channel_layout_default(&layout, ch);
        const int made = swr_alloc_set_opts2(&s.swr, &layout, AV_SAMPLE_FMT_S16, s.sampleRate,
                                             &s.decoder->ch_layout, s.decoder->sample_fmt,
                                             s.decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(s.swr) < 0) {
            swr_free(&s.swr);
            if (why)
                *why = "the sound cannot be converted";
            return 0;
        }
    }
    // Decode until the request is covered or the stream ends.
    while (true) {
        const int64_t have = static_cast<int64_t>(s.pending.size()) / ch;
        // Stops once pending reaches first + count.
        if (s.soundAt >= 0 && s.soundAt + have >= first + count)
            break;
        FramePtr f = s.Decode();
        if (!f)
            break;
        if (s.soundAt < 0) {
            // The first frame after a seek places the samples that follow.
            const int64_t t = State::TimeOf(*f);
            // The frame's time from the stream's start, in samples: at 48000 Hz with a 1/90000
            // time base, 45000 ticks is 24000.
            s.soundAt = t == AV_NOPTS_VALUE ? 0
                                            : av_rescale_q(t - s.start, s.stream->time_base,
                                                           AVRational{1, s.sampleRate});
        }
        // swr_get_out_samples bounds what this frame can add, counting samples the converter still
        // holds; pending grows by that much, then shrinks to what was actually converted.
        const int room = swr_get_out_samples(s.swr, f->nb_samples);
        if (room <= 0)
            continue;
        const size_t at = s.pending.size();
        s.pending.resize(at + static_cast<size_t>(room) * ch);
        uint8_t* dst = reinterpret_cast<uint8_t*>(s.pending.data() + at);
        const int got = swr_convert(s.swr, &dst, room,
                                    const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        s.pending.resize(at + static_cast<size_t>(std::max(got, 0)) * ch);
        // Samples before the request are dropped as soon as they are passed.
        const int64_t have2 = static_cast<int64_t>(s.pending.size()) / ch;
        // Example: with soundAt at 900, first at 1000 and 256 frames converted, 100 are dropped
        // and soundAt becomes 1000.
        if (s.soundAt < first) {
            const int64_t drop = std::min(first - s.soundAt, have2);
            s.pending.erase(s.pending.begin(), s.pending.begin() + drop * ch);
            s.soundAt += drop;
        }
    }
    // No frame was decoded since the seek, so no sample can be placed and nothing is written.
    if (s.soundAt < 0)
        return 0;
    int64_t written = 0;
    if (s.soundAt > first) {
        // The stream starts later than asked (or a seek landed late): silence.
        written = std::min(count, s.soundAt - first);
        std::fill(out, out + written * ch, int16_t(0));
    }
    // `skip` is how far into pending the first unfilled sample frame lies; after silence it is 0,
    // because the silence ends either at soundAt or at a full request.
    const int64_t skip = std::max<int64_t>(0, first + written - s.soundAt);
    const int64_t have = static_cast<int64_t>(s.pending.size()) / ch;
    // Bounded both by what pending holds past `skip` and by the room left in `out`.
    const int64_t take = std::clamp<int64_t>(have - skip, 0, count - written);
    std::memcpy(out + written * ch, s.pending.data() + skip * ch,
                static_cast<size_t>(take) * ch * sizeof(int16_t));
    written += take;
    // Keep what follows the request for the next one (a stream that ended
    // before the request has less than the skip).
    const int64_t used = std::min(skip + take, have);
    s.pending.erase(s.pending.begin(), s.pending.begin() + used * ch);
    // soundAt stays the position of pending's first sample frame.
    s.soundAt += used;
    return written;
}

} // namespace orvik
