/*
 * Holds the alarms by cookie in a map under one mutex. Add files an alarm, TakeDue collects the
 * sinks that are due and moves periodic alarms forward, and NextDue gives the earliest time the
 * clock must wake for.
 */
#include "platform/mf/AdviseList.h"

namespace orvik::mf {

Result AdviseList::Add(RefTime due, RefTime period, std::shared_ptr<AdviseSink> sink,
                       uint32_t* cookie) {
    if (!sink || !cookie || period < 0)
        return kInvalidArg;
    std::lock_guard lock(mutex_);
    // Cookies count up from 1 and skip 0 when the counter wraps, so 0 is never handed out.
    uint32_t id = nextCookie_++;
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    advises_[id] = Advise{due, period, std::move(sink)};
    *cookie = id;
    return kOk;
}

Result AdviseList::Remove(uint32_t cookie) {
    std::lock_guard lock(mutex_);
    return advises_.erase(cookie) ? kOk : kFalse;
}

std::vector<std::shared_ptr<AdviseSink>> AdviseList::TakeDue(RefTime now) {
    std::vector<std::shared_ptr<AdviseSink>> due;
    std::lock_guard lock(mutex_);
    for (auto it = advises_.begin(); it != advises_.end();) {
        Advise& a = it->second;
        if (a.due > now) {
            ++it;
            continue;
        }
        due.push_back(a.sink);
        if (a.period > 0) {
            // One signal however many periods passed: the sink is an event
            // with a flag, which a late waiter still finds set.
            RefTime missed = (now - a.due) / a.period + 1;
            // Example: due 100, period 30, now 175 gives missed = 75 / 30 + 1 = 3, so the next due
            // time is 190, the first time past now.
            a.due += missed * a.period;
            ++it;
        } else {
            // Single alarms are removed once they fire; erase returns the next iterator.
            it = advises_.erase(it);
        }
    }
    return due;
}

RefTime AdviseList::NextDue() const {
    std::lock_guard lock(mutex_);
    RefTime next = kMaxRefTime;
    for (const auto& [id, a] : advises_)
        next = std::min(next, a.due);
    return next;
}

size_t AdviseList::Count() const {
    std::lock_guard lock(mutex_);
    return advises_.size();
}

} // namespace orvik::mf
