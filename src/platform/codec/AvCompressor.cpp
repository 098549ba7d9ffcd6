/*
 * Compresses bottom-up 24- or 32-bit BGR pictures with a libavcodec encoder picked by codec id.
 * Create only checks that the encoder exists. Begin opens an encoder context for one size and
 * rate, with a YUV 4:2:0 frame and a packet. Compress converts each picture through a cached
 * swscale context, sends it, and receives at most one packet. Flush sends end-of-stream once, then
 * returns the packets still held, one per call. End frees everything, and both Begin and the
 * destructor run it, so Begin may be called again.
 */
#include "platform/codec/AvCompressor.h"

#include "platform/codec/MpegRates.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>

namespace orvik {

namespace {

// Turns a libav error code into text for the error messages.
std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The key-frame interval used when none is set.
constexpr int kDefaultKeyInterval = 12;

} // namespace

std::unique_ptr<AvCompressor> AvCompressor::Create(Info info, int codecId, std::string* error) {
    if (!avcodec_find_encoder(static_cast<AVCodecID>(codecId))) {
        if (error)
            *error = info.name + ": libavcodec has no such encoder";
        return nullptr;
    }
    return std::unique_ptr<AvCompressor>(new AvCompressor(std::move(info), codecId));
}

AvCompressor::~AvCompressor() {
    End();
}

// Maps quality 0 … kMaxQuality onto quantiser 31 … 2, rounded: 0 gives 31, kMaxQuality gives 31 −
// 29 = 2, and half of an even kMaxQuality gives 31 − 15 = 16.
int AvCompressor::Quantiser(int quality) {
    quality = std::clamp(quality, 0, kMaxQuality);
    return 31 - (quality * 29 + kMaxQuality / 2) / kMaxQuality;
}

AVCodecContext* AvCompressor::OpenContext(int width, int height, uint32_t rate, uint32_t scale,
                                          std::string* why) const {
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codecId_));
    if (!codec || width <= 0 || height <= 0 || rate == 0 || scale == 0) {
        *why = "no encoder for this size and rate";
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
        *why = "out of memory";
        return nullptr;
    }
    int num = 0, den = 0;
    // The time base is scale / rate in lowest terms, the period of one picture: 25 / 1 gives 1 /
    // 25, and 30000 / 1001 gives 1001 / 30000.
    av_reduce(&num, &den, scale, rate, INT_MAX);
    if (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO) {
        // MPEG-1 video says one of its own picture rates: 29.97 (29970 /
        // 1000) is NTSC's 30000 / 1001. Another rate is refused by the
        // encoder, and the refusal names it.
        SnapToMpegRate(den, num);
    }
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{num, den};
    c->framerate = AVRational{den, num};
    c->gop_size = keyInterval_ > 0 ? keyInterval_ : kDefaultKeyInterval;
    // No B-frames, so packets come out in picture order and each timestamp is its picture's.
    c->max_b_frames = 0;
    c->thread_count = 1;
    // A set data rate is multiplied by 8 and used as the bit rate. Otherwise a fixed quantiser
    // from Quality() is used, scaled to lambda by FF_QP2LAMBDA.
    if (dataRate_ != 0) {
        c->bit_rate = static_cast<int64_t>(dataRate_) * 8;
    } else {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * Quantiser(Quality());
    }
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        *why = AvErrorText(r);
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

bool AvCompressor::CanCompress(int width, int height) const {
    std::string why;
    // Tries to open a context at 25 pictures per second and frees it at once; whether the open
    // succeeds is the answer.
    AVCodecContext* c = OpenContext(width, height, 25, 1, &why);
    bool ok = c != nullptr;
    avcodec_free_context(&c);
    return ok;
}

BitmapInfoHeader AvCompressor::OutputFormat(int width, int height) const {
    BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = 24;
    h.compression = info_.fccHandler;
    // Computed in 64 bits before narrowing, so a large width × height × 3 does not overflow int.
    h.sizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * height * 3);
    return h;
}

bool AvCompressor::Begin(int width, int height, uint32_t rate, uint32_t scale) {
    // End runs first, so a repeated Begin frees the previous context, frame, packet and scaler.
    End();
    std::string why;
    context_ = OpenContext(width, height, rate, scale, &why);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // If any of the three is missing the whole Begin fails, and End frees the others.
    if (!context_ || !frame_ || !packet_) {
        error_ = info_.name + ": cannot compress " + std::to_string(width) + " x " +
                 std::to_string(height) + " pictures at " + std::to_string(rate) + "/" +
                 std::to_string(scale) + " per second: " + (why.empty() ? "out of memory" : why);
        End();
        return false;
    }
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    int r = av_frame_get_buffer(frame_, 0);
    if (r < 0) {
        error_ = info_.name + ": " + AvErrorText(r);
        End();
        return false;
    }
    width_ = width;
    height_ = height;
    output_ = OutputFormat(width, height);
    // Timestamps restart at 0 with each Begin and count pictures in time-base units.
    nextPts_ = 0;
    draining_ = false;
    started_ = true;
    error_.clear();
    return true;
}

int AvCompressor::Delay() const {
    return context_ ? context_->delay : 0;
}

int AvCompressor::Receive(Sample& out) {
    // Unref frees the previous packet, so a Sample's data stays valid only until the next Compress
    // or Flush.
    av_packet_unref(packet_);
    int r = avcodec_receive_packet(context_, packet_);
    // EAGAIN (the encoder wants more pictures) and EOF (fully drained) both mean no sample now, so
    // 0 is returned, not an error.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return 0;
    if (r < 0) {
        error_ = info_.name + ": " + AvErrorText(r);
        return -1;
    }
    out.data = packet_->data;
    out.size = static_cast<size_t>(packet_->size);
    out.keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    return 1;
}

int AvCompressor::Compress(const DecodeTarget& picture, Sample& out) {
    out = Sample();
    if (!CheckPicture(picture))
        return -1;
    if (draining_) {
        error_ = info_.name + ": a picture after Flush";
        return -1;
    }
    // A 24-bit picture is BGR; any other bit count is read as 32-bit BGR with one unused byte.
    AVPixelFormat source = picture.bitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
    // The cached context is reused while sizes and formats stay the same, so a switch between 24
    // and 32 bits rebuilds it.
    scaler_ =
        sws_getCachedContext(scaler_, width_, height_, source, width_, height_, AV_PIX_FMT_YUV420P,
                             SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // The encoder may still hold the frame's buffers; make_writable gives the frame its own
    // buffers before they are overwritten.
    int r = scaler_ ? av_frame_make_writable(frame_) : AVERROR(ENOMEM);
    if (r < 0) {
        error_ = info_.name + ": " + AvErrorText(r);
        return -1;
    }
    // Bottom-up rows: start at the top row, which lies last in memory, and
    // step backwards.
    const uint8_t* planes[4] = {picture.bits + (picture.height - 1) * picture.stride, nullptr,
                                nullptr, nullptr};
    int strides[4] = {-static_cast<int>(picture.stride), 0, 0, 0};
    sws_scale(scaler_, planes, strides, 0, height_, frame_->data, frame_->linesize);
    frame_->pts = nextPts_++;
    r = avcodec_send_frame(context_, frame_);
    if (r < 0) {
        error_ = info_.name + ": " + AvErrorText(r);
        return -1;
    }
    // A 0 result means the encoder is holding the picture for now; Flush hands out such pictures
    // later.
    return Receive(out);
}

int AvCompressor::Flush(Sample& out) {
    out = Sample();
    if (!started_) {
        error_ = info_.name + ": flushing without Begin";
        return -1;
    }
    if (!draining_) {
        draining_ = true;
        // A null frame tells the encoder the stream ends. It is sent only once, since draining_
        // stays set until End.
        int r = avcodec_send_frame(context_, nullptr);
        // EOF here means the encoder is already draining, which is not treated as an error.
        if (r < 0 && r != AVERROR_EOF) {
            error_ = info_.name + ": " + AvErrorText(r);
            return -1;
        }
    }
    return Receive(out);
}

void AvCompressor::End() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    started_ = false;
    draining_ = false;
}

} // namespace orvik
