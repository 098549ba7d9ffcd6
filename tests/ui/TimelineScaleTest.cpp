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

// A 600-pixel scroll bar over a range that ends at 1200 with 300 frames in
// view: the thumb is a quarter of the bar and travels 450 pixels for the
// 900 frames the start can take.
TEST(TimelineScaleTest, TheScrollBarsThumbAndTheStartItAsksFor) {
    TimelineScale s;
    s.SetWidth(600);
    struct Case {
        double start, span, limit;
        bool fits;
        int x, w;
    } cases[] = {
        {0, 300, 1200, false, 0, 150},     {450, 300, 1200, false, 225, 150},
        {900, 300, 1200, false, 450, 150}, {0, 300, 1200, true, 0, 600},
        {0, 1200, 1200, false, 0, 600},    {50000, 16, 100000, false, 294, 12},
    };
    for (const Case& c : cases) {
        s.SetView(c.start, c.span);
        TimelineScale::Thumb thumb = s.ScrollThumb(600, c.limit, c.fits);
        EXPECT_EQ(thumb.x, c.x) << c.start << " " << c.span;
        EXPECT_EQ(thumb.w, c.w) << c.start << " " << c.span;
    }
    s.SetView(0, 300);
    for (auto [x, start] :
         {std::pair{225, 450.0}, {0, 0.0}, {450, 900.0}, {-10, 0.0}, {999, 900.0}})
        EXPECT_EQ(s.StartAtThumb(x, 600, 1200), start) << x;
    EXPECT_EQ(s.StartAtThumb(100, 600, 200), 0) << "nothing to scroll";
}

TEST(TimelineScaleTest, TheWheelScrollsATenthOfTheViewWithinTheRange) {
    TimelineScale s;
    s.SetView(450, 300);
    for (auto [notches, start] :
         {std::pair{1, 480.0}, {-2, 390.0}, {0, 450.0}, {100, 900.0}, {-100, 0.0}})
        EXPECT_EQ(s.WheelStart(notches, 1200), start) << notches;
    EXPECT_EQ(s.Limited(-5, 1200), 0);
    EXPECT_EQ(s.Limited(2000, 1200), 900);
    EXPECT_EQ(s.Limited(50, 200), 0) << "the span reaches past the range";
}

// Playing, the view turns whole pages to keep the position in it.
TEST(TimelineScaleTest, ThePlayPositionTurnsTheViewByPages) {
    TimelineScale s;
    s.SetView(300, 300);
    for (auto [position, start] : {std::pair{300.0, 300.0},
                                   {599.0, 300.0},
                                   {600.0, 600.0},
                                   {1000.0, 900.0},
                                   {299.0, 0.0},
                                   {0.0, 0.0}})
        EXPECT_EQ(s.FollowStart(position), start) << position;
}

} // namespace

} // namespace orvik
