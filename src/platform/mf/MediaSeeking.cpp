/*
 * Default helpers of the seeking interface, built on its pure virtual getters, and the shared
 * arithmetic of the positioning flags.
 */
#include "platform/mf/MediaSeeking.h"

namespace orvik::mf {

Result MediaSeeking::CheckCapabilities(uint32_t* capabilities) {
    if (!capabilities)
        return kPointer;
    uint32_t mine = 0;
    Result r = GetCapabilities(&mine);
    if (Failed(r))
        return r;
    // With asked 0x03 and mine 0x01, 0x01 is left, some but not all, so kFalse. With asked 0x40
    // and mine 0x37, 0 is left, so kFail.
    uint32_t asked = *capabilities;
    *capabilities = asked & mine;
    if (*capabilities == asked)
        return kOk;
    return *capabilities ? kFalse : kFail;
}

Result MediaSeeking::GetPositions(RefTime* current, RefTime* stop) {
    Result r = kOk;
    if (current)
        r = GetCurrentPosition(current);
    // The stop is read only when the current position succeeded; the first failure is returned.
    if (Succeeded(r) && stop)
        r = GetStopPosition(stop);
    return r;
}

bool MediaSeeking::ApplyPositioning(RefTime value, uint32_t flags, RefTime base, RefTime& stored) {
    switch (flags & kPositioningMask) {
    case kAbsolutePositioning:
        stored = value;
        return true;
    case kRelativePositioning:
        stored += value;
        return true;
    case kIncrementalPositioning:
        stored = base + value;
        return true;
    default:
        return false;
    }
}

} // namespace orvik::mf
