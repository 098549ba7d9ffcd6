#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

namespace orvik {

// The audio mixer takes one more input per source of a sound chain.
// Called on the application thread; every operation answers a framework
// result.
class IAudioMixer {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikAudioMixer"};

    virtual ~IAudioMixer() = default;
    virtual mf::Result AddPin() = 0;
};

} // namespace orvik
