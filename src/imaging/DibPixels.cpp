// Dib: fills, compositing, keys, alpha, grey mapping and field rebuilding.
#include "imaging/Dib.h"

#include "base/DiagnosticsLog.h"
#include "imaging/DibClip.h"
#include "imaging/DibRows.h"
#include "imaging/PixelKernels.h"

#include <algorithm>
#include <cstring>

namespace orvik {

// Fills a rectangle, or the whole image when rect is null, with one pixel value. Only uncompressed
// 8, 24 and 32-bit images are clipped and filled per pixel. Any other format can only be filled
// whole, with the low byte of value repeated. Returns 1 on success, including a rectangle that
// clips to nothing, and 0 when there is no bitmap or a rect is given for a format that cannot take
// one.
int Dib::Set(uint32_t value, const Rect* rect) {
    if (IsEmpty() || !bits_) {
        LogMessage("Dib::Set no bitmap\n");
        return 0;
    }
    int bits = BitCount();
    if (!IsUncompressed() || (bits != 8 && bits != 24 && bits != 32)) {
        if (rect) {
            LogMessage("Dib::Set invalid bitcount\n");
            return 0;
        }
        // Whole-buffer byte fill over ImageSize bytes: for value 0x1234 every byte becomes 0x34,
        // whatever the pixel layout.
        std::memset(bits_, static_cast<int>(value & 0xFF), ImageSize());
        return 1;
    }
    // A rect of (-5, -5, 10, 10) on an 8 x 8 image clips to (0, 0, 8, 8); a rect lying wholly
    // outside gives an empty result and an early success.
    Rect r = (rect ? *rect : Rect(0, 0, Width(), AbsHeight()))
                 .Intersect(Rect(0, 0, Width(), AbsHeight()));
    if (r.IsEmpty())
        return 1;
    DibRows rows(*this);
    int ps = PixelSize(), w = r.Width();
    size_t bytes = static_cast<size_t>(w) * ps;
    // Only this first clipped row is written pixel by pixel; every later row of the rectangle is a
    // memcpy of these bytes.
    uint8_t* first = rows.Row(r.top) + static_cast<ptrdiff_t>(r.left) * ps;
    if (bits == 8) {
        std::memset(first, static_cast<int>(value & 0xFF), bytes);
    } else if (bits == 24) {
        // Bytes go to memory highest byte of value first: 0x00112233 writes 0x11, 0x22, 0x33 into
        // each pixel.
        uint8_t px[3] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value)};
        for (int x = 0; x < w; ++x)
            std::memcpy(first + 3 * x, px, 3);
    } else {
        // The four bytes of value are copied in host byte order, so the same value can lay out
        // differently than in the 24-bit branch.
        for (int x = 0; x < w; ++x)
            std::memcpy(first + 4 * x, &value, 4);
    }
    // The other rows copy the first.
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(rows.Row(y) + static_cast<ptrdiff_t>(r.left) * ps, first, bytes);
    return 1;
}

// Fills the part of outer (default: the whole image) that lies outside inner (default: the whole
// image), both clipped to the image first. With a null inner nothing is filled, because nothing of
// outer lies outside the image. The left and right bands run the full height of outer, so the
// corners are written twice with the same value.
int Dib::FillOutside(uint32_t value, const Rect* outer, const Rect* inner) {
    Rect image(0, 0, Width(), AbsHeight());
    Rect o = outer ? outer->Intersect(image) : image;
    Rect n = inner ? inner->Intersect(image) : image;
    if (o.IsEmpty())
        return 1;
    // For o = (0, 0, 10, 10) and n = (2, 3, 8, 7): above (0, 0, 10, 3), below (0, 7, 10, 10),
    // right (8, 0, 10, 10) and left (0, 0, 2, 10).
    Rect bands[4] = {
        Rect(o.left, o.top, o.right, n.top),       // above
        Rect(o.left, n.bottom, o.right, o.bottom), // below
        Rect(n.right, o.top, o.right, o.bottom),   // right, full height
        Rect(o.left, o.top, n.left, o.bottom),     // left, full height
    };
    // Each band is tried even after one fails; the result is 0 if any Set returned 0.
    int ok = 1;
    for (const Rect& b : bands) {
        // Trimming to o keeps a band from reaching past outer when inner sticks out beyond it.
        Rect band = b.Intersect(o);
        if (!band.IsEmpty())
            ok &= Set(value, &band);
    }
    return ok;
}

// Blends source into this 24-bit image through a per-pixel alpha image that shares the source's
// coordinates. The blending of each row is left to a kernel chosen by the source's bytes per pixel
// (3 or 4), the alpha's bytes per pixel (1 or 4) and whether the source is premultiplied. Returns
// 0 on an unsupported depth, a missing buffer or compressed data, and 1 otherwise, including a
// clip that leaves nothing.
int Dib::Composite(const Dib& source, const Dib& alpha, const Rect* targetRect,
                   const Point* sourcePoint, bool premultiplied) {
    int ab = alpha.BitCount(), sb = source.BitCount();
    if (BitCount() != 24 || (sb != 24 && sb != 32) || (ab != 8 && ab != 32) || !bits_ ||
        !source.bits_ || !alpha.bits_ || !IsUncompressed() || !source.IsUncompressed() ||
        !alpha.IsUncompressed()) {
        LogMessage("Dib::Composite invalid bitcount\n");
        return 0;
    }
    // The alpha picture uses the source's coordinates and is clipped too.
    DibClip clip(*this, source, &alpha, targetRect, sourcePoint);
    // DibClip yields a target and a source rectangle of the same size; the loop takes w and h from
    // the target one.
    if (clip.IsEmpty())
        return 1;
    DibRows tRows(*this), sRows(source), aRows(alpha);
    const int w = clip.target.Width(), h = clip.target.Height();
    // For a 32-bit alpha image, aOff points each row at byte 3, the fourth byte of each pixel, and
    // aps steps four bytes per pixel.
    const int sps = sb / 8, aps = ab / 8, aOff = ab == 32 ? 3 : 0;
    const PixelKernels::CompositeRow row = PixelKernels::CompositeRowFor(sps, aps, premultiplied);
    // Rows in the order the target holds them in memory, which the
    // processor's prefetching follows best; a source that is this image
    // itself is laid from the top row down.
    const bool upwards = tRows.stride < 0 && &source != this;
    for (int k = 0; k < h; ++k) {
        // With h = 3 and upwards set, i runs 2, 1, 0; the same i indexes the target, source and
        // alpha rows, so the pairing of rows does not change, only the visiting order.
        const int i = upwards ? h - 1 - k : k;
        uint8_t* d = tRows.Row(clip.target.top + i) + 3 * clip.target.left;
        const uint8_t* s = sRows.Row(clip.source.top + i) + sps * clip.source.left;
        const uint8_t* a = aRows.Row(clip.source.top + i) + aps * clip.source.left + aOff;
        row(d, s, a, w);
    }
    return 1;
}

// Builds an 8-bit mask from source: 0 where a pixel's bytes equal the first pixel of source row 0,
// 255 everywhere else. Only the overlap of the two sizes is written. The target gets a
// black-to-white ramp so the mask shows as black and white.
int Dib::SelfKey(const Dib& source) {
    if (BitCount() != 8 || !IsUncompressed() || !bits_) {
        LogMessage("Dib::SelfKey invalid bitcount\n");
        return 0;
    }
    // The key is compared a whole pixel at a time, which sub-byte pixels
    // do not have.
    if (source.IsEmpty() || !source.bits_ || !source.IsUncompressed() || source.BitCount() < 8) {
        LogMessage("Dib::SelfKey invalid source\n");
        return 0;
    }
    SetColorRamp(256, kBlack, kWhite);
    DibRows tRows(*this), sRows(source);
    const int ps = source.PixelSize();
    const int w = std::min(Width(), source.Width()), h = std::min(AbsHeight(), source.AbsHeight());
    // The key buffer is zeroed and holds up to four bytes, and memcmp compares just ps of them, so
    // 8, 16, 24 and 32-bit sources all fit.
    uint8_t key[4] = {};
    std::memcpy(key, sRows.Row(0), ps);
    for (int y = 0; y < h; ++y) {
        uint8_t* t = tRows.Row(y);
        const uint8_t* s = sRows.Row(y);
        if (ps == 3) {
            PixelKernels::Key24(t, s, w, key);
        } else {
            for (int x = 0; x < w; ++x, s += ps)
                t[x] = std::memcmp(s, key, ps) == 0 ? 0 : 255;
        }
    }
    return 1;
}

// Copies byte 3 of each 32-bit source pixel into the matching 8-bit target pixel over the
// overlapping area. The grey ramp makes alpha 255 show as white and 0 as black.
int Dib::ExtractAlpha(const Dib& source) {
    if (BitCount() != 8 || !IsUncompressed() || !bits_) {
        LogMessage("Dib::ExtractAlpha: target bitcount != 8\n");
        return 0;
    }
    if (source.BitCount() != 32 || !source.IsUncompressed() || !source.bits_) {
        LogMessage("Dib::ExtractAlpha: source bitcount != 32\n");
        return 0;
    }
    SetColorRamp(256, kBlack, kWhite);
    DibRows tRows(*this), sRows(source);
    const int w = std::min(Width(), source.Width()), h = std::min(AbsHeight(), source.AbsHeight());
    for (int y = 0; y < h; ++y) {
        uint8_t* t = tRows.Row(y);
        const uint8_t* s = sRows.Row(y) + 3;
        for (int x = 0; x < w; ++x)
            t[x] = s[4 * x];
    }
    return 1;
}

// Writes each 8-bit source value into byte 3 of the matching 32-bit target pixel over the
// overlapping area. The other three bytes of each target pixel and the target's colour table are
// left untouched.
int Dib::CopyAlpha(const Dib& source) {
    if (source.BitCount() != 8 || !source.IsUncompressed() || !source.bits_) {
        LogMessage("Dib::CopyAlpha: source bitcount != 8\n");
        return 0;
    }
    if (BitCount() != 32 || !IsUncompressed() || !bits_) {
        LogMessage("Dib::CopyAlpha: target bitcount != 32\n");
        return 0;
    }
    DibRows tRows(*this), sRows(source);
    const int w = std::min(Width(), source.Width()), h = std::min(AbsHeight(), source.AbsHeight());
    for (int y = 0; y < h; ++y) {
        uint8_t* t = tRows.Row(y) + 3;
        const uint8_t* s = sRows.Row(y);
        for (int x = 0; x < w; ++x)
            t[4 * x] = s[x];
    }
    return 1;
}

// Recreates this image as an 8-bit grey image of the source's size. Palette pixels of 4 and 8 bits
// map through the mean of their table entry. 16-bit pixels are widened from their 555 or 565
// fields and averaged, and 24-bit pixels average their three bytes. Returns 0 and leaves this
// image as it was if any check fails before Create.
int Dib::MapToGreyScale(const Dib& source) {
    if (source.IsEmpty() || !source.bits_) {
        LogMessage("Dib::MapToGreyScale no bitmap\n");
        return 0;
    }
    int bits = source.BitCount();
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24) {
        LogMessage("Dib::MapToGreyScale invalid pixel size\n");
        return 0;
    }
    if (bits == 16 && source.Get16BitLayout() == layoutInvalid) {
        LogMessage("Dib::Map16ToGreyScale invalid format\n");
        return 0;
    }
    // This image is recreated: a source that is this image, or whose rows
    // are run-length coded, is read through a temporary.
    RefPtr<Dib> temp;
    const Dib* src = &source;
    // The run-length source is first expanded into an 8-bit temporary; setting bits to 8 then
    // sends the 4 and 8-bit cases both through the palette path.
    if (source.IsRunLengthCoded()) {
        temp = new Dib;
        if (!temp->Create(source.Width(), source.AbsHeight(), 8) || !temp->CopyColorTable(source) ||
            !temp->Copy(source))
            return 0;
        src = temp.get();
        bits = 8;
    } else if (&source == this) {
        temp = new Dib;
        temp->TakeOver(*this);
        src = temp.get();
    } else if (!source.IsUncompressed()) {
        LogMessage("Dib::MapToGreyScale invalid pixel size\n");
        return 0;
    }
    int w = src->Width(), h = src->AbsHeight();
    uint8_t grey[256];
    if (bits <= 8) {
        RgbQuad table[256] = {};
        // Only the first n indices use table colours; an index past n maps to itself, so index 200
        // becomes grey 200. Entry (blue 30, green 60, red 90) gives (30 + 60 + 90) / 3 = 60.
        int n = std::min(src->GetColorTable(table), src->ColorCount());
        for (int i = 0; i < 256; ++i)
            grey[i] =
                i < n ? static_cast<uint8_t>((table[i].blue + table[i].green + table[i].red) / 3)
                      : static_cast<uint8_t>(i);
    }
    // The 16-bit layout is taken from src before Create replaces this image.
    Layout16 layout = bits == 16 ? src->Get16BitLayout() : layoutInvalid;
    if (!Create(w, h, 8, false))
        return 0;
    SetColorRamp(256, kBlack, kWhite);
    DibRows tRows(*this), sRows(*src);
    for (int y = 0; y < h; ++y) {
        uint8_t* t = tRows.Row(y);
        const uint8_t* s = sRows.Row(y);
        switch (bits) {
        case 4:
            for (int x = 0; x < w; ++x)
                t[x] = grey[(x & 1) ? s[x >> 1] & 15 : s[x >> 1] >> 4];
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                t[x] = grey[s[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                // Each 16-bit pixel is read low byte first.
                unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                // Each 5-bit field is scaled by 8 and the 6-bit green of 565 by 4, then summed.
                // For 0x7FFF in 555 that is 248 * 3 = 744, and (744 + 1) / 3 = 248.
                unsigned k =
                    layout == layout555
                        ? (((v >> 10) & 31) << 3) + (((v >> 5) & 31) << 3) + ((v & 31) << 3)
                        : (((v >> 11) & 31) << 3) + (((v >> 5) & 63) << 2) + ((v & 31) << 3);
                t[x] = static_cast<uint8_t>((k + 1) / 3);
            }
            break;
        default:
            for (int x = 0; x < w; ++x, s += 3)
                t[x] = static_cast<uint8_t>((s[0] + s[1] + s[2] + 1) / 3);
            break;
        }
    }
    return 1;
}

// Flips every bit of LineSize bytes in each row. This acts on stored bytes, not on colours: in an
// 8-bit palette image index 5 becomes 250, and the colour table is left alone.
int Dib::Invert() {
    if (IsEmpty() || !bits_ || !IsUncompressed()) {
        LogMessage("Dib::Invert invalid format\n");
        return 0;
    }
    DibRows rows(*this);
    int line = LineSize();
    for (int y = 0; y < rows.count; ++y) {
        uint8_t* r = rows.Row(y);
        for (int x = 0; x < line; ++x)
            r[x] = static_cast<uint8_t>(~r[x]);
    }
    return 1;
}

// Rewrites every other row as the rounded byte-wise mean of the rows above and below it: the even
// rows when keepOdd is true, the odd rows otherwise. At the first and last rows the missing
// neighbour is the row itself. Averaging is per byte, so with multi-byte pixels each byte is
// averaged separately. For example, bytes 10 and 13 give (10 + 13 + 1) >> 1 = 12.
int Dib::RebuildField(bool keepOdd) {
    if (IsEmpty() || !bits_ || !IsUncompressed()) {
        LogMessage("Dib::RebuildField invalid format\n");
        return 0;
    }
    DibRows rows(*this);
    int line = LineSize(), h = rows.count;
    for (int y = keepOdd ? 0 : 1; y < h; y += 2) {
        const uint8_t* above = rows.Row(std::max(y - 1, 0));
        const uint8_t* below = rows.Row(std::min(y + 1, h - 1));
        uint8_t* r = rows.Row(y);
        for (int x = 0; x < line; ++x)
            r[x] = static_cast<uint8_t>((above[x] + below[x] + 1) >> 1);
    }
    return 1;
}

} // namespace orvik
