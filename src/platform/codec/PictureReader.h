#pragma once

#include "platform/codec/DecodeTarget.h"
#include "platform/codec/PictureScaler.h"

#include <string>

struct AVFrame;

namespace orvik {

// A still picture file read by libavformat's image demuxers and decoded by
// libavcodec's image decoders: JPEG, PNG, WebP, GIF (its first picture),
// TIFF and BMP. Read decodes the whole picture once; Convert then puts it,
// converted and scaled, into the caller's memory as often as wanted.
//
// A file that is no picture, or whose data the decoder finds damaged, is
// refused with a reason for the user: "not a picture (an MP4 video)",
// "JPEG data damaged".
class PictureReader {
public:
    // The most pixels a picture may have: a 100-megapixel photo, and at 4
    // bytes a pixel still within what a picture of the system may take.
    static constexpr int64_t kMaxPixels = 100'000'000;
    // The largest picture file read.
    static constexpr int64_t kMaxFileBytes = 256 << 20;

    PictureReader() = default;
    ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // Reads and decodes the picture of `path`; false with `why` set.
    bool Read(const std::string& path, std::string* why);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixel format can hold transparency (PNG, WebP and GIF with alpha,
    // palette pictures): converting to 32 bits keeps it.
    bool MayHaveAlpha() const { return alpha_; }
    // "JPEG", "PNG", "WebP", "GIF", "TIFF" or "BMP"; known also when Read
    // refused a picture of a known kind as damaged, empty for other files.
    const std::string& Kind() const { return kind_; }

    // The picture, scaled to the target's size, as 24-bit B, G, R or 32-bit
    // B, G, R, A pixels.
    bool Convert(const DecodeTarget& out);

private:
    void Clear();

    AVFrame* frame_ = nullptr;
    int width_ = 0, height_ = 0;
    bool alpha_ = false;
    std::string kind_;
    PictureScaler scaler_;
};

// Scales a packed picture of 24- or 32-bit pixels (rows bottom-up, as
// DecodeTarget holds them) into `out` of the same depth with libswscale's
// bicubic filter, alpha and all.
bool ScalePackedPicture(const DecodeTarget& in, const DecodeTarget& out);

} // namespace orvik
