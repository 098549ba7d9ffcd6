/*
 * Gives each square of a columns × rows board a ramp, with alternate squares shifted by half the
 * range, so one colour of squares runs through 0–32768 and the other through 32768–65536.
 */
#include "model/wipes/CheckerboardWipe.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(CheckerboardWipe, Wipe, kVersionableSchema | 1)

void CheckerboardWipe::OwnFields(FieldVisitor& v) {
    v.Field("columns", columns_, ClampCount);
    v.Field("rows", rows_, ClampCount);
    v.Field("flags", flags_);
}

int CheckerboardWipe::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width(), H = image.AbsHeight();
    ForEachPixel(image, [&](int x, int y) {
        int64_t f, g;
        // f is the index of the column (or row) the pixel lies in. g climbs 32768 over one square
        // along the sweep, so it covers 65536 over two squares.
        if (flags_ & 2) {
            f = (y * rows_ / H) % 256;
            g = (int64_t{x} * 65536 * columns_ / (2 * W)) % 65536;
        } else {
            f = (x * columns_ / W) % 256;
            g = (int64_t{y} * 65536 * rows_ / (2 * H)) % 65536;
        }
        // With 2 columns, 2 rows, a 100 × 100 frame and pixel (75, 25), f = 1 and g = 16384, so v
        // = 49152: a square of the second turn.
        int64_t v = (g + f * 32768) % 65536;
        return Store((flags_ & 1) ? 65536 - v : v);
    });
    return 1;
}

} // namespace orvik
