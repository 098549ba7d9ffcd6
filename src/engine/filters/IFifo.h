#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

namespace orvik {

// The FIFO's one query.
// Called on the application thread; every operation answers a framework
// result.
class IFifo {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikFifo"};

    virtual ~IFifo() = default;
    // Samples waiting in the output queue: kFalse with 0 when there is no
    // queue, kUnexpected when the filter is not active.
    virtual mf::Result GetQueueCount(int* count) = 0;
};

} // namespace orvik
