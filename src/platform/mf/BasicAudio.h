#pragma once

#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

namespace orvik::mf {

// The volume of a sound renderer: volume in hundredths of a decibel,
// −10000 (silence) to 0 (unchanged); balance −10000 (left only) to 10000
// (right only).
class BasicAudio : public Unknown {
public:
    static constexpr InterfaceId kIid{"IBasicAudio"};
    static constexpr long kMinVolume = -10000;
    static constexpr long kMaxVolume = 0;

    virtual Result put_Volume(long volume) = 0;
    virtual Result get_Volume(long* volume) = 0;
    virtual Result put_Balance(long balance) = 0;
    virtual Result get_Balance(long* balance) = 0;

    void* QueryInterface(const InterfaceId& id) override {
        return id == kIid ? static_cast<BasicAudio*>(this) : nullptr;
    }
};

} // namespace orvik::mf
