/*
 * Decodes motion-JPEG samples into caller-described pictures through TurboJPEG, with libavcodec's
 * MJPEG decoder as a fallback. Send only keeps a copy of the sample and Next decodes it, so at
 * most one picture is pending and every picture counts as intra. DecodeInto chooses the path by
 * the picture's own header: a picture of the target's size goes straight into it, a much lower one
 * is taken as fields and woven by DecodeFields, coarse mode takes block means through DecodeCoarse
 * and AreaScaler, and any other size is decoded, reduced where possible, into temp_ and scaled by
 * libswscale. TurboJPEG failures on the exact paths go to Fallback.
 */
#include "platform/codec/MjpegDecompressor.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace orvik {

namespace {

int PixelFormatFor(int bitCount) {
    // Any bit count other than 8 or 24 gets four bytes a pixel.
    return bitCount == 8 ? TJPF_GRAY : bitCount == 24 ? TJPF_BGR : TJPF_BGRX;
}

// The reduction TurboJPEG decodes a `width` x `height` picture at that is
// smallest while still at least `minWidth` x `minHeight`: a smaller picture
// is decoded from fewer coefficients, far faster than the whole picture.
// Null when no reduction is that large.
const tjscalingfactor* Reduction(int width, int height, int minWidth, int minHeight) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    const tjscalingfactor* best = nullptr;
    int bestWidth = 0;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor& f = factors[i];
        // Factors of one or more would not reduce, so only those below one are weighed.
        if (f.num >= f.denom)
            continue;
        int w = TJSCALED(width, f), h = TJSCALED(height, f);
        if (w < minWidth || h < minHeight)
            continue;
        // Example: 1440 x 1080 asked as 300 x 200: 1/4 gives 360 x 270 and is kept, 1/8 gives 180
        // x 135, too small, so 1/4 wins.
        if (!best || w < bestWidth) {
            best = &f;
            bestWidth = w;
        }
    }
    return best;
}

} // namespace

std::unique_ptr<MjpegDecompressor> MjpegDecompressor::Create(const BitmapInfoHeader& header,
                                                             const std::vector<uint8_t>& format,
                                                             std::string* error) {
    std::unique_ptr<MjpegDecompressor> d(new MjpegDecompressor);
    d->input_ = header;
    d->format_ = format;
    d->handle_ = tjInitDecompress();
    if (!d->handle_) {
        if (error)
            *error = std::string("cannot start TurboJPEG: ") + tjGetErrorStr2(nullptr);
        return nullptr;
    }
    return d;
}

MjpegDecompressor::~MjpegDecompressor() {
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
}

bool MjpegDecompressor::Send(const uint8_t* data, size_t size, int64_t tag) {
    // Copied, so the caller's buffer need not outlive the call; a second Send before Next replaces
    // the first sample unread.
    pending_.assign(data, data + size);
    hasPending_ = true;
    pendingTag_ = tag;
    return true;
}

bool MjpegDecompressor::Ready(int64_t* tag, bool* intra) const {
    if (tag)
        *tag = hasPending_ ? pendingTag_ : -1;
    if (intra)
        *intra = true;
    return hasPending_;
}

int MjpegDecompressor::Next(const DecodeTarget& out) {
    if (!hasPending_)
        return 0;
    // Cleared before decoding, so a picture that fails is not tried again by the next call.
    hasPending_ = false;
    return DecodeInto(pending_.data(), pending_.size(), out) ? 1 : -1;
}

bool MjpegDecompressor::Decode(const uint8_t* data, size_t size, uint8_t* dst, int width, int pitch,
                               int height, int pixelFormat, int flags) {
    tjhandle h = static_cast<tjhandle>(handle_);
    // Chroma as stored gives a 4:2:2 picture back unchanged through the
    // 4:2:2 compressor; a 4:2:0 one (a camera's, ffmpeg's) would come out
    // with its chroma rows doubled, coarser than interpolated.
    int w = 0, hgt = 0, subsampling = -1, colours = 0;
    if (plainChroma_ &&
        tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &hgt, &subsampling,
                            &colours) == 0 &&
        subsampling == TJSAMP_422)
        flags |= TJFLAG_FASTUPSAMPLE;
    if (tjDecompress2(h, data, static_cast<unsigned long>(size), dst, width, pitch, height,
                      pixelFormat, flags) == 0)
        return true;
    // A warning (a damaged but decodable picture) still leaves a picture.
    return tjGetErrorCode(h) == TJERR_WARNING;
}

size_t MjpegDecompressor::FindSecondPicture(const uint8_t* data, size_t size) {
    // Starts past the first picture's start marker. Each FF D9 (end of picture) found is followed
    // by a look, within 1024 bytes, for FF D8 FF, the start of another picture; when none is there
    // the search goes on to later FF bytes. Returns that offset, or 0 when no second picture is
    // found.
    for (size_t i = 2; i + 1 < size; ++i) {
        const void* hit = std::memchr(data + i, 0xFF, size - i - 1);
        if (!hit)
            return 0;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (data[i + 1] != 0xD9)
            continue;
        // After the end of the first picture, perhaps after some padding.
        size_t end = std::min(size, i + 2 + 1024);
        for (size_t j = i + 2; j + 2 < end; ++j)
            if (data[j] == 0xFF && data[j + 1] == 0xD8 && data[j + 2] == 0xFF)
                return j;
    }
    return 0;
}

int MjpegDecompressor::Polarity(const uint8_t* data, size_t size) {
    size_t i = 2;
    // Walks the marker segments after the start marker until the scan or the end; each segment's
    // big-endian length counts its own two length bytes, so the next marker lies at i + 2 +
    // length.
    while (i + 4 <= size && data[i] == 0xFF) {
        uint8_t marker = data[i + 1];
        if (marker == 0xDA || marker == 0xD9) // start of scan, end of image
            break;
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        size_t length = size_t(data[i + 2]) << 8 | data[i + 3];
        // A length under 2 is malformed and would not move the walk forward.
        if (length < 2)
            break;
        // An APP0 segment tagged "AVI1" holds the field order in the byte after the tag; the
        // caller reads nonzero as the bottom field first, and 0 is returned when there is no such
        // segment.
        if (marker == 0xE0 && length >= 7 && i + 9 <= size &&
            std::memcmp(data + i + 4, "AVI1", 4) == 0)
            return data[i + 8];
        i += 2 + length;
    }
    return 0;
}

bool MjpegDecompressor::DecodeInto(const uint8_t* data, size_t size, const DecodeTarget& out) {
    if (!out.IsValid()) {
        error_ = "bad picture description";
        return false;
    }
    tjhandle h = static_cast<tjhandle>(handle_);
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (!data || size < 4 ||
        tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &width, &height, &subsamp,
                            &colorspace) != 0)
        return Fallback(data, size, out);
    // The picture's own header is believed only as far as its bytes and a
    // frame of a film go: decoding it allocates by the size it claims.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels > kMaxPixels || pixels > static_cast<int64_t>(size) * kJpegPixelsPerByte) {
        error_ = "the picture claims " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, more than " +
                 (pixels > kMaxPixels ? std::string("a frame may have")
                                      : "its " + std::to_string(size) + " bytes can hold");
        return false;
    }

    // A picture much lower than the frame is one field of an interlaced frame.
    if (static_cast<int64_t>(height) * 4 < static_cast<int64_t>(input_.AbsHeight()) * 3)
        return DecodeFields(data, size, width, height, out);

    int pf = PixelFormatFor(out.bitCount);
    int pitch = static_cast<int>(out.stride);
    if (out.width == width && out.height == height)
        return Decode(data, size, out.bits, width, pitch, height, pf, TJFLAG_BOTTOMUP) ||
               Fallback(data, size, out);
    // Coarsely (smaller than the picture): every block's mean, scaled.
    if (coarse_ && out.width <= width && out.height <= height &&
        DecodeCoarse(data, size, width, height, out))
        return true;
    int factors = 0;
    const tjscalingfactor* sf = tjGetScalingFactors(&factors);
    // A size one of TurboJPEG's own factors reaches is decoded at that size into the target, with
    // no scaling pass.
    for (int i = 0; sf && i < factors; ++i) {
        if (TJSCALED(width, sf[i]) == out.width && TJSCALED(height, sf[i]) == out.height)
            return Decode(data, size, out.bits, out.width, pitch, out.height, pf,
                          TJFLAG_BOTTOMUP) ||
                   Fallback(data, size, out);
    }
    // Any other size: decoded whole, or reduced as far as the size allows,
    // then scaled by libswscale.
    if (const tjscalingfactor* f = Reduction(width, height, out.width, out.height)) {
        // width and height become the reduced size the scaler starts from; with no factor large
        // enough the whole picture is decoded.
        const tjscalingfactor factor = *f;
        width = TJSCALED(width, factor);
        height = TJSCALED(height, factor);
    }
    size_t row = static_cast<size_t>(width) * 3;
    temp_.resize(row * static_cast<size_t>(height));
    if (!Decode(data, size, temp_.data(), width, static_cast<int>(row), height, TJPF_BGR, 0))
        return Fallback(data, size, out);
    const uint8_t* planes[4] = {temp_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(row), 0, 0, 0};
    if (!scaler_.Convert(planes, strides, AV_PIX_FMT_BGR24, width, height, out)) {
        error_ = "cannot scale the picture";
        return false;
    }
    return true;
}

bool MjpegDecompressor::DecodeCoarse(const uint8_t* data, size_t size, int width, int height,
                                     const DecodeTarget& out) {
    // An eighth across and down: TurboJPEG takes each block's mean and
    // skips every transform.
    const tjscalingfactor eighth{1, 8};
    int w = TJSCALED(width, eighth), h = TJSCALED(height, eighth);
    int channels = out.bitCount == 8 ? 1 : 3;
    size_t row = static_cast<size_t>(w) * channels;
    temp_.resize(row * static_cast<size_t>(h));
    // A failure returns false without Fallback, so DecodeInto goes on to its other paths.
    if (!Decode(data, size, temp_.data(), w, static_cast<int>(row), h,
                channels == 1 ? TJPF_GRAY : TJPF_BGR, 0))
        return false;
    area_.Scale(temp_.data(), w, h, row, channels, out);
    return true;
}

void MjpegDecompressor::AreaScaler::Taps(int src, int dst, std::vector<Tap>& taps,
                                         std::vector<int>& first) {
    // For each of dst outputs, the source samples it overlaps and their weights in kOne-ths,
    // summing to kOne; output o's taps are taps[first[o]] up to taps[first[o + 1]]. Example with
    // src 3, dst 2: scale 1.5, output 0 covers 0..1.5, so sample 0 weighs 2/3 and sample 1 weighs
    // 1/3; output 1 gives sample 1 1/3 and sample 2 2/3.
    taps.clear();
    first.assign(static_cast<size_t>(dst) + 1, 0);
    const double scale = double(src) / double(dst);
    for (int o = 0; o < dst; ++o) {
        first[o] = static_cast<int>(taps.size());
        double a = o * scale, b = (o + 1) * scale;
        int from = std::min(src - 1, static_cast<int>(std::floor(a)));
        // At least one sample, so every output has a tap even when enlarging, where a and b fall
        // in one source sample.
        int to = std::max(from + 1, std::min(src, static_cast<int>(std::ceil(b))));
        int given = 0;
        for (int s = from; s < to; ++s) {
            double cover = std::min(b, double(s + 1)) - std::max(a, double(s));
            int w = static_cast<int>(std::lround(cover / scale * kOne));
            // Zero weights are dropped except on the last sample, which must stay to take the
            // rounding.
            if (w <= 0 && s + 1 < to)
                continue;
            taps.push_back({s, std::max(w, 0)});
            given += std::max(w, 0);
        }
        // Making each output's weights sum to exactly kOne keeps a flat area at its own level.
        taps.back().weight += kOne - given; // the rounding goes to the last
    }
    first[dst] = static_cast<int>(taps.size());
}

void MjpegDecompressor::AreaScaler::Scale(const uint8_t* src, int width, int height, size_t stride,
                                          int channels, const DecodeTarget& out) {
    // Taps are rebuilt only when the sizes change; columns_ depends on them and is cleared with
    // them.
    if (width != srcWidth_ || height != srcHeight_ || out.width != dstWidth_ ||
        out.height != dstHeight_) {
        Taps(width, out.width, xTaps_, xFirst_);
        Taps(height, out.height, yTaps_, yFirst_);
        columns_.clear();
        srcWidth_ = width;
        srcHeight_ = height;
        dstWidth_ = out.width;
        dstHeight_ = out.height;
    }
    const int outChannels = out.BytesPerPixel();
    // Example: 240 columns to 1920: x * 240 / 1920 = x / 8, so each block mean fills eight pixels.
    if (out.width >= width && out.height >= height) {
        // Enlarged: each output pixel is the source pixel it lies in (the
        // block means stay what they were).
        if (columns_.size() != size_t(out.width)) {
            columns_.resize(size_t(out.width));
            for (int x = 0; x < out.width; ++x)
                columns_[size_t(x)] = static_cast<int>(int64_t(x) * width / out.width) * channels;
        }
        const int* column = columns_.data();
        for (int y = 0; y < out.height; ++y) {
            const uint8_t* in = src + stride * (int64_t(y) * height / out.height);
            uint8_t* dst = out.Row(y);
            if (channels == 1 && outChannels == 1) {
                for (int x = 0; x < out.width; ++x)
                    dst[x] = in[column[x]];
            } else if (outChannels == 3) {
                for (int x = 0; x < out.width; ++x, dst += 3) {
                    const uint8_t* p = in + column[x];
                    dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
                }
            } else {
                for (int x = 0; x < out.width; ++x, dst += 4) {
                    const uint8_t* p = in + column[x];
                    dst[0] = p[0], dst[1] = p[1], dst[2] = p[2], dst[3] = 255;
                }
            }
        }
        return;
    }
    // Separable: each source row is first combined across into across_ as sums in kOne-ths, then
    // the rows are combined down and divided by kOne * kOne, rounding to nearest.
    const size_t rowValues = static_cast<size_t>(out.width) * channels;
    // The rows scaled across, in kOne-ths of a level.
    across_.resize(rowValues * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = src + stride * y;
        uint32_t* row = across_.data() + rowValues * y;
        for (int x = 0; x < out.width; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int t = xFirst_[x]; t < xFirst_[x + 1]; ++t) {
                const uint8_t* p = in + xTaps_[t].source * channels;
                const uint32_t w = xTaps_[t].weight;
                for (int c = 0; c < channels; ++c)
                    sum[c] += p[c] * w;
            }
            for (int c = 0; c < channels; ++c)
                row[x * channels + c] = sum[c];
        }
    }
    sums_.resize(rowValues);
    for (int y = 0; y < out.height; ++y) {
        std::fill(sums_.begin(), sums_.end(), 0u);
        for (int t = yFirst_[y]; t < yFirst_[y + 1]; ++t) {
            const uint32_t* row = across_.data() + rowValues * yTaps_[t].source;
            const uint32_t w = yTaps_[t].weight;
            for (size_t i = 0; i < rowValues; ++i)
                sums_[i] += row[i] * w;
        }
        uint8_t* dst = out.Row(y);
        constexpr uint32_t kHalf = kOne * kOne / 2;
        if (outChannels == channels) {
            for (size_t i = 0; i < rowValues; ++i)
                dst[i] = static_cast<uint8_t>((sums_[i] + kHalf) / (kOne * kOne));
            continue;
        }
        // Three channels into four bytes a pixel, the fourth set to 255.
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 3; ++c)
                dst[x * outChannels + c] =
                    static_cast<uint8_t>((sums_[x * channels + c] + kHalf) / (kOne * kOne));
            dst[x * outChannels + 3] = 255;
        }
    }
}

bool MjpegDecompressor::DecodeFields(const uint8_t* data, size_t size, int width, int fieldHeight,
                                     const DecodeTarget& out) {
    // One sample may hold two JPEG pictures, one per field; with only one found, it is decoded
    // into both fields.
    size_t second = FindSecondPicture(data, size);
    const uint8_t* first = data;
    size_t firstSize = second ? second : size;
    const uint8_t* next = second ? data + second : data; // one field only: shown twice
    size_t nextSize = second ? size - second : size;
    bool bottomFirst = Polarity(data, size) != 0;
    int frameHeight = fieldHeight * 2;

    // Coarsely (smaller than the frame): the first field's block means
    // stand for the frame.
    if (coarse_ && out.width <= width && out.height <= frameHeight &&
        (out.width < width || out.height < frameHeight) &&
        DecodeCoarse(first, firstSize, width, fieldHeight, out))
        return true;

    if (out.width == width && out.height == frameHeight) {
        int pf = PixelFormatFor(out.bitCount);
        // A pitch of two rows makes each field fill every other row of the target.
        int pitch = static_cast<int>(out.stride * 2);
        // Bottom-up rows: the top field's rows start one memory row up.
        uint8_t* top = out.bits + out.stride;
        uint8_t* bottom = out.bits;
        bool ok = Decode(first, firstSize, bottomFirst ? bottom : top, width, pitch, fieldHeight,
                         pf, TJFLAG_BOTTOMUP) &&
                  Decode(next, nextSize, bottomFirst ? top : bottom, width, pitch, fieldHeight, pf,
                         TJFLAG_BOTTOMUP);
        return ok || Fallback(data, size, out);
    }
    // Each field reduced as far as leaves the woven frame twice the rows
    // asked for, so that the scaling mixes the two fields as it does those
    // of a whole frame.
    if (const tjscalingfactor* f = Reduction(width, fieldHeight, out.width, out.height)) {
        const tjscalingfactor factor = *f;
        width = TJSCALED(width, factor);
        fieldHeight = TJSCALED(fieldHeight, factor);
        frameHeight = fieldHeight * 2;
    }
    size_t row = static_cast<size_t>(width) * 3;
    temp_.resize(row * static_cast<size_t>(frameHeight));
    uint8_t* top = temp_.data();
    // Decoded top-down here (no TJFLAG_BOTTOMUP), so the top field starts at temp_'s first row and
    // the bottom field one row further.
    uint8_t* bottom = temp_.data() + row;
    int pitch = static_cast<int>(row * 2);
    if (!Decode(first, firstSize, bottomFirst ? bottom : top, width, pitch, fieldHeight, TJPF_BGR,
                0) ||
        !Decode(next, nextSize, bottomFirst ? top : bottom, width, pitch, fieldHeight, TJPF_BGR, 0))
        return Fallback(data, size, out);
    const uint8_t* planes[4] = {temp_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(row), 0, 0, 0};
    if (!scaler_.Convert(planes, strides, AV_PIX_FMT_BGR24, width, frameHeight, out)) {
        error_ = "cannot scale the picture";
        return false;
    }
    return true;
}

bool MjpegDecompressor::Fallback(const uint8_t* data, size_t size, const DecodeTarget& out) {
    if (!data || size == 0) {
        error_ = "empty picture";
        return false;
    }
    if (!fallback_) {
        // Made on first need and then kept; its header is the stream's with the compression set to
        // MJPG.
        BitmapInfoHeader header = input_;
        header.compression = 0x47504A4D; // "MJPG"
        std::string why;
        fallback_ = AvDecompressor::Create(AV_CODEC_ID_MJPEG, header, format_, &why);
        if (!fallback_) {
            error_ = "not a readable JPEG picture; " + why;
            return false;
        }
    }
    // Reset before and after each picture so nothing of one picture stays in the decoder for the
    // next, and the pixel limit is set anew from each picture's size.
    fallback_->Reset();
    fallback_->SetMaxPixels(static_cast<int64_t>(size) * kJpegPixelsPerByte);
    if (!fallback_->Send(data, size) || !fallback_->SendEnd() || fallback_->Next(out) != 1) {
        error_ = "not a readable JPEG picture";
        fallback_->Reset();
        return false;
    }
    fallback_->Reset();
    return true;
}

} // namespace orvik
