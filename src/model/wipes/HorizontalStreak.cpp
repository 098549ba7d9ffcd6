/*
 * Ranks each pixel by its band index first and its position along the band second, so the bands
 * fill one after another.
 */
#include "model/wipes/HorizontalStreak.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(HorizontalStreak, Wipe, kVersionableSchema | 1)

void HorizontalStreak::OwnFields(FieldVisitor& v) {
    v.Field("bands", bands_, ClampCount);
    v.Field("flags", flags_);
}

int HorizontalStreak::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width(), H = image.AbsHeight();
    const bool alternate = Alternates();
    ForEachPixel(image, [&](int x, int y) {
        // Bit 1 counts the bands from the bottom, and bit 0 measures the position along a band
        // from the right.
        int64_t s = (flags_ & 2) ? H - y : y;
        int64_t band = s * bands_ / H;
        int64_t t = (flags_ & 1) ? W - x : x;
        if (alternate && (band & 1))
            t = W - t;
        // With 2 bands, a 100 × 100 frame and pixel (30, 70): band 1 and t 30 give 130·65536/200 =
        // 42598; when the bands alternate, t becomes 70 and the value 55705.
        return Store((t + band * W) * 65536 / (bands_ * W));
    });
    return 1;
}

} // namespace orvik
