#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

#include <cstdint>

namespace orvik {

// The slot length of the time resampler.
// Called on the application thread; every operation answers a framework
// result.
class ITimeResampler {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikTimeResampler"};

    virtual ~ITimeResampler() = default;
    // 100 ns units.
    virtual mf::Result SetSampleDuration(int64_t duration) = 0;
    // Slots of exactly `scale` / `rate` seconds (slot k starts at
    // k × 10^7 × scale / rate, truncated), so that no rounding of the slot
    // length adds up over a long movie. Replaces SetSampleDuration's length.
    virtual mf::Result SetFrameRate(int64_t rate, int64_t scale) = 0;
    // The end of the stream in 100 ns units: at the end of stream, every
    // slot up to it that no sample filled is black. 0 (the default): the
    // stream ends with its last sample.
    virtual mf::Result SetStopTime(int64_t stop) = 0;
};

} // namespace orvik
