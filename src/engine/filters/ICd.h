#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

namespace orvik {

class ClipList;

// The CD filter's control: the clip feed whose CD clips it plays.
// Called on the application thread.
class ICd {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikCd"};

    virtual ~ICd() = default;
    virtual mf::Result SetClipList(ClipList* feed) = 0;
};

} // namespace orvik
