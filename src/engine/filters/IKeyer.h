#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

namespace orvik {

class ClipList;

// The keyer's clips: the titles and graphics of the overlay track.
// Called on the application thread; every operation answers a framework
// result.
class IKeyer {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikKeyer"};

    virtual ~IKeyer() = default;
    virtual mf::Result SetClipList(ClipList* feed) = 0;
};

} // namespace orvik
