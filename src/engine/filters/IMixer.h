#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"

namespace orvik {

class ClipList;

// The common control of the multi-input filters (video mixer, audio mixer,
// keyer, multiplexor): the type their inputs prefer and the clips they act on.
// Called on the application thread; every operation answers a framework
// result.
class IMixer {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikMixer"};

    virtual ~IMixer() = default;
    // A copy is kept; the first input then prefers and accepts it.
    virtual mf::Result SetSuggestedMediaType(const mf::MediaType& type) = 0;
    // Shares `feed` (null drops the one held).
    virtual mf::Result SetClipList(ClipList* feed) = 0;
};

} // namespace orvik
