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
};

} // namespace orvik
