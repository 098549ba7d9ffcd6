#pragma once

#include "platform/mf/RefTime.h"
#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

namespace orvik::mf {

// The interleaving of a multiplexer: how much time one block of each
// stream covers, and the preroll before the first.
class ConfigInterleaving : public Unknown {
public:
    static constexpr InterfaceId kIid{"IConfigInterleaving"};

    virtual Result put_Interleaving(const RefTime* leave, const RefTime* preroll) = 0;
    virtual Result get_Interleaving(RefTime* leave, RefTime* preroll) = 0;

    void* QueryInterface(const InterfaceId& id) override {
        return id == kIid ? static_cast<ConfigInterleaving*>(this) : nullptr;
    }
};

} // namespace orvik::mf
