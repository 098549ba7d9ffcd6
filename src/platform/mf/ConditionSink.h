#pragma once

#include "platform/mf/AdviseSink.h"

#include <condition_variable>
#include <mutex>

namespace orvik::mf {

// A lock, a condition and an alarm flag in one shared object: a renderer
// keeps all its waiting state under this lock and gives the object to the
// clock as the sink of its alarms, so that one wait sees the alarm, a flush,
// a stop and a change of state alike, and an alarm that fires late never
// touches a freed renderer.
class ConditionSink : public AdviseSink {
public:
    // Called by the clock (its thread, or the one that turns a test clock)
    // with no clock lock held.
    void Signal() override {
        {
            std::lock_guard lock(mutex);
            fired = true;
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool fired = false; // under mutex
};

} // namespace orvik::mf
