#pragma once

#include "platform/mf/AdviseSink.h"
#include "platform/mf/RefTime.h"
#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

#include <cstdint>
#include <memory>

namespace orvik::mf {

// A clock of the graph: a time that only grows, in 100 ns, and alarms on it.
// AdviseTime signals `sink` once when the clock reaches baseTime +
// streamTime (at once when that time has passed); AdvisePeriodic signals it
// at start, start + period, ... until Unadvise. The sink is shared so that
// an alarm in flight never signals a freed sink; after Unadvise returns, the
// cookie's sink is not signalled again. Safe from any thread.
class ReferenceClock : public Unknown {
public:
    static constexpr InterfaceId kIid{"IReferenceClock"};

    virtual RefTime GetTime() = 0;
    virtual Result AdviseTime(RefTime baseTime, RefTime streamTime,
                              std::shared_ptr<AdviseSink> sink, uint32_t* cookie) = 0;
    virtual Result AdvisePeriodic(RefTime startTime, RefTime period,
                                  std::shared_ptr<AdviseSink> sink, uint32_t* cookie) = 0;
    virtual Result Unadvise(uint32_t cookie) = 0;

    void* QueryInterface(const InterfaceId& id) override {
        return id == kIid ? static_cast<ReferenceClock*>(this) : nullptr;
    }
};

} // namespace orvik::mf
