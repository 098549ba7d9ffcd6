/*
 * SetPositions hands a seek on the mixer's output to MixerFilter::Seek. PassPositions reaches the
 * base pass-through's setting of every upstream directly, past that override.
 */
#include "engine/filters/MixerPosPassThru.h"

#include "engine/filters/MixerFilter.h"

namespace orvik {

using namespace mf;

Result MixerPosPassThru::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                      uint32_t stopFlags) {
    return filter_.Seek(current, currentFlags, stop, stopFlags);
}

Result MixerPosPassThru::PassPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                       uint32_t stopFlags) {
    return SeekingPassThru::SetPositions(current, currentFlags, stop, stopFlags);
}

// current_ is the start the base SetPositions last stored, read under its lock.
RefTime MixerPosPassThru::SegmentStart() const {
    std::lock_guard lock(mutex_);
    return current_;
}

} // namespace orvik
