/*
 * Values each pixel by its city-block distance from the centre, with y scaled to the width, giving
 * a diamond-shaped ramp.
 */
#include "model/wipes/DiamondWipe.h"

#include <cstdlib>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(DiamondWipe, Wipe, kVersionableSchema | 1)

int DiamondWipe::CreateAlphaDib(Dib& image) {
    const int64_t W = image.Width(), H = image.AbsHeight();
    ForEachPixel(image, [&](int x, int y) {
        // The distance is at most W, reached at the corners (W/2 + (H/2)·W/H), so corners get 0
        // and the centre gets 65536.
        int64_t d = std::abs(x - W / 2) + std::abs(y - H / 2) * W / H;
        return Store(65536 - d * 65536 / W);
    });
    return 1;
}

} // namespace orvik
