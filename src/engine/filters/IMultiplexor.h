#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

namespace orvik {

// The multiplexor takes one more input per source of a roll.
// Called on the application thread; every operation answers a framework
// result.
class IMultiplexor {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikMultiplexor"};

    virtual ~IMultiplexor() = default;
    virtual mf::Result AddPin() = 0;
};

} // namespace orvik
