// The timeline's conversions between movie time and pixels, worked out by
// hand for a 600-pixel row.
#include "ui/TimelineScale.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvik {

namespace {

TEST(TimelineScaleTest, TimeToXRoundsAndLimits) {
    TimelineScale s;
    s.SetWidth(600);
    s.SetView(100, 300); // 2 pixels a frame
    struct Case {
        double t;
        int x;
    } cases[] = {{100, 0},     {101, 2},       {250, 300},
                 {400, 600},   {99.75, -1},    {100.25, 1},
                 {1e9, 16000}, {-1e9, -15999}, {std::numeric_limits<double>::quiet_NaN(), -15999}};
    for (const Case& c : cases)
        EXPECT_EQ(s.TimeToX(c.t), c.x) << c.t;
}

TEST(TimelineScaleTest, XToTimeTruncatesWithinTheRow) {
    TimelineScale s;
    s.SetWidth(600);
    s.SetView(100, 300);
    struct Case {
        int x;
        Time t;
    } cases[] = {{0, 100}, {1, 100}, {2, 101}, {3, 101}, {600, 400}, {700, 400}, {-50, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(s.XToTime(c.x), c.t) << c.x;
    EXPECT_EQ(s.LengthToPixels(45), 90);
}

// Before the first layout the row has no width: every x is the view's start.
TEST(TimelineScaleTest, XToTimeWithoutAWidthAnswersTheStart) {
    TimelineScale s;
    s.SetView(37.9, 300);
    for (int width : {0, -5}) {
        s.SetWidth(width);
        EXPECT_EQ(s.XToTime(0), 37);
        EXPECT_EQ(s.XToTime(250), 37);
    }
}

TEST(TimelineScaleTest, TheSpanIsNeverUnusable) {
    TimelineScale s;
    s.SetWidth(800);
    for (double span : {0.0, -3.0, 2.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        s.SetView(0, span);
        EXPECT_GE(s.Span(), 16) << span;
        EXPECT_GE(s.TimeToX(8), 0);
    }
}

TEST(TimelineScaleTest, ScrollingNumbers) {
    TimelineScale s;
    s.SetView(0, 3600);
    EXPECT_EQ(s.ScrollStep(false), 36);
    EXPECT_EQ(s.ScrollStep(true), 72);
    s.SetView(0, 20);
    EXPECT_EQ(s.ScrollStep(false), 1);
    s.SetView(0, 600);
    EXPECT_TRUE(s.Fits(300));
    EXPECT_FALSE(s.Fits(301));
    EXPECT_EQ(s.ScrollLimit(300, 300), 6000);
    EXPECT_EQ(s.ScrollLimit(0, 0), 7200);
    s.SetView(0, 100);
    EXPECT_EQ(s.ScrollLimit(300, 310), 620);
    // A clamped span ends at the limit.
    s.SetView(500, 400, true, 620);
    EXPECT_EQ(s.Span(), 120);
}

} // namespace

} // namespace orvik
