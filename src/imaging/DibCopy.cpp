// Dib: the format-converting copy.
#include "imaging/Dib.h"

#include "base/DiagnosticsLog.h"
#include "imaging/DibClip.h"
#include "imaging/DibRows.h"
#include "imaging/PixelKernels.h"
#include "imaging/RleDecoder.h"

#include <algorithm>
#include <cstring>

namespace orvik {

namespace {

// The even pixel sits in the high four bits and the odd one in the low four; x = 3 reads the low
// nibble of byte 1.
inline int Nibble(const uint8_t* row, int x) {
    uint8_t b = row[x >> 1];
    return (x & 1) ? b & 15 : b >> 4;
}

// Changes only the four bits of pixel x and keeps its neighbour in the same byte; v is cut to
// 0..15 first.
inline void SetNibble(uint8_t* row, int x, int v) {
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 15))
                : static_cast<uint8_t>((b & 0x0F) | ((v & 15) << 4));
}

// The leftmost pixel is the most significant bit of its byte; x = 10 reads byte 1 shifted right by
// 7 - 2 = 5.
inline int Bit(const uint8_t* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Any nonzero v sets the bit and zero clears it; the other seven pixels of the byte keep their
// values.
inline void SetBit(uint8_t* row, int x, int v) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>(v ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

} // namespace

// Tries, in order, a whole-image block copy, run-length decoding, same-depth row moves and
// per-pixel conversion. It returns 1 also when clipping leaves nothing, and 0 with a log line for
// missing pixels or an unsupported pair of forms.
int Dib::Copy(const Dib& source, const Rect* targetRect, const Point* sourcePoint) {
    if (IsEmpty() || source.IsEmpty() || !bits_ || !source.bits_) {
        LogMessage("Dib::Copy no bitmap\n");
        return 0;
    }
    const int S = source.BitCount(), T = BitCount();
    const uint32_t K = source.GetCompression();

    // The loops below take their width and height from the clipped target and their starting
    // source pixel from the clipped source corner.
    DibClip clip(*this, source, nullptr, targetRect, sourcePoint);
    if (clip.IsEmpty())
        return 1;
    const Rect& tr = clip.target;
    const int w = tr.Width(), h = tr.Height();
    const int sx0 = clip.source.left, sy0 = clip.source.top;

    // One block copy for images of the same form.
    if (S == T && K == GetCompression() && tr == Rect(0, 0, Width(), AbsHeight()) &&
        Width() == source.Width() && Height() == source.Height()) {
        // Copying an image onto itself in full needs no work; the smaller image size keeps the
        // copy inside both buffers.
        if (&source != this)
            std::memcpy(bits_, source.bits_, std::min(ImageSize(), source.ImageSize()));
        return 1;
    }
    // Every later path writes through DibRows at row strides, so a run-length coded target cannot
    // be written here.
    if (!IsUncompressed()) {
        LogMessage("Dib::Copy unimplemented format\n");
        return 0;
    }
    DibRows tRows(*this);

    // Run-length coded sources decode into the whole target from its bottom
    // row, the rectangles aside.
    if ((K == compressionRle8 && S == 8) || (K == compressionRle4 && S == 4)) {
        if (T != 8 && T != 24) {
            LogMessage("Dib::Copy unimplemented format\n");
            return 0;
        }
        // With a 24-bit target a nonzero source point is only logged, and decoding still starts at
        // the origin; an 8-bit target logs nothing.
        if (sourcePoint && (sourcePoint->x != 0 || sourcePoint->y != 0) && T == 24)
            LogMessage(S == 8 ? "Dib::CopyRle8To24 copy with offset not implemented\n"
                              : "Dib::CopyRle4To24 copy with offset not implemented\n");
        RgbQuad table[256] = {};
        source.GetColorTable(table);
        // The target is cleared first so that pixels the decoder never reports stay 0.
        std::memset(bits_, 0, ImageSize());
        int rows = AbsHeight();
        // The width is limited to the narrower image so decoded x values stay inside the target
        // rows.
        RleDecoder decoder(source.bits_, source.ImageSize(), S, std::min(Width(), source.Width()),
                           rows);
        if (T == 8) {
            decoder.Decode([&](int row, int x, int index) {
                // Decoded row r lands in Row(rows - 1 - r); with 100 rows, decoded row 0 goes to
                // Row(99).
                tRows.Row(rows - 1 - row)[x] = static_cast<uint8_t>(index);
            });
        } else {
            decoder.Decode([&](int row, int x, int index) {
                uint8_t* p = tRows.Row(rows - 1 - row) + 3 * x;
                // The 24-bit target stores each pixel as blue, green, red.
                p[0] = table[index].blue;
                p[1] = table[index].green;
                p[2] = table[index].red;
            });
        }
        return 1;
    }
    if (!source.IsUncompressed()) {
        LogMessage("Dib::Copy unimplemented format\n");
        return 0;
    }
    DibRows sRows(source);

    // Same depth: row by row, last row first when an image copies onto an
    // overlapping part of itself further down.
    if (S == T && S >= 8) {
        // At 8 bits or more every pixel starts on a byte, so a row span is ps * w contiguous
        // bytes.
        const int ps = PixelSize();
        const size_t bytes = static_cast<size_t>(ps) * w;
        // When the target lies below the source in the same image, copying from the first row
        // would overwrite source rows not yet read; copying rows 0..9 onto 5..14 would overwrite
        // row 5 before reading it. memmove handles the overlap inside a row.
        const bool backwards = &source == this && tr.top > sy0;
        for (int k = 0; k < h; ++k) {
            int i = backwards ? h - 1 - k : k;
            std::memmove(tRows.Row(tr.top + i) + static_cast<ptrdiff_t>(ps) * tr.left,
                         sRows.Row(sy0 + i) + static_cast<ptrdiff_t>(ps) * sx0, bytes);
        }
        return 1;
    }

    RgbQuad table[256] = {};
    if (S <= 8)
        source.GetColorTable(table);
    const Layout16 layout = S == 16 ? source.Get16BitLayout() : layoutInvalid;
    // An invalid 5-5-5/5-6-5 layout matters only for a 24-bit target; other 16-bit targets reach
    // the unimplemented branch below.
    if (S == 16 && T == 24 && layout == layoutInvalid) {
        LogMessage("Dib::Copy16To24 invalid format\n");
        return 0;
    }
    const bool sameImage = &source == this;
    if (sameImage) {
        // Only same-depth copies can read and write one image.
        LogMessage("Dib::Copy unimplemented format\n");
        return 0;
    }

    // An unsupported depth pair takes the final else on the first row, so it returns 0 before any
    // pixel is written.
    for (int i = 0; i < h; ++i) {
        const uint8_t* s = sRows.Row(sy0 + i);
        uint8_t* tRow = tRows.Row(tr.top + i);
        if (S == 4 && T == 4) {
            for (int j = 0; j < w; ++j)
                SetNibble(tRow, tr.left + j, Nibble(s, sx0 + j));
        } else if (S == 1 && T == 1) {
            for (int j = 0; j < w; ++j)
                SetBit(tRow, tr.left + j, Bit(s, sx0 + j));
        } else if (S == 4 && T == 8) {
            uint8_t* t = tRow + tr.left;
            for (int j = 0; j < w; ++j)
                t[j] = static_cast<uint8_t>(Nibble(s, sx0 + j));
        } else if (S == 1 && T == 8) {
            uint8_t* t = tRow + tr.left;
            for (int j = 0; j < w; ++j)
                t[j] = static_cast<uint8_t>(Bit(s, sx0 + j));
        } else if (T == 24 && S <= 8) {
            uint8_t* t = tRow + 3 * tr.left;
            for (int j = 0; j < w; ++j, t += 3) {
                // The table has 256 zero-filled entries, so every 8-, 4- or 1-bit index falls
                // inside it, including indices past the image's colour count.
                int index = S == 8 ? s[sx0 + j] : S == 4 ? Nibble(s, sx0 + j) : Bit(s, sx0 + j);
                const RgbQuad& q = table[index];
                t[0] = q.blue;
                t[1] = q.green;
                t[2] = q.red;
            }
        } else if (S == 16 && T == 24) {
            const uint8_t* p = s + 2 * sx0;
            uint8_t* t = tRow + 3 * tr.left;
            if (layout == layout555) {
                for (int j = 0; j < w; ++j, t += 3) {
                    // Each 16-bit value is little-endian. In 5-5-5, blue is bits 0-4, green 5-9
                    // and red 10-14, each moved to the top five bits of its byte; v = 0x7FFF gives
                    // 0xF8 in every channel.
                    unsigned v = p[2 * j] | (p[2 * j + 1] << 8);
                    t[0] = static_cast<uint8_t>((v * 8) % 256);
                    t[1] = static_cast<uint8_t>((v / 4) & 0xf8);
                    t[2] = static_cast<uint8_t>((v / 128) & 0xf8);
                }
            } else {
                for (int j = 0; j < w; ++j, t += 3) {
                    unsigned v = p[2 * j] | (p[2 * j + 1] << 8);
                    t[0] = static_cast<uint8_t>((v * 8) % 256);
                    // In 5-6-5, green keeps six bits (5-10) and red is bits 11-15; v = 0xF800
                    // gives red 0xF8, green 0, blue 0.
                    t[1] = static_cast<uint8_t>((v / 8) & 0xfc);
                    t[2] = static_cast<uint8_t>((v / 256) & 0xf8);
                }
            }
        } else if (S == 32 && T == 24) {
            PixelKernels::Row32To24(tRow + 3 * tr.left, s + 4 * sx0, w);
        } else if (S == 24 && T == 32) {
            PixelKernels::Row24To32(tRow + 4 * tr.left, s + 3 * sx0, w);
        } else {
            LogMessage("Dib::Copy unimplemented format\n");
            return 0;
        }
    }
    return 1;
}

} // namespace orvik
