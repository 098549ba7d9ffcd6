#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"

#include <cstdint>

namespace orvik {

class ClipList;
class VolumeList;

// The own audio source's control.
// Called on the application thread; every operation answers a framework
// result.
class IAudioSource {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikAudioSource"};

    virtual ~IAudioSource() = default;
    // Also resets the movie length: set it after the feed.
    virtual mf::Result SetClipList(ClipList* feed) = 0;
    virtual mf::Result SetMediaType(const mf::MediaType& type) = 0;
    virtual mf::Result SetVolumeList(VolumeList* list) = 0;
    // Media time up to which silence pads the end of the feed.
    virtual mf::Result SetMovieLength(int64_t length) = 0;
    // 0 while sound is off (silent ticks), else read the files.
    virtual mf::Result SetPlayHint(int hint) = 0;
    // Kept for the control's shape; the engine does not call it.
    virtual mf::Result SetSetting(int value) = 0;
};

} // namespace orvik
