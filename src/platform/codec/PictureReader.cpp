#include "platform/codec/PictureReader.h"

#include "platform/avi/BitmapInfoHeader.h"
#include "platform/codec/AvLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace orvik {

namespace {

// The picture kinds read, by decoder.
const char* KindOf(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_MJPEG:
        return "JPEG";
    case AV_CODEC_ID_PNG:
        return "PNG";
    case AV_CODEC_ID_WEBP:
        return "WebP";
    case AV_CODEC_ID_GIF:
        return "GIF";
    case AV_CODEC_ID_TIFF:
        return "TIFF";
    case AV_CODEC_ID_BMP:
        return "BMP";
    default:
        return nullptr;
    }
}

// Whether a demuxer reads still pictures: the image file reader, the
// per-kind picture readers ("jpeg_pipe", "png_pipe", ...) and GIF's own
// (a moving GIF gives its first picture).
bool IsPictureDemuxer(const AVInputFormat* format) {
    if (!format || !format->name)
        return false;
    std::string name = format->name;
    return name == "image2" || name == "gif" ||
           (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Whether the first bytes of a file are those every file of `kind` starts
// with: the image file reader goes by the file's name alone.
bool StartsAsKind(const std::string& path, const std::string& kind) {
    unsigned char b[12] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(b), sizeof b);
    if (file.gcount() != static_cast<std::streamsize>(sizeof b))
        return false;
    auto is = [&](const char* text, size_t at = 0) {
        return std::memcmp(b + at, text, std::strlen(text)) == 0;
    };
    if (kind == "JPEG")
        return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
    if (kind == "PNG")
        return is("\x89PNG\r\n\x1a\n");
    if (kind == "GIF")
        return is("GIF87a") || is("GIF89a");
    if (kind == "WebP")
        return is("RIFF") && is("WEBP", 8);
    if (kind == "TIFF")
        return (is("II*") && b[3] == 0) || (is("MM") && b[2] == 0 && b[3] == '*');
    if (kind == "BMP")
        return is("BM");
    return false;
}

} // namespace

PictureReader::~PictureReader() {
    Clear();
}

void PictureReader::Clear() {
    av_frame_free(&frame_);
    width_ = height_ = 0;
    alpha_ = false;
    kind_.clear();
}

bool PictureReader::Read(const std::string& path, std::string* why) {
    RouteAvLog();
    Clear();
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec)
        return fail("the file cannot be read");
    if (bytes > kMaxFileBytes)
        return fail("not a picture (larger than any picture file read)");
    // The picture readers of a kind ("tiff_pipe", ...) hand the decoder the
    // file in pieces unless told its size: the whole file is one picture.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "frame_size", static_cast<int64_t>(bytes), 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return fail("not a picture (no picture kind that can be read)");
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (!IsPictureDemuxer(format->iformat)) {
        const char* what = format->iformat && format->iformat->long_name
                               ? format->iformat->long_name
                               : "another kind of file";
        return fail(std::string("not a picture (it holds ") + what + ")");
    }
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams && index < 0; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            index = static_cast<int>(i);
    if (index < 0)
        return fail("not a picture (no picture in it)");
    AVCodecParameters* par = format->streams[index]->codecpar;
    const char* kind = KindOf(par->codec_id);
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (kind && !StartsAsKind(path, kind))
        return fail(std::string("not a picture (named as a ") + kind + " file, but not one)");
    if (kind)
        kind_ = kind;
    if (!kind || !codec) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
        return fail(std::string("not a picture of a kind that is read (") +
                    (d && d->long_name ? d->long_name : "unknown") + ")");
    }
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!decoder || !packet || !frame || avcodec_parameters_to_context(decoder.get(), par) < 0)
        return fail("out of memory");
    decoder->thread_count = 1;
    // A picture that claims more pixels than any photo has is refused
    // before its memory is taken. A JPEG cut short decodes without an
    // error, its missing rows grey: told to stop at damage, the decoder
    // refuses it. (Told so, the TIFF decoder would also refuse every tag it
    // does not know; the other kinds refuse damage anyway.)
    decoder->max_pixels = kMaxPixels;
    if (par->codec_id == AV_CODEC_ID_MJPEG)
        decoder->err_recognition |= AV_EF_EXPLODE;
    const std::string damaged = std::string(kind) + " data damaged";
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(damaged);
    bool got = false;
    bool sentEnd = false;
    while (!got) {
        int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == 0) {
            got = true;
            break;
        }
        if (rc != AVERROR(EAGAIN) || sentEnd)
            return fail(damaged);
        rc = av_read_frame(format.get(), packet.get());
        if (rc < 0) {
            sentEnd = true;
            if (avcodec_send_packet(decoder.get(), nullptr) < 0)
                return fail(damaged);
            continue;
        }
        if (packet->stream_index == index)
            rc = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0)
            return fail(damaged);
    }
    if (frame->width <= 0 || frame->height <= 0 || frame->width > BitmapInfoHeader::kMaxDimension ||
        frame->height > BitmapInfoHeader::kMaxDimension ||
        int64_t{frame->width} * frame->height > kMaxPixels)
        return fail(std::string(kind) + " picture too large (" + std::to_string(frame->width) +
                    " x " + std::to_string(frame->height) + ")");
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        return fail(damaged);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc)
        return fail(damaged);
    width_ = frame->width;
    height_ = frame->height;
    alpha_ = (desc->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) != 0;
    frame_ = frame.release();
    return true;
}

bool PictureReader::Convert(const DecodeTarget& out) {
    if (!frame_)
        return false;
    bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
    return scaler_.Convert(frame_->data, frame_->linesize, frame_->format, width_, height_, out,
                           fullRange);
}

bool ScalePackedPicture(const DecodeTarget& in, const DecodeTarget& out) {
    if (!in.IsValid() || !out.IsValid() || in.bitCount != out.bitCount ||
        (in.bitCount != 24 && in.bitCount != 32))
        return false;
    // Rows bottom-up: the top row is the last in memory, stepped backwards.
    const uint8_t* planes[4] = {in.Row(0), nullptr, nullptr, nullptr};
    int strides[4] = {-static_cast<int>(in.stride), 0, 0, 0};
    PictureScaler scaler;
    return scaler.Convert(planes, strides, in.bitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA,
                          in.width, in.height, out);
}

} // namespace orvik
