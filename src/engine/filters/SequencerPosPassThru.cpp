/*
 * Answers the sequencer output's seeking queries from a current and stop position kept under its
 * own mutex, and turns every SetPositions call into a SeekTo on the filter.
 */
#include "engine/filters/SequencerPosPassThru.h"

#include "engine/filters/SequencerFilter.h"

namespace orvik {

using namespace mf;

Result SequencerPosPassThru::SetPositions(RefTime* current, uint32_t currentFlags, RefTime*,
                                          uint32_t) {
    RefTime position;
    {
        std::lock_guard lock(mutex_);
        // An incremental or absent current position leaves current_ as it was, but the seek still
        // goes out, to the last position asked for.
        if (current && (currentFlags & kPositioningMask) != kIncrementalPositioning)
            ApplyPositioning(*current, currentFlags, current_, current_);
        position = current_;
    }
    // SeekTo runs after mutex_ is released, so the filter positions itself without this lock held.
    return filter_.SeekTo(position);
}

Result SequencerPosPassThru::GetCurrentPosition(RefTime* current) {
    if (!current)
        return kPointer;
    std::lock_guard lock(mutex_);
    *current = current_;
    return kOk;
}

Result SequencerPosPassThru::GetStopPosition(RefTime* stop) {
    if (!stop)
        return kPointer;
    std::lock_guard lock(mutex_);
    *stop = stop_;
    return kOk;
}

Result SequencerPosPassThru::GetDuration(RefTime* duration) {
    if (!duration)
        return kPointer;
    std::lock_guard lock(mutex_);
    *duration = stop_;
    return kOk;
}

Result SequencerPosPassThru::SetRate(double rate) {
    Result r = SeekingPassThru::SetRate(rate);
    // The filter learns the rate whatever the upstream call returned.
    filter_.SetRateUsed(rate);
    return r;
}

void SequencerPosPassThru::SetStop(RefTime stop) {
    std::lock_guard lock(mutex_);
    stop_ = stop;
}

} // namespace orvik
