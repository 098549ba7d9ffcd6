#pragma once

namespace orvik::mf {

// What a reference clock signals when an advise falls due. Called on the
// clock's own thread (the system clock) or on the thread that turns a test
// clock, with no clock lock held; it must be quick and must not call back
// into the clock's advise operations on that thread while waiting on it.
class AdviseSink {
public:
    virtual ~AdviseSink() = default;
    virtual void Signal() = 0;
};

} // namespace orvik::mf
