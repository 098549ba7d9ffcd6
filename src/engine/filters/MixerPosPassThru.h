#pragma once

#include "engine/filters/SeekingPassThru.h"

namespace orvik {

class MixerFilter;

// The seeking of a mixer's output: a change of positions flushes the mixer
// around the seek of every input's upstream (MixerFilter::Seek).
class MixerPosPassThru : public SeekingPassThru {
public:
    explicit MixerPosPassThru(MixerFilter& filter) : filter_(filter) {}

    mf::Result SetPositions(mf::RefTime* current, uint32_t currentFlags, mf::RefTime* stop,
                            uint32_t stopFlags) override;
    // The pass-through's own setting of the upstream positions.
    mf::Result PassPositions(mf::RefTime* current, uint32_t currentFlags, mf::RefTime* stop,
                             uint32_t stopFlags);
    // The movie position at which stream time 0 lies.
    mf::RefTime SegmentStart() const;

private:
    MixerFilter& filter_;
};

} // namespace orvik
