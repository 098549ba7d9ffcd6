#pragma once

#include <cstdint>

namespace orvik::mf {

// Stream and media times: signed counts of 100 ns.
using RefTime = int64_t;

constexpr RefTime kUnitsPerSecond = 10000000;
constexpr RefTime kUnitsPerMillisecond = 10000;
constexpr RefTime kMaxRefTime = INT64_MAX;

// Frames of `rate` per second in `t`, to the nearest frame.
constexpr int64_t TimeToFrames(RefTime t, int64_t rate) {
    return (t * rate + kUnitsPerSecond / 2) / kUnitsPerSecond;
}
// Start time of frame `frames` at `rate` per second, truncated.
constexpr RefTime FramesToTime(int64_t frames, int64_t rate) {
    return rate > 0 ? frames * kUnitsPerSecond / rate : 0;
}

} // namespace orvik::mf
