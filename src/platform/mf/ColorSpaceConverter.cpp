#include "platform/mf/ColorSpaceConverter.h"

#include "platform/codec/PixelAspect.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvik::mf {

namespace {

AVPixelFormat PixelFormatOf(uint32_t subtype) {
    switch (subtype) {
    case MediaType::kI420:
    case MediaType::kYv12:
        return AV_PIX_FMT_YUV420P;
    case MediaType::kYuy2:
        return AV_PIX_FMT_YUYV422;
    case MediaType::kRgb24:
        return AV_PIX_FMT_BGR24;
    case MediaType::kRgb32:
    case MediaType::kArgb32:
        return AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Plane pointers and strides of a picture of `type` in `data`; RGB with a
// positive height is bottom-up, so its first line is the last in memory.
void Planes(const MediaType& type, uint8_t* data, uint8_t* planes[4], int strides[4]) {
    const BitmapInfoHeader& h = type.video.header;
    int w = h.width, rows = h.AbsHeight();
    planes[0] = planes[1] = planes[2] = planes[3] = nullptr;
    strides[0] = strides[1] = strides[2] = strides[3] = 0;
    switch (type.subtype) {
    case MediaType::kI420:
    case MediaType::kYv12: {
        int cw = (w + 1) / 2, ch = (rows + 1) / 2;
        uint8_t* u = data + static_cast<size_t>(w) * rows;
        uint8_t* v = u + static_cast<size_t>(cw) * ch;
        if (type.subtype == MediaType::kYv12)
            std::swap(u, v);
        planes[0] = data;
        planes[1] = u;
        planes[2] = v;
        strides[0] = w;
        strides[1] = strides[2] = cw;
        break;
    }
    case MediaType::kYuy2:
        planes[0] = data;
        strides[0] = w * 2;
        break;
    default: {
        int stride = static_cast<int>(h.Stride());
        if (h.height > 0) {
            planes[0] = data + static_cast<size_t>(stride) * (rows - 1);
            strides[0] = -stride;
        } else {
            planes[0] = data;
            strides[0] = stride;
        }
    }
    }
}

} // namespace

ColorSpaceConverter::~ColorSpaceConverter() {
    sws_freeContext(sws_);
}

bool ColorSpaceConverter::CanRead(uint32_t subtype) {
    return PixelFormatOf(subtype) != AV_PIX_FMT_NONE;
}

Result ColorSpaceConverter::CheckInputType(const MediaType& in) {
    if (!in.IsVideo() || in.formatType != FormatType::kVideoInfo || !CanRead(in.subtype))
        return kTypeNotAccepted;
    return in.video.header.width > 0 && in.video.header.AbsHeight() > 0 ? kOk : kTypeNotAccepted;
}

Result ColorSpaceConverter::CheckTransform(const MediaType& in, const MediaType& out) {
    if (!out.IsVideo() || out.formatType != FormatType::kVideoInfo)
        return kTypeNotAccepted;
    if (out.subtype != MediaType::kRgb24 && out.subtype != MediaType::kRgb32)
        return kTypeNotAccepted;
    // Converting is the work, and fitting a picture to a size asked for
    // downstream; a type the input already has is left to a direct
    // connection.
    const BitmapInfoHeader& a = in.video.header;
    const BitmapInfoHeader& b = out.video.header;
    const bool sameSize = a.width == b.width && a.AbsHeight() == b.AbsHeight();
    if (sameSize && out.subtype == in.subtype && (b.height > 0) == (a.height > 0))
        return kTypeNotAccepted;
    return b.width > 0 && b.AbsHeight() > 0 ? kOk : kTypeNotAccepted;
}

Result ColorSpaceConverter::GetOutputType(int position, MediaType& out) {
    MediaType in = input_.ConnectionMediaType();
    const BitmapInfoHeader& h = in.video.header;
    if (position == 0)
        out = MediaType::Video(MediaType::kRgb24, h.width, h.AbsHeight(), 24, in.FrameDuration());
    else if (position == 1)
        out = MediaType::Video(MediaType::kRgb32, h.width, h.AbsHeight(), 32, in.FrameDuration());
    else
        return kFalse;
    return kOk;
}

Result ColorSpaceConverter::DecideOutputBuffers(AllocatorProperties& properties) {
    properties.buffers = 2;
    properties.bufferSize = output_.ConnectionMediaType().video.header.sizeImage;
    return properties.bufferSize ? kOk : kSizeNotSet;
}

Result ColorSpaceConverter::StartStreaming() {
    in_ = input_.ConnectionMediaType();
    out_ = output_.ConnectionMediaType();
    sws_freeContext(sws_);
    const BitmapInfoHeader& h = in_.video.header;
    const BitmapInfoHeader& o = out_.video.header;
    // Bicubic: the flags ffmpeg's own scaler uses when none are given. A
    // picture made smaller averages what each pixel covers (no aliasing of
    // fine detail), and a fitted one keeps its chroma at full resolution
    // and rounds exactly.
    // A picture is never stretched: one of another shape keeps its width to
    // height in the middle of the output (the input's pixels are square),
    // with black bars; a shape within 1 % of the output's fills it.
    fitX_ = fitY_ = 0;
    fitWidth_ = o.width;
    fitHeight_ = o.AbsHeight();
    const double pixel = PixelAspectRatio(o.width, o.AbsHeight()).Value();
    const double inShape = double(h.width) / h.AbsHeight();
    const double outShape = o.width * pixel / o.AbsHeight();
    // (sizes rounded to the nearest pixel, the picture a pixel nearer the
    // top or left when the bars cannot be equal: as ffmpeg fits and pads)
    if (inShape > outShape * 1.01) {
        fitHeight_ = std::max(1, static_cast<int>(std::lround(o.width * pixel / inShape)));
        fitY_ = (o.AbsHeight() - fitHeight_) / 2;
    } else if (inShape < outShape / 1.01) {
        fitWidth_ = std::max(1, static_cast<int>(std::lround(o.AbsHeight() * inShape / pixel)));
        fitX_ = (o.width - fitWidth_) / 2;
    }
    int flags = SWS_BICUBIC;
    if (fitWidth_ != h.width || fitHeight_ != h.AbsHeight())
        flags = (fitWidth_ < h.width && fitHeight_ < h.AbsHeight() ? SWS_AREA : SWS_BICUBIC) |
                SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    sws_ = sws_getContext(h.width, h.AbsHeight(), PixelFormatOf(in_.subtype), fitWidth_, fitHeight_,
                          PixelFormatOf(out_.subtype), flags, nullptr, nullptr, nullptr);
    return sws_ ? kOk : kOutOfMemory;
}

void ColorSpaceConverter::StopStreaming() {
    sws_freeContext(sws_);
    sws_ = nullptr;
}

Result ColorSpaceConverter::Transform(MediaSample& in, MediaSample& out) {
    if (in.ActualDataLength() < in_.video.header.sizeImage)
        return kFalse; // a short picture is dropped
    uint8_t* src[4];
    int srcStride[4];
    uint8_t* dst[4];
    int dstStride[4];
    Planes(in_, in.Pointer(), src, srcStride);
    Planes(out_, out.Pointer(), dst, dstStride);
    const BitmapInfoHeader& o = out_.video.header;
    if (fitWidth_ != o.width || fitHeight_ != o.AbsHeight()) {
        // Black bars (opaque where the picture has alpha), then the picture
        // in the middle. The output is RGB: one plane.
        const int bytes = out_.subtype == MediaType::kRgb24 ? 3 : 4;
        for (int y = 0; y < o.AbsHeight(); ++y) {
            uint8_t* row = dst[0] + static_cast<ptrdiff_t>(y) * dstStride[0];
            std::memset(row, 0, static_cast<size_t>(o.width) * bytes);
            if (bytes == 4)
                for (int x = 0; x < o.width; ++x)
                    row[4 * x + 3] = 255;
        }
        dst[0] += static_cast<ptrdiff_t>(fitY_) * dstStride[0] + fitX_ * bytes;
    }
    sws_scale(sws_, src, srcStride, 0, in_.video.header.AbsHeight(), dst, dstStride);
    out.SetActualDataLength(out_.video.header.sizeImage);
    return kOk;
}

} // namespace orvik::mf
