#pragma once

#include <cstdint>

namespace orvik {

// A width-to-height ratio in lowest terms.
struct AspectRatio {
    int32_t num = 1;
    int32_t den = 1;

    double Value() const { return double(num) / den; }
    bool IsSquare() const { return num == den; }
    bool operator==(const AspectRatio&) const = default;
};

// How a pixel of a `width` x `height` picture is shown, as wide as tall
// times the ratio. The capture board records, and plays out to tape, 720
// pixels across the width of a 4:3 picture (480 lines in NTSC, 576 in PAL;
// their halves, 360 across 240 or 288, likewise), so its frames are shown
// 4:3 and their pixels are not square: 8:9 in NTSC, 16:15 in PAL. Every other
// size (640 x 480, 320 x 240, 1280 x 720, ...) has square pixels and is shown
// as it is.
AspectRatio PixelAspectRatio(int32_t width, int32_t height);

// The shape a `width` x `height` picture is shown in (4:3 for the board's
// sizes, width:height reduced for the others).
AspectRatio DisplayAspectRatio(int32_t width, int32_t height);

} // namespace orvik
