// Which rows the storyboard and the text list show to keep the selection in
// view, worked out by hand for five rows in view.
#include "ui/ViewScroll.h"

#include <gtest/gtest.h>

namespace orvik {

namespace {

TEST(ViewScrollTest, TheFirstRowShownKeepsTheItemInView) {
    struct Case {
        int first, visible, item, count, shown;
    } cases[] = {
        {0, 5, 43, 44, 39},  // End of 44: the last five
        {0, 5, 2, 44, 0},    // in view already
        {39, 5, 0, 44, 0},   // Home
        {10, 5, 16, 44, 12}, // one past the view: one row on
        {10, 5, 9, 44, 9},   // one before it: one row back
        {0, 5, 3, 4, 0},     // all fit
        {30, 5, 2, 4, 0},    // a first beyond a shorter list comes back
        {7, 5, -1, 44, 7},   // no item: as it is
        {7, 0, 20, 44, 20},  // no room: the item alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstToShow(c.first, c.visible, c.item, c.count), c.shown)
            << c.first << " " << c.visible << " " << c.item << " " << c.count;
}

TEST(ViewScrollTest, TheWheelMovesARowANotchWithinTheList) {
    EXPECT_EQ(FirstAfterWheel(3, 5, 2, 44), 5);
    EXPECT_EQ(FirstAfterWheel(3, 5, -5, 44), 0);
    EXPECT_EQ(FirstAfterWheel(38, 5, 3, 44), 39);
    EXPECT_EQ(FirstAfterWheel(0, 5, 1, 4), 0);
}

} // namespace

} // namespace orvik
