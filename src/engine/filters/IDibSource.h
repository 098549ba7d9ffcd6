#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"

#include <cstdint>

namespace orvik {

class ClipList;

// The still-picture source's control.
// Called on the application thread; every operation answers a framework
// result.
class IDibSource {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikDibSource"};

    virtual ~IDibSource() = default;
    virtual mf::Result SetMediaType(const mf::MediaType& type) = 0;
    // 100 ns units.
    virtual mf::Result SetSampleDuration(int64_t duration) = 0;
    virtual mf::Result SetClipList(ClipList* feed) = 0;
};

} // namespace orvik
