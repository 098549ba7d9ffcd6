/*
 * Derives pixel and display aspect ratios for the capture board's sizes, each reduced by its
 * greatest common divisor; the display ratio is width and height scaled by the pixel ratio.
 */
#include "platform/codec/PixelAspect.h"

#include <numeric>

namespace orvik {

namespace {

AspectRatio Reduced(int64_t num, int64_t den) {
    if (num <= 0 || den <= 0)
        return {};
    int64_t g = std::gcd(num, den);
    return {static_cast<int32_t>(num / g), static_cast<int32_t>(den / g)};
}

} // namespace

AspectRatio PixelAspectRatio(int32_t width, int32_t height) {
    const bool boardWidth = width == 720 || width == 360;
    const bool halfHeight = height == 240 || height == 288;
    const bool boardHeight = height == 480 || height == 576 || halfHeight;
    // Full width needs full height and half width needs half height: 720 x 480 gives 1920 / 2160,
    // which reduces to 8:9.
    if (!boardWidth || !boardHeight || (width == 360) != halfHeight)
        return {};
    // 4:3 on the screen: a pixel is 4/3 * height / width as wide as tall.
    return Reduced(int64_t(4) * height, int64_t(3) * width);
}

AspectRatio DisplayAspectRatio(int32_t width, int32_t height) {
    AspectRatio pixel = PixelAspectRatio(width, height);
    return Reduced(int64_t(width) * pixel.num, int64_t(height) * pixel.den);
}

} // namespace orvik
