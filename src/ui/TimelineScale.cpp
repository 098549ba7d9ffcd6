/*
 * Maps movie time to timeline pixels and back through the visible stretch start_ .. start_+span_
 * spread over width_ pixels. It also derives the scroll bar and the new starts that dragging, the
 * wheel and playback give, all kept within a scroll limit.
 */
#include "ui/TimelineScale.h"

#include "model/Movie.h"

#include <algorithm>
#include <cmath>

namespace orvik {

void TimelineScale::SetView(double start, double span, bool clamp, double scrollLimit) {
    Movie::ValidViewRange(start, span);
    // Example: start 100, span 3600, limit 1200 cuts the span to 1100, or to kMinViewSpan if that
    // is larger.
    if (clamp && scrollLimit > 0 && start + span > scrollLimit)
        span = std::max(scrollLimit - start, Movie::kMinViewSpan);
    start_ = start;
    span_ = span;
}

int TimelineScale::TimeToX(double t) const {
    // Example: start 0, span 3600, width 720: time 900 lands at x 180.
    double x = std::round((t - start_) * width_ / span_);
    // NaN fails every comparison, so the negated test sends it to the left limit.
    if (!(x > -kPixelLimit)) // also a NaN time
        return -(kPixelLimit - 1);
    if (x > kPixelLimit)
        return kPixelLimit;
    return static_cast<int>(x);
}

Time TimelineScale::XToTime(int x) const {
    if (width_ <= 0)
        return static_cast<Time>(std::trunc(start_));
    int limited = std::clamp(x, 0, width_);
    return static_cast<Time>(std::trunc(start_ + span_ * limited / width_));
}

int TimelineScale::LengthToPixels(double duration) const {
    double px = std::round(width_ * duration / span_);
    return static_cast<int>(std::clamp(px, -double(kPixelLimit), double(kPixelLimit)));
}

double TimelineScale::ScrollStep(bool fast) const {
    double step = span_ * (fast ? 0.02 : 0.01);
    // A step of 0.5 or less becomes 1: a span of 30 gives 0.3, so the step is 1.
    return step > 0.5 ? step : 1;
}

double TimelineScale::ScrollLimit(Time duration, Time listEnd) const {
    // A fitting movie may scroll to 20 times its length, otherwise to twice the clip list's end;
    // 7200 when that is not positive.
    double limit = Fits(duration) ? 20.0 * duration : 2.0 * listEnd;
    return limit > 0 ? limit : 7200;
}

double TimelineScale::Limited(double start, double limit) const {
    return std::max(0.0, std::min(start, limit - span_));
}

TimelineScale::Thumb TimelineScale::ScrollThumb(int barWidth, double limit, bool fits) const {
    Thumb thumb;
    if (barWidth <= 0)
        return thumb;
    const double range = limit - span_;
    if (fits || range <= 0 || limit <= 0) {
        thumb.w = barWidth;
        return thumb;
    }
    thumb.w = static_cast<int>(std::lround(barWidth * span_ / limit));
    // Example: bar 200, span 3600, limit 36000 gives a 20-pixel thumb, and start 16200 in a range
    // of 32400 puts it at x 90. A bar narrower than kMinThumb gets a thumb as wide as itself.
    thumb.w = std::clamp(thumb.w, std::min(kMinThumb, barWidth), barWidth);
    const double at = std::clamp(start_ / range, 0.0, 1.0);
    thumb.x = static_cast<int>(std::lround(at * (barWidth - thumb.w)));
    return thumb;
}

double TimelineScale::StartAtThumb(int x, int barWidth, double limit) const {
    const double range = limit - span_;
    const int travel = barWidth - ScrollThumb(barWidth, limit, false).w;
    if (range <= 0 || travel <= 0)
        return 0;
    return Limited(std::round(range * std::clamp(x, 0, travel) / travel), limit);
}

double TimelineScale::WheelStart(int notches, double limit) const {
    // Each notch moves a tenth of the span, rounded and at least 1: span 3600 moves 360 a notch.
    return Limited(start_ + notches * std::max(std::round(span_ / 10), 1.0), limit);
}

double TimelineScale::FollowStart(double position) const {
    if (position >= start_ && position < start_ + span_)
        return start_;
    // Example: start 0, span 3600, position 8000: floor gives 2 pages, start 7200. A position
    // before the view gives negative pages, and the start is kept at 0 or above.
    const double pages = std::floor((position - start_) / span_);
    return std::max(0.0, start_ + pages * span_);
}

} // namespace orvik
