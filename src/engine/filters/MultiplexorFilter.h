#pragma once

#include "engine/filters/IMultiplexor.h"
#include "engine/filters/MixerFilter.h"

namespace orvik {

// Merges any number of inputs into one stream in time order (the sources of
// one video roll, the MIDI sources): the mixer base's Process does all the
// work. Named "Mplex%d"; no inputs until AddPin.
class MultiplexorFilter : public mf::Answering<MixerFilter, IMultiplexor> {
public:
    MultiplexorFilter();

    mf::Result AddPin() override { return AddInput(); }
};

} // namespace orvik
