#pragma once

#include "engine/filters/IMultiplexor.h"
#include "engine/filters/MixerFilter.h"

namespace orvik {

// Merges any number of inputs into one stream in time order (the sources of
// one video roll, the MIDI sources): the mixer base's Process does all the
// work. Named "Mplex%d"; no inputs until AddPin.
class MultiplexorFilter : public MixerFilter, public IMultiplexor {
public:
    MultiplexorFilter();

    void* QueryInterface(const mf::InterfaceId& id) override;
    mf::Result AddPin() override { return AddInput(); }
};

} // namespace orvik
