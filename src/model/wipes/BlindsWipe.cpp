/*
 * Fills each row with its position within one of count horizontal bands, so every band runs
 * through the full range at the same time.
 */
#include "model/wipes/BlindsWipe.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(BlindsWipe, Wipe, kVersionableSchema | 1)

void BlindsWipe::OwnFields(FieldVisitor& v) {
    v.Field("count", count_, ClampCount);
    v.Field("invert", invert_);
}

int BlindsWipe::CreateAlphaDib(Dib& image) {
    const int64_t H = image.AbsHeight();
    ForEachPixel(image, [&](int, int y) {
        // The phase within a band, where 65536 is one band: with count 4, H 400 and y 150,
        // 150·4·65536/400 = 98304, and modulo 65536 this is 32768, half-way through the second
        // band.
        int64_t v = (int64_t{y} * count_ * 65536 / H) % 65536;
        return Store(invert_ ? 65536 - v : v);
    });
    return 1;
}

} // namespace orvik
