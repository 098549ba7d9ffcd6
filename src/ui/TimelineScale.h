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

private:
    double start_ = 0;
    double span_ = 3600;
    int width_ = 0;
};

} // namespace orvik
