#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"

namespace orvik {

class ClipList;
class VolumeList;

// The control of a sequencer: what it must produce, which clips of its file
// it plays, where it starts and the envelope of its sound.
// Called on the application thread; every operation answers a framework
// result.
class ISequencer {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikSequencer"};

    virtual ~ISequencer() = default;
    virtual mf::Result SetSuggestedMediaType(const mf::MediaType& type) = 0;
    // Shares `feed` (null drops the one held); the current clip is forgotten.
    virtual mf::Result SetClipList(ClipList* feed) = 0;
    // Positions at movie time 0.
    virtual mf::Result InitialSeek() = 0;
    virtual mf::Result SetVolumeList(VolumeList* list) = 0;
};

} // namespace orvik
