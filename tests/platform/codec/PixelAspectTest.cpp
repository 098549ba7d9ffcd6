/*
 * Checks PixelAspectRatio and DisplayAspectRatio over a table of frame sizes: the board's 720- and
 * 360-wide frames get non-square pixels shown as 4:3, other sizes keep square pixels and show
 * their size reduced, so 720x240 shows 3:1 and 0x0 shows 1:1.
 */
#include "platform/codec/PixelAspect.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(PixelAspectTest, TheBoardsFramesAreShownFourByThreeAndOthersAsTheyAre) {
    struct Case {
        int32_t width, height;
        AspectRatio pixel, shown;
    } cases[] = {
        {720, 480, {8, 9}, {4, 3}},    {720, 576, {16, 15}, {4, 3}}, {360, 240, {8, 9}, {4, 3}},
        {360, 288, {16, 15}, {4, 3}},  {640, 480, {1, 1}, {4, 3}},   {1280, 720, {1, 1}, {16, 9}},
        {1920, 1080, {1, 1}, {16, 9}}, {720, 240, {1, 1}, {3, 1}},   {360, 480, {1, 1}, {3, 4}},
        {0, 0, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(PixelAspectRatio(c.width, c.height), c.pixel);
        EXPECT_EQ(DisplayAspectRatio(c.width, c.height), c.shown);
    }
    // Value() gives the ratio as a double, 8 over 9 here.
    EXPECT_DOUBLE_EQ(PixelAspectRatio(720, 480).Value(), 8.0 / 9.0);
}

} // namespace
} // namespace orvik
