#pragma once

#include "platform/mf/AdviseSink.h"
#include "platform/mf/RefTime.h"
#include "platform/mf/Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik::mf {

// The pending alarms of a clock. The clock asks TakeDue for the sinks due at
// its present time and signals them after the list's lock is let go, so no
// sink is called under a clock lock. Safe from any thread.
class AdviseList {
public:
    Result Add(RefTime due, RefTime period, std::shared_ptr<AdviseSink> sink, uint32_t* cookie);
    Result Remove(uint32_t cookie);
    // The sinks due at `now`; periodic alarms move on to their next time
    // past `now`, single ones are removed.
    std::vector<std::shared_ptr<AdviseSink>> TakeDue(RefTime now);
    // The earliest pending due time, or kMaxRefTime.
    RefTime NextDue() const;
    size_t Count() const;

private:
    struct Advise {
        RefTime due = 0;
        RefTime period = 0;
        std::shared_ptr<AdviseSink> sink;
    };
    mutable std::mutex mutex_;
    std::map<uint32_t, Advise> advises_;
    uint32_t nextCookie_ = 1;
};

} // namespace orvik::mf
