#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

namespace orvik {

// The video mixer's own setting: the field order its transitions mix in.
// Called on the application thread; every operation answers a framework
// result.
class IVideoMixer {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikVideoMixer"};

    virtual ~IVideoMixer() = default;
    // 0 whole frames, 1 or 2 the field order (Transition::FieldMode).
    virtual mf::Result SetVideoInterleave(int mode) = 0;
};

} // namespace orvik
