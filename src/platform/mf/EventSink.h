#pragma once

#include <cstdint>

namespace orvik::mf {

class BaseFilter;

// Where a filter's events go: the graph that holds it. Called on whichever
// thread the filter notifies from (streaming, alarm or application thread),
// never with a lock of the filter held.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void NotifyEvent(long code, intptr_t param1, intptr_t param2, BaseFilter* sender) = 0;
};

} // namespace orvik::mf
