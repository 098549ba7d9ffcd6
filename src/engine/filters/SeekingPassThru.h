#pragma once

#include "engine/filters/CXMediaSeeking.h"

#include <mutex>
#include <vector>

namespace orvik::mf {
class InputPin;
}

namespace orvik {

// Seeking that stands for several upstream pins at once, each with an
// offset added to the positions passed to it (the sequencer's one input,
// the inputs of a mixer). Capabilities are what every upstream can do;
// positions set go to every upstream; positions read come from the first
// pin, widened by the others.
//
// Called on the application thread; the stored positions are guarded by
// the object's lock, which is not held while an upstream is called.
class SeekingPassThru : public CXMediaSeeking {
public:
    // The upstream seeking of each input pin (its connected output pin);
    // kNoInterface when one has none.
    mf::Result SetPins(std::vector<mf::InputPin*> pins, std::vector<mf::RefTime> offsets);
    void SetOffset(size_t index, mf::RefTime offset);

    mf::Result GetCapabilities(uint32_t* capabilities) override;
    mf::Result CheckCapabilities(uint32_t* capabilities) override;
    mf::Result IsFormatSupported(TimeFormat format) override;
    mf::Result SetTimeFormat(TimeFormat format) override;
    mf::Result SetPositions(mf::RefTime* current, uint32_t currentFlags, mf::RefTime* stop,
                            uint32_t stopFlags) override;
    mf::Result GetPositions(mf::RefTime* current, mf::RefTime* stop) override;
    mf::Result GetCurrentPosition(mf::RefTime* current) override;
    mf::Result GetStopPosition(mf::RefTime* stop) override;
    mf::Result GetDuration(mf::RefTime* duration) override;
    mf::Result SetRate(double rate) override;
    mf::Result GetRate(double* rate) override;

protected:
    struct Upstream {
        mf::MediaSeeking* seeking;
        mf::RefTime offset;
    };
    std::vector<Upstream> Upstreams() const;

    mutable std::mutex mutex_;
    std::vector<mf::InputPin*> pins_;
    std::vector<mf::RefTime> offsets_;
    mf::RefTime current_ = 0;
    mf::RefTime stop_ = 0;
    double rate_ = 1.0;
};

} // namespace orvik
