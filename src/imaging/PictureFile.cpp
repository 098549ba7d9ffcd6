#include "imaging/PictureFile.h"

#include "base/DiagnosticsLog.h"
#include "imaging/ExifOrientation.h"
#include "platform/codec/PictureReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace orvik {

namespace {

// The segments of a JPEG file before its picture data lie in its first
// bytes; an EXIF block is at most 64 KiB.
constexpr size_t kHeadBytes = 128 * 1024;

// A bottom-up picture's memory as the codec layer's target.
DecodeTarget TargetOf(const Dib& picture) {
    DecodeTarget t;
    t.width = picture.Width();
    t.height = picture.AbsHeight();
    t.bitCount = picture.BitCount();
    t.stride = static_cast<size_t>(picture.LineSize());
    t.bits = picture.Bits();
    return t;
}

// A new bottom-up picture of `bits` (24 or 32) holding `picture` (24 or 32
// bits, either row order): its alpha kept at 32 bits (255 for a 24-bit
// picture), dropped at 24 bits, which lays premultiplied colour on black.
RefPtr<Dib> Repack(const Dib& picture, int bits) {
    const int w = picture.Width(), h = picture.AbsHeight();
    const int from = picture.BitCount() / 8, to = bits / 8;
    RefPtr<Dib> out = new Dib;
    if (!out->Create(w, h, bits))
        return nullptr;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = picture.PixelAddress(0, y);
        uint8_t* d = out->PixelAddress(0, y);
        for (int x = 0; x < w; ++x, s += from, d += to) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (to == 4)
                d[3] = from == 4 ? s[3] : 255;
        }
    }
    return out;
}

// The decoders give each pixel's colour as it is; the system's 32-bit
// pictures hold it multiplied by the pixel's alpha, as titles do and as the
// keyer lays them over the video.
void Premultiply(Dib& picture) {
    for (int y = 0; y < picture.AbsHeight(); ++y) {
        uint8_t* p = picture.PixelAddress(0, y);
        for (int x = 0; x < picture.Width(); ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
    }
}

} // namespace

const std::vector<std::string>& PictureFileExtensions() {
    static const std::vector<std::string> extensions = {".bmp",  ".jpg", ".jpeg", ".png",
                                                        ".webp", ".gif", ".tif",  ".tiff"};
    return extensions;
}

bool HasTransparency(const Dib& picture) {
    if (picture.BitCount() != 32 || !picture.IsUncompressed())
        return false;
    bool below = false, nonZero = false;
    for (int y = 0; y < picture.AbsHeight(); ++y) {
        const uint8_t* p = picture.PixelAddress(0, y);
        for (int x = 0; x < picture.Width(); ++x, p += 4) {
            below = below || p[3] != 255;
            nonZero = nonZero || p[3] != 0;
        }
    }
    return below && nonZero;
}

int LoadPictureFile(Dib& out, const std::string& path, std::string* why, PictureFacts* facts) {
    out.Release();
    if (facts)
        *facts = PictureFacts();
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return 0;
    };
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail("the file cannot be opened");
    std::vector<uint8_t> head(kHeadBytes);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    file.close();
    if (head.empty())
        return fail("the file is empty");
    PictureFacts found;
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') {
        // Bitmap files through the system's own reader.
        if (!out.LoadFromFile(path) || out.Width() <= 0 || out.AbsHeight() <= 0) {
            out.Release();
            if (facts)
                facts->kind = "BMP";
            return fail("BMP data damaged, or a form of bitmap that is not read");
        }
        found.kind = "BMP";
        found.width = out.Width();
        found.height = out.AbsHeight();
        found.transparency = HasTransparency(out);
    } else {
        PictureReader reader;
        if (!reader.Read(path, why)) {
            if (facts)
                facts->kind = reader.Kind();
            return 0;
        }
        const int bits = reader.MayHaveAlpha() ? 32 : 24;
        RefPtr<Dib> decoded = new Dib;
        if (!decoded->Create(reader.Width(), reader.Height(), bits) ||
            !reader.Convert(TargetOf(*decoded)))
            return fail(reader.Kind() + " picture cannot be converted");
        found.kind = reader.Kind();
        found.transparency = bits == 32 && HasTransparency(*decoded);
        if (found.transparency) {
            Premultiply(*decoded);
        } else if (bits == 32) {
            decoded = Repack(*decoded, 24);
            if (!decoded)
                return fail("out of memory");
        }
        if (found.kind == "JPEG") {
            const int orientation = JpegExifOrientation(head.data(), head.size());
            if (orientation > 1) {
                decoded = OrientPicture(*decoded, orientation);
                if (!decoded)
                    return fail("out of memory");
                found.orientation = orientation;
            }
        }
        found.width = decoded->Width();
        found.height = decoded->AbsHeight();
        out.TakeOver(*decoded);
    }
    if (facts)
        *facts = found;
    return 1;
}

RefPtr<Dib> OrientPicture(const Dib& picture, int orientation) {
    const int bits = picture.BitCount();
    if (orientation < 1 || orientation > 8 || (bits != 24 && bits != 32))
        return nullptr;
    const int w = picture.Width(), h = picture.AbsHeight(), n = bits / 8;
    // 5 to 8 swap rows and columns.
    const bool turned = orientation >= 5;
    RefPtr<Dib> out = new Dib;
    if (!out->Create(turned ? h : w, turned ? w : h, bits))
        return nullptr;
    const int ow = out->Width(), oh = out->AbsHeight();
    for (int oy = 0; oy < oh; ++oy) {
        uint8_t* d = out->PixelAddress(0, oy);
        for (int ox = 0; ox < ow; ++ox, d += n) {
            // The stored pixel shown at (ox, oy).
            int x = ox, y = oy;
            switch (orientation) {
            case 2: // mirrored left to right
                x = w - 1 - ox;
                break;
            case 3: // half a turn
                x = w - 1 - ox;
                y = h - 1 - oy;
                break;
            case 4: // mirrored top to bottom
                y = h - 1 - oy;
                break;
            case 5: // mirrored about the diagonal from the top left
                x = oy;
                y = ox;
                break;
            case 6: // stored a quarter turn anticlockwise: shown turned clockwise
                x = oy;
                y = h - 1 - ox;
                break;
            case 7: // mirrored about the other diagonal
                x = w - 1 - oy;
                y = h - 1 - ox;
                break;
            case 8: // stored a quarter turn clockwise: shown turned anticlockwise
                x = w - 1 - oy;
                y = ox;
                break;
            default:
                break;
            }
            std::memcpy(d, picture.PixelAddress(0, y) + static_cast<size_t>(x) * n, n);
        }
    }
    return out;
}

Rect FittedRect(int w, int h, int width, int height, double pixelAspect) {
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return Rect(0, 0, 0, 0);
    const double aspect = pixelAspect > 0 ? pixelAspect : 1.0;
    // As wide as the frame's height allows and as tall as its width allows,
    // each rounded to the nearest pixel, and the smaller pair kept.
    const double wide = std::round(double(height) * w / (double(h) * aspect));
    const double tall = std::round(double(width) * aspect * h / w);
    const int fw = std::clamp(static_cast<int>(std::min<double>(wide, width)), 1, width);
    const int fh = std::clamp(static_cast<int>(std::min<double>(tall, height)), 1, height);
    const int left = (width - fw) / 2, top = (height - fh) / 2;
    return Rect(left, top, left + fw, top + fh);
}

RefPtr<Dib> FitPicture(const Dib& picture, int width, int height, int bits, double pixelAspect) {
    if (picture.IsEmpty() || picture.Width() <= 0 || picture.AbsHeight() <= 0 || width <= 0 ||
        height <= 0)
        return nullptr;
    // The work is done at 32 bits only for a picture keeping transparency.
    const bool clear = bits == 32 && HasTransparency(picture);
    const int workBits = clear ? 32 : 24;
    RefPtr<Dib> source;
    if (picture.BitCount() == 24 || picture.BitCount() == 32) {
        source = Repack(picture, workBits);
    } else {
        // Palette and 16-bit bitmaps: true colour first.
        RefPtr<Dib> rgb = new Dib;
        if (!rgb->Create(picture.Width(), picture.AbsHeight(), 24) || !rgb->Copy(picture))
            return nullptr;
        source = rgb;
    }
    if (!source)
        return nullptr;
    const Rect at = FittedRect(source->Width(), source->AbsHeight(), width, height, pixelAspect);
    RefPtr<Dib> scaled = source;
    if (at.Width() != source->Width() || at.Height() != source->AbsHeight()) {
        scaled = new Dib;
        if (!scaled->Create(at.Width(), at.Height(), workBits) ||
            !ScalePackedPicture(TargetOf(*source), TargetOf(*scaled))) {
            LogMessage("FitPicture: can't scale %d x %d to %d x %d\n", source->Width(),
                       source->AbsHeight(), at.Width(), at.Height());
            return nullptr;
        }
    }
    // Black all round: a new picture is zeros, clear black at 32 bits.
    RefPtr<Dib> canvas = new Dib;
    if (!canvas->Create(width, height, bits == 32 ? 32 : workBits))
        return nullptr;
    const int n = workBits / 8, m = canvas->BitCount() / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* d = canvas->PixelAddress(0, y);
        const bool inside = y >= at.top && y < at.bottom;
        const uint8_t* s = inside ? scaled->PixelAddress(0, y - at.top) : nullptr;
        for (int x = 0; x < width; ++x, d += m) {
            if (inside && x >= at.left && x < at.right) {
                std::memcpy(d, s + static_cast<size_t>(x - at.left) * n, n);
                if (m == 4 && n == 3)
                    d[3] = 255;
            } else if (m == 4 && !clear) {
                d[3] = 255;
            }
        }
    }
    if (bits == 24 || bits == 32)
        return canvas;
    RefPtr<Dib> other = new Dib;
    if (!other->Create(width, height, bits) || !other->Copy(*canvas))
        return nullptr;
    return other;
}

} // namespace orvik
