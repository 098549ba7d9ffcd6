#pragma once

#include "platform/mf/RefTime.h"
#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

#include <cstdint>

namespace orvik::mf {

// Seeking of a stream: where it starts and stops, in media time (100 ns).
//
// Capability bits, one per capability. The engine's pass-through starts
// from the value 55, which the engine names "seek absolute, forwards,
// backwards, get current, get stop, get duration" but which holds five bits
// only: with this layout 55 is absolute | forwards | backwards | get stop |
// get duration. Reading the current position is therefore never gated by a
// capability bit: every seeking object of the framework answers
// GetCurrentPosition, and kCanGetCurrentPos is reported only as
// information.
class MediaSeeking : public Unknown {
public:
    static constexpr InterfaceId kIid{"IMediaSeeking"};

    static constexpr uint32_t kCanSeekAbsolute = 0x01;
    static constexpr uint32_t kCanSeekForwards = 0x02;
    static constexpr uint32_t kCanSeekBackwards = 0x04;
    static constexpr uint32_t kCanGetCurrentPos = 0x08;
    static constexpr uint32_t kCanGetStopPos = 0x10;
    static constexpr uint32_t kCanGetDuration = 0x20;
    static constexpr uint32_t kCanPlayBackwards = 0x40;
    static constexpr uint32_t kAllCapabilities = 0x7F;
    static constexpr uint32_t kPassThruCapabilities = 55;
    static_assert(kPassThruCapabilities == (kCanSeekAbsolute | kCanSeekForwards |
                                            kCanSeekBackwards | kCanGetStopPos | kCanGetDuration));

    // Positioning flags of SetPositions.
    static constexpr uint32_t kNoPositioning = 0;
    static constexpr uint32_t kAbsolutePositioning = 1;
    static constexpr uint32_t kRelativePositioning = 2;
    static constexpr uint32_t kIncrementalPositioning = 3;
    static constexpr uint32_t kPositioningMask = 3;
    static constexpr uint32_t kSeekToKeyFrame = 4;
    static constexpr uint32_t kReturnTime = 8;

    enum class TimeFormat { kMediaTime, kFrame, kSample, kByte, kField, kNone };

    virtual Result GetCapabilities(uint32_t* capabilities) = 0;
    // Masks `capabilities` with what is supported: kOk when all are, kFalse
    // when some are, kFail when none.
    virtual Result CheckCapabilities(uint32_t* capabilities);
    virtual Result IsFormatSupported(TimeFormat format) {
        return format == TimeFormat::kMediaTime ? kOk : kFalse;
    }
    virtual Result SetTimeFormat(TimeFormat format) {
        return format == TimeFormat::kMediaTime ? kOk : kInvalidArg;
    }
    virtual Result GetTimeFormat(TimeFormat* format) {
        *format = TimeFormat::kMediaTime;
        return kOk;
    }
    virtual Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                uint32_t stopFlags) = 0;
    virtual Result GetPositions(RefTime* current, RefTime* stop);
    virtual Result GetCurrentPosition(RefTime* current) = 0;
    virtual Result GetStopPosition(RefTime* stop) = 0;
    virtual Result GetDuration(RefTime* duration) = 0;
    virtual Result SetRate(double rate) = 0;
    virtual Result GetRate(double* rate) = 0;

    void* QueryInterface(const InterfaceId& id) override {
        return id == kIid ? static_cast<MediaSeeking*>(this) : nullptr;
    }

    // Applies positioning `flags` to `stored` (absolute, relative to the
    // stored value, incremental from `base`); false when nothing changes.
    static bool ApplyPositioning(RefTime value, uint32_t flags, RefTime base, RefTime& stored);
};

} // namespace orvik::mf
