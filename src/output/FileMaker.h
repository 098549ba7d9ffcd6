#pragma once

#include "base/Time.h"

namespace orvik {

class ClipList;
class MovieFormat;

// A maker of a movie file: started on a stretch of a clip list in a format,
// polled for its position until it ends.
class FileMaker {
public:
    virtual ~FileMaker() = default;
    virtual bool Start(const MovieFormat& /*format*/, ClipList& /*list*/, Time /*rangeStart*/,
                       Time /*rangeEnd*/) {
        return true;
    }
    virtual bool Pause() { return false; }
    virtual bool Play() { return false; }
    virtual bool Stop() { return false; }
    // The movie frame being written, or -1 while nothing runs.
    virtual Time GetPosition() { return -1; }
    virtual double EstimateFinalBytes() { return 10000000; }
};

} // namespace orvik
