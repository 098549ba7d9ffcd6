/*
 * Values each pixel by its distance from the centre, weighted by turns, combined with its angle
 * times arms, and returns that byte itself rather than through Store.
 */
#include "model/wipes/SpiralWipe.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(SpiralWipe, Wipe, kVersionableSchema | 1)

void SpiralWipe::OwnFields(FieldVisitor& v) {
    v.Field("mode", mode_);
    v.Field("turns", turns_, ClampCount);
    v.Field("arms", arms_, ClampArms);
}

int SpiralWipe::CreateAlphaDib(Dib& image) {
    const int W = image.Width(), H = image.AbsHeight();
    // Brings a stored turn count below 1 up to 1 in the member itself.
    if (turns_ < 1)
        turns_ = 1;
    const int64_t turns = turns_;
    ForEachPixel(image, [&](int x, int y) -> uint8_t {
        const int dx = x - W / 2, dy = H / 2 - y;
        const int64_t r = Radial(dx, dy);
        const int64_t a = (int64_t{Angle(dx, dy)} * arms_) % 65536;
        int64_t d;
        if (mode_ != 0) {
            // Modes other than 0 simply add the angle to the weighted radius.
            d = turns * r + a;
        } else {
            int64_t t = turns * r - a + 65536;
            // Mode 0 rounds turns·r − a + 65536 down to a multiple of 65536 and adds a back. With
            // turns 2, r 10000 and a 0: t = 85536, d = 65536/3 = 21845, and v = 43691 gives byte
            // 170.
            d = (t - t % 65536 + a) / (turns + 1);
        }
        const int64_t v = 65536 - d;
        if (v >= 65536)
            return 255;
        // Negative values wrap round: that draws the rings.
        const int64_t shifted = v >> 8;
        // With noZero_ set, a 0 becomes 1.
        if (shifted == 0 && noZero_)
            return 1;
        return static_cast<uint8_t>(shifted & 0xFF);
    });
    return 1;
}

} // namespace orvik
