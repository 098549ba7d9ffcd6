#pragma once

#include "base/Time.h"

namespace orvik {

// The timeline's window onto movie time: which stretch of the movie is
// visible across the width of its rows, and the conversions between times
// and pixels. The span is never kept below Movie::kMinViewSpan frames nor
// anything but a finite number, so no conversion divides by 0.
class TimelineScale {
public:
    static constexpr int kPixelLimit = 16000;

    double Start() const { return start_; }
    double Span() const { return span_; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }

    // Stores a view; a start or span that is not a usable number is mended
    // (see Movie::ValidViewRange). With `clamp` a start below 0 becomes 0
    // and a span that would reach past `scrollLimit` ends there.
    void SetView(double start, double span, bool clamp = false, double scrollLimit = 0);

    // The pixel of time `t`, limited to -15999 .. 16000.
    int TimeToX(double t) const;
    // The time at pixel `x` (limited to the row); with no width yet (before
    // the first layout) the view's start.
    Time XToTime(int x) const;
    int LengthToPixels(double duration) const;
    // One scroll step: 1 % of the span (2 % when fast), at least 1.
    double ScrollStep(bool fast) const;
    // The movie fits when the view starts at 0 and half of it holds the
    // whole movie.
    bool Fits(Time duration) const { return start_ == 0 && span_ / 2 >= duration; }
    // The end of the scrollable range for a movie of `duration` whose clip
    // list ends at `listEnd`.
    double ScrollLimit(Time duration, Time listEnd) const;

    // Scrolling, for a scrollable range that ends at `limit` (ScrollLimit):
    // a start is kept within 0 .. limit - span (0 when the span reaches past
    // the limit).
    double Limited(double start, double limit) const;
    // The scroll bar, `barWidth` pixels wide: its thumb covers span / limit
    // of it (at least kMinThumb pixels) and lies where the start is in the
    // range; it fills the bar when the movie fits (`fits`).
    struct Thumb {
        int x = 0, w = 0;
    };
    static constexpr int kMinThumb = 12;
    Thumb ScrollThumb(int barWidth, double limit, bool fits) const;
    // The start that puts the thumb's left edge at pixel x of the bar.
    double StartAtThumb(int x, int barWidth, double limit) const;
    // The start after `notches` of the mouse wheel (positive: later), a
    // tenth of the span each.
    double WheelStart(int notches, double limit) const;
    // While the movie plays the view follows its position: a position
    // outside the view turns it by whole pages (spans) until it is inside
    // (never before 0); a position inside leaves the start as it is.
    double FollowStart(double position) const;

private:
    double start_ = 0;
    double span_ = 3600;
    int width_ = 0;
};

} // namespace orvik
