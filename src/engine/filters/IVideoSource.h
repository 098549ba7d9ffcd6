#pragma once

#include "platform/mf/InterfaceId.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"

namespace orvik {

class ClipList;

// The own video source's control.
// Called on the application thread; every operation answers a framework
// result.
class IVideoSource {
public:
    static constexpr mf::InterfaceId kIid{"IOrvikVideoSource"};

    virtual ~IVideoSource() = default;
    virtual mf::Result SetClipList(ClipList* feed) = 0;
    virtual mf::Result SetMediaType(const mf::MediaType& type) = 0;
    // 2 in normal play (every frame); otherwise every third frame.
    virtual mf::Result SetPlayHint(int hint) = 0;
    // 2 when writing a file, else 0; passed to the file readers.
    virtual mf::Result SetOutputMode(int mode) = 0;
    // Decode the files' chroma plainly, for compressing again in the same
    // layout; passed to the file readers.
    virtual mf::Result SetPlainChroma(bool plain) = 0;
};

} // namespace orvik
