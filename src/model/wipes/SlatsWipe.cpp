/*
 * Fills each column with its position within one of count vertical bands, so every band runs
 * through the full range at the same time.
 */
#include "model/wipes/SlatsWipe.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(SlatsWipe, Wipe, kVersionableSchema | 1)

void SlatsWipe::OwnFields(FieldVisitor& v) {
    v.Field("count", count_, ClampCount);
    v.Field("invert", invert_);
}

int SlatsWipe::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width();
    ForEachPixel(image, [&](int x, int) {
        // With count 4, W 400 and x 50, v = 50·65536·4/400 = 32768, half-way through the first
        // band. Unlike the blinds, the value is reversed when invert is off.
        int64_t v = (int64_t{x} * 65536 * count_ / W) % 65536;
        return Store(invert_ ? v : 65536 - v);
    });
    return 1;
}

} // namespace orvik
