/*
 * Compresses pictures to motion-JPEG through TurboJPEG. Create makes the compressor and its
 * handle. Begin checks the size and rate, allocates one output buffer of tjBufSize for that size
 * and fixes the JPEG quality. Compress then writes each picture into that same buffer, so the
 * Sample it returns is valid only until the next Compress or End. End frees the buffer, and the
 * destructor calls End before destroying the handle.
 */
#include "platform/codec/MjpegCompressor.h"

#include <turbojpeg.h>

#include <algorithm>

namespace orvik {

namespace {

// IsLaidOutAsOwn tests pictures against this same value, so changing it changes which pictures
// count as laid out like this compressor's.
constexpr int kSubsampling = TJSAMP_422;

} // namespace

std::unique_ptr<MjpegCompressor> MjpegCompressor::Create(Info info, std::string* error) {
    std::unique_ptr<MjpegCompressor> c(new MjpegCompressor(std::move(info)));
    c->handle_ = tjInitCompress();
    if (!c->handle_) {
        if (error)
            *error = std::string("cannot start TurboJPEG: ") + tjGetErrorStr2(nullptr);
        return nullptr;
    }
    return c;
}

MjpegCompressor::~MjpegCompressor() {
    End();
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
}

int MjpegCompressor::JpegQuality(int quality) {
    quality = std::clamp(quality, 0, kMaxQuality);
    // Linear and rounded to nearest: with the 0..10000 range, 8500 gives 1 + (841500 + 5000) /
    // 10000 = 85, 0 gives 1 and 10000 gives 100.
    return 1 + (quality * 99 + kMaxQuality / 2) / kMaxQuality;
}

bool MjpegCompressor::IsLaidOutAsOwn(const uint8_t* jpeg, size_t size, int width, int height) {
    if (!jpeg || size < 4 || size > 0x7FFFFFFF)
        return false;
    // A handle of its own, since this static check has no compressor to borrow one from.
    tjhandle h = tjInitDecompress();
    if (!h)
        return false;
    int w = 0, ht = 0, subsampling = -1, colorspace = -1;
    const bool read = tjDecompressHeader3(h, jpeg, static_cast<unsigned long>(size), &w, &ht,
                                          &subsampling, &colorspace) == 0;
    tjDestroy(h);
    return read && w == width && ht == height && subsampling == kSubsampling &&
           colorspace == TJCS_YCbCr;
}

bool MjpegCompressor::CanCompress(int width, int height) const {
    return width > 0 && height > 0 && width <= BitmapInfoHeader::kMaxDimension &&
           height <= BitmapInfoHeader::kMaxDimension;
}

BitmapInfoHeader MjpegCompressor::OutputFormat(int width, int height) const {
    BitmapInfoHeader h;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = 24;
    h.compression = info_.fccHandler;
    h.sizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * height * 3);
    return h;
}

bool MjpegCompressor::Begin(int width, int height, uint32_t rate, uint32_t scale) {
    // End first, so a second Begin frees the buffer of the first.
    End();
    if (!CanCompress(width, height) || rate == 0 || scale == 0) {
        error_ = info_.name + ": cannot compress " + std::to_string(width) + " x " +
                 std::to_string(height) + " pictures at " + std::to_string(rate) + "/" +
                 std::to_string(scale) + " per second";
        return false;
    }
    // The worst-case JPEG size for this size and subsampling, which is what lets Compress pass
    // TJFLAG_NOREALLOC.
    bufferBytes_ = tjBufSize(width, height, kSubsampling);
    buffer_ = tjAlloc(static_cast<int>(bufferBytes_));
    if (!buffer_) {
        error_ = info_.name + ": out of memory";
        return false;
    }
    width_ = width;
    height_ = height;
    // Quality is read only here; a change after Begin takes effect at the next Begin.
    jpegQuality_ = JpegQuality(Quality());
    output_ = OutputFormat(width, height);
    started_ = true;
    error_.clear();
    return true;
}

int MjpegCompressor::Compress(const DecodeTarget& picture, Sample& out) {
    out = Sample();
    if (!CheckPicture(picture))
        return -1;
    tjhandle h = static_cast<tjhandle>(handle_);
    unsigned char* dst = buffer_;
    unsigned long size = bufferBytes_;
    int pixelFormat = picture.bitCount == 24 ? TJPF_BGR : TJPF_BGRX;
    if (tjCompress2(h, picture.bits, width_, static_cast<int>(picture.stride), height_, pixelFormat,
                    &dst, &size, kSubsampling, jpegQuality_,
                    TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0) {
        error_ = info_.name + ": " + tjGetErrorStr2(h);
        return -1;
    }
    // The data points into buffer_: the next Compress overwrites it and End frees it.
    out.data = dst;
    out.size = size;
    out.keyFrame = true;
    return 1;
}

void MjpegCompressor::End() {
    if (buffer_)
        tjFree(buffer_);
    buffer_ = nullptr;
    bufferBytes_ = 0;
    started_ = false;
}

} // namespace orvik
