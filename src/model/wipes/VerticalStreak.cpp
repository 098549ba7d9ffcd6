/*
 * Reads the clamped band count and the flags, and draws bands from left to right, each ramping
 * down the frame after the previous one. Flag 1 mirrors x and flag 2 mirrors y.
 */
#include "model/wipes/VerticalStreak.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(VerticalStreak, Wipe, kVersionableSchema | 1)

void VerticalStreak::OwnFields(FieldVisitor& v) {
    v.Field("bands", bands_, ClampCount);
    v.Field("flags", flags_);
}

int VerticalStreak::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width(), H = image.AbsHeight();
    const bool alternate = Alternates();
    ForEachPixel(image, [&](int x, int y) {
        int64_t t = (flags_ & 1) ? W - x : x;
        int64_t band = t * bands_ / W;
        int64_t s = (flags_ & 2) ? H - y : y;
        if (alternate && (band & 1))
            s = H - s;
        // For example, with 3 bands, H 200, band 1 and s 50: 250 * 65536 / 600 = 27306, stored as
        // 106.
        return Store((s + band * H) * 65536 / (bands_ * H));
    });
    return 1;
}

} // namespace orvik
