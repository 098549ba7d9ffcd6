#pragma once

#include "platform/mf/BasicAudio.h"
#include "platform/mf/InterfaceId.h"
#include "platform/mf/Result.h"

#include <memory>

namespace orvik {

class VolumeList;

// The volume filter's control: the volume it drives and the envelope it
// follows.
// Called on the application thread; every operation answers a framework
// result.
class IVolume {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikVolume"};

    virtual ~IVolume() = default;
    // Shares `audio` (null drops the one held).
    virtual mf::Result SetBasicAudio(std::shared_ptr<mf::BasicAudio> audio) = 0;
    virtual mf::Result SetVolumeList(VolumeList* list) = 0;
};

} // namespace orvik
