/*
 * Holds a function-local static table of the built-in filters' names, class identifiers and
 * factories, and finds filters in it by name. The table is built once, on the first call to All,
 * with C++ guarded static initialisation. Create scans the table in order and returns a fresh
 * filter from the matching entry's factory.
 */
#include "engine/filters/FilterRegistration.h"

#include "engine/filters/AudioMixerFilter.h"
#include "engine/filters/CdFilter.h"
#include "engine/filters/DibSource.h"
#include "engine/filters/FifoFilter.h"
#include "engine/filters/MultiplexorFilter.h"
#include "engine/filters/ScalerFilter.h"
#include "engine/filters/SequencerFilter.h"
#include "engine/filters/VideoMixerFilter.h"

namespace orvik {

const std::vector<FilterRegistration>& FilterRegistration::All() {
    // Each entry's factory makes a new, separately owned instance on every call, so two creations
    // under one name never share a filter.
    static const std::vector<FilterRegistration> entries = {
        {"Orvik Dib Source", "{6f72766b-0001-4469-6253-6f7572636500}",
         [] { return std::make_shared<DibSource>(); }},
        {"Orvik Sequencer", "{6f72766b-0002-5365-7175-656e63657200}",
         [] { return std::make_shared<SequencerFilter>(); }},
        {"Orvik Scaler", "{6f72766b-0003-5363-616c-657200000000}",
         [] { return std::make_shared<ScalerFilter>(); }},
        {"Orvik Multiplexor", "{6f72766b-0004-4d70-6c65-780000000000}",
         [] { return std::make_shared<MultiplexorFilter>(); }},
        {"Orvik Video Mixer", "{6f72766b-0005-5669-644d-787200000000}",
         [] { return std::make_shared<VideoMixerFilter>(); }},
        {"Orvik Audio Mixer", "{6f72766b-0006-4175-644d-787200000000}",
         [] { return std::make_shared<AudioMixerFilter>(); }},
        {"Orvik Fifo", "{6f72766b-0007-4669-666f-000000000000}",
         [] { return std::make_shared<FifoFilter>(); }},
        // Made without a CD device it plays nothing; the engine gives it
        // the application's device.
        {"Orvik Cd Player", "{6f72766b-0008-4364-506c-617965720000}",
         [] { return std::make_shared<CdFilter>(nullptr); }},
    };
    return entries;
}

std::shared_ptr<mf::BaseFilter> FilterRegistration::Create(const std::string& name) {
    // The comparison is exact and case-sensitive, and the first matching entry wins; a name that
    // matches no entry gives null.
    for (const FilterRegistration& e : All())
        if (name == e.name)
            return e.create();
    return nullptr;
}

} // namespace orvik
