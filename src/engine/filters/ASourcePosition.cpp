/*
 * Holds a source stream's start, stop, rate and time format, each guarded by mutex_. SetPositions
 * works out the new start and stop on copies. It then stores them through a lambda that the
 * attached stream's Reposition runs, or that runs directly when no stream is attached. Start,
 * Stop, Rate and ToStreamTime take the lock for each read, so the stream thread sees consistent
 * values.
 */
#include "engine/filters/ASourcePosition.h"

#include "base/DiagnosticsLog.h"
#include "platform/mf/SourceStream.h"

namespace orvik {

using namespace mf;

void ASourcePosition::Attach(SourceStream* stream) {
    std::lock_guard lock(mutex_);
    stream_ = stream;
}

Result ASourcePosition::GetCapabilities(uint32_t* capabilities) {
    if (!capabilities)
        return kPointer;
    *capabilities = kAllCapabilities;
    return kOk;
}

Result ASourcePosition::CheckCapabilities(uint32_t* capabilities) {
    if (!capabilities)
        return kPointer;
    *capabilities &= kAllCapabilities;
    return kOk;
}

Result ASourcePosition::SetTimeFormat(TimeFormat format) {
    std::lock_guard lock(mutex_);
    format_ = format;
    return kOk;
}

Result ASourcePosition::GetTimeFormat(TimeFormat* format) {
    if (!format)
        return kPointer;
    std::lock_guard lock(mutex_);
    *format = format_;
    return kOk;
}

Result ASourcePosition::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                     uint32_t stopFlags) {
    // Copies are taken under the lock and the lock is released, so neither the positioning nor
    // Reposition runs while mutex_ is held.
    RefTime newStart, newStop;
    SourceStream* stream;
    {
        std::lock_guard lock(mutex_);
        newStart = start_;
        newStop = stop_;
        stream = stream_;
    }
    if (current) {
        // An incremental start is logged and ignored, so the start stays as it was.
        if ((currentFlags & kPositioningMask) == kIncrementalPositioning)
            LogMessage("ASourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
        else
            ApplyPositioning(*current, currentFlags, newStart, newStart);
    }
    if (stop)
        ApplyPositioning(*stop, stopFlags, newStart, newStop);
    // The lock is dropped before OnPositionsChanged, which runs without any lock of this object.
    auto change = [&] {
        {
            std::lock_guard lock(mutex_);
            start_ = newStart;
            stop_ = newStop;
        }
        OnPositionsChanged(newStart);
    };
    // The stream restarts only when it ran: a stopped filter starts its
    // threads when it is paused, from the positions stored now.
    if (stream)
        return stream->Reposition(change);
    // With no stream attached, the positions take effect at once.
    change();
    return kOk;
}

Result ASourcePosition::GetCurrentPosition(RefTime* current) {
    if (!current)
        return kPointer;
    *current = Start();
    return kOk;
}

Result ASourcePosition::GetStopPosition(RefTime* stop) {
    if (!stop)
        return kPointer;
    *stop = Stop();
    return kOk;
}

Result ASourcePosition::GetDuration(RefTime* duration) {
    if (!duration)
        return kPointer;
    std::lock_guard lock(mutex_);
    *duration = stop_ - start_;
    return kOk;
}

Result ASourcePosition::SetRate(double rate) {
    std::lock_guard lock(mutex_);
    // Any value is stored; ToStreamTime treats 0 the same as 1.
    rate_ = rate;
    return kOk;
}

Result ASourcePosition::GetRate(double* rate) {
    if (!rate)
        return kPointer;
    *rate = Rate();
    return kOk;
}

RefTime ASourcePosition::Start() const {
    std::lock_guard lock(mutex_);
    return start_;
}

RefTime ASourcePosition::Stop() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

double ASourcePosition::Rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void ASourcePosition::SetStop(RefTime stop) {
    std::lock_guard lock(mutex_);
    stop_ = stop;
}

RefTime ASourcePosition::ToStreamTime(RefTime t) const {
    std::lock_guard lock(mutex_);
    RefTime d = t - start_;
    // For example, start 10 s, t 14 s and rate 2 give 2 s; a rate of 0 or 1 gives 4 s.
    if (rate_ != 0.0 && rate_ != 1.0)
        d = static_cast<RefTime>(static_cast<double>(d) / rate_);
    return d;
}

} // namespace orvik
