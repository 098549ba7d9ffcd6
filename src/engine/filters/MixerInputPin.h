#pragma once

#include "imaging/Dib.h"
#include "platform/mf/InputPin.h"
#include "platform/mf/MediaSample.h"

#include <string>

namespace orvik {

// One input of a MixerFilter and the merge state of the sample it holds.
// The fields are read and written under the mixer's filter lock; the
// pin's own upstream streaming thread waits on the mixer's condition for
// its state to change.
class MixerInputPin : public mf::InputPin {
public:
    enum State {
        kIdle = 0,    // nothing pending
        kPending = 1, // a sample waits to be released
        kRelease = 2, // the pin's own thread must deliver its sample
        kEnding = 3,  // the end of stream came in
        kEnded = 5,   // every input has ended; the end went downstream
    };

    MixerInputPin(mf::BaseFilter& filter, int index, std::string name)
        : InputPin(filter, std::move(name)), index(index) {}

    bool IsPending() const { return state == kPending; }

    const int index;
    int state = kIdle;
    mf::RefTime start = 0, stop = 0;
    mf::MediaSample* sample = nullptr; // while pending or releasing
    bool gateHeld = false;             // the pin's thread waits at the seek gate
    bool hasNewSegment = false;
    mf::RefTime segmentStart = 0, segmentStop = 0;
    double segmentRate = 1.0;
    // The picture of the pending sample (video mixer and keyer).
    Dib image;
    BitmapInfoHeader imageHeader;
};

} // namespace orvik
