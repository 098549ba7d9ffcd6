#pragma once

#include "engine/filters/SeekingPassThru.h"

namespace orvik {

class SequencerFilter;

// The seeking of the sequencer's output: a seek from downstream positions
// the sequencer at the clip for the new position (the requested stop is
// not used); the stop is the end of the feed's last clip; rate changes go
// upstream and are remembered for re-stamping.
class SequencerPosPassThru : public SeekingPassThru {
public:
    explicit SequencerPosPassThru(SequencerFilter& filter) : filter_(filter) {}

    mf::Result SetPositions(mf::RefTime* current, uint32_t currentFlags, mf::RefTime* stop,
                            uint32_t stopFlags) override;
    // The movie position last asked for.
    mf::Result GetCurrentPosition(mf::RefTime* current) override;
    mf::Result GetStopPosition(mf::RefTime* stop) override;
    mf::Result GetDuration(mf::RefTime* duration) override;
    mf::Result SetRate(double rate) override;

    // Set by the sequencer's SetClipList.
    void SetStop(mf::RefTime stop);

private:
    SequencerFilter& filter_;
};

} // namespace orvik
