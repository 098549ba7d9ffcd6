/*
 * Values each pixel by the sum of its x and its width-scaled y, each measured from the chosen
 * corner.
 */
#include "model/wipes/DiagonalWipe.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(DiagonalWipe, Wipe, kVersionableSchema | 1)

void DiagonalWipe::OwnFields(FieldVisitor& v) {
    v.Field("corner", corner_);
}

int DiagonalWipe::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width(), H = image.AbsHeight();
    ForEachPixel(image, [&](int x, int y) {
        int64_t X = (corner_ & 1) ? W - x : x;
        // Scaling y by W/H makes both axes run over 0..W, so the sum spans 0..2W. With corner 0,
        // pixel (0, 0) gets 65536 and the far corner gets 0.
        int64_t Y = y * W / H;
        if (corner_ & 2)
            Y = W - Y;
        return Store(65536 - (X + Y) * 65536 / (2 * W));
    });
    return 1;
}

} // namespace orvik
