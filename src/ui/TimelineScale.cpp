#include "ui/TimelineScale.h"

#include "model/Movie.h"

#include <algorithm>
#include <cmath>

namespace orvik {

void TimelineScale::SetView(double start, double span, bool clamp, double scrollLimit) {
    Movie::ValidViewRange(start, span);
    if (clamp && scrollLimit > 0 && start + span > scrollLimit)
        span = std::max(scrollLimit - start, Movie::kMinViewSpan);
    start_ = start;
    span_ = span;
}

int TimelineScale::TimeToX(double t) const {
    double x = std::round((t - start_) * width_ / span_);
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
    return step > 0.5 ? step : 1;
}

double TimelineScale::ScrollLimit(Time duration, Time listEnd) const {
    double limit = Fits(duration) ? 20.0 * duration : 2.0 * listEnd;
    return limit > 0 ? limit : 7200;
}

} // namespace orvik
