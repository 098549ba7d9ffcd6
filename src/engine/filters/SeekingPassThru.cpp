/*
 * Presents several upstream seeking interfaces as one: each input pin's connected output is
 * queried for MediaSeeking, the pin's offset is added to positions passed up and taken off
 * positions read back. Stored start, stop and rate are guarded by mutex_; Upstreams copies the
 * list under the lock, so every upstream call runs without it. Until SetPins runs there are no
 * upstreams and GetPositions returns kNotConnected.
 */
#include "engine/filters/SeekingPassThru.h"

#include "base/DiagnosticsLog.h"
#include "platform/mf/InputPin.h"

#include <algorithm>

namespace orvik {

using namespace mf;

namespace {

// A null pin, or a pin whose peer has no seeking, gives null.
MediaSeeking* SeekingOf(InputPin* pin) {
    return pin ? Query<MediaSeeking>(pin->ConnectedTo()) : nullptr;
}

} // namespace

// Every pin is checked before anything is stored, so a failure keeps the old pins; missing offsets
// are padded with 0, and positions and rate start over.
Result SeekingPassThru::SetPins(std::vector<InputPin*> pins, std::vector<RefTime> offsets) {
    for (InputPin* p : pins)
        if (!SeekingOf(p))
            return kNoInterface;
    offsets.resize(pins.size(), 0);
    std::lock_guard lock(mutex_);
    pins_ = std::move(pins);
    offsets_ = std::move(offsets);
    rate_ = 1.0;
    current_ = stop_ = 0;
    return kOk;
}

void SeekingPassThru::SetOffset(size_t index, RefTime offset) {
    std::lock_guard lock(mutex_);
    if (index < offsets_.size())
        offsets_[index] = offset;
}

// Pins whose peer no longer answers MediaSeeking are skipped instead of failing the caller.
std::vector<SeekingPassThru::Upstream> SeekingPassThru::Upstreams() const {
    std::lock_guard lock(mutex_);
    std::vector<Upstream> out;
    for (size_t i = 0; i < pins_.size(); ++i)
        if (MediaSeeking* s = SeekingOf(pins_[i]))
            out.push_back({s, offsets_[i]});
    return out;
}

Result SeekingPassThru::GetCapabilities(uint32_t* capabilities) {
    if (!capabilities)
        return kPointer;
    // Starts from every capability a pass-through offers and keeps only the bits each upstream
    // reports; one failing upstream clears all. With no upstreams the full pass-through set comes
    // back.
    uint32_t all = kPassThruCapabilities;
    for (const Upstream& u : Upstreams()) {
        uint32_t c = 0;
        if (Succeeded(u.seeking->GetCapabilities(&c)))
            all &= c;
        else
            all = 0;
    }
    *capabilities = all;
    return kOk;
}

Result SeekingPassThru::CheckCapabilities(uint32_t* capabilities) {
    if (!capabilities)
        return kPointer;
    // Bits outside kPassThruCapabilities are dropped at once, so asking for them never gives kOk.
    // Each upstream narrows the rest; e.g. asking 0b11 where one upstream keeps 0b01 writes 0b01
    // and returns kFalse, and kFail when nothing is left.
    uint32_t asked = *capabilities & kPassThruCapabilities;
    for (const Upstream& u : Upstreams()) {
        uint32_t c = asked;
        u.seeking->CheckCapabilities(&c);
        asked &= c;
    }
    bool all = asked == *capabilities;
    *capabilities = asked;
    return all ? kOk : asked ? kFalse : kFail;
}

Result SeekingPassThru::IsFormatSupported(TimeFormat format) {
    return format == TimeFormat::kMediaTime ? kOk : kFalse;
}

Result SeekingPassThru::SetTimeFormat(TimeFormat format) {
    return format == TimeFormat::kMediaTime ? kOk : kInvalidArg;
}

Result SeekingPassThru::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                     uint32_t stopFlags) {
    RefTime newCurrent, newStop;
    {
        // The new start and stop are worked out from the stored ones and stored before any
        // upstream is called. An incremental start is only logged and the stored start kept; the
        // stop is worked out with the start just chosen passed in.
        std::lock_guard lock(mutex_);
        newCurrent = current_;
        newStop = stop_;
        if (current) {
            if ((currentFlags & kPositioningMask) == kIncrementalPositioning)
                LogMessage(
                    "ASourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
            else
                ApplyPositioning(*current, currentFlags, newCurrent, newCurrent);
        }
        if (stop)
            ApplyPositioning(*stop, stopFlags, newCurrent, newStop);
        current_ = newCurrent;
        stop_ = newStop;
    }
    // Each upstream gets absolute positions shifted by its offset, e.g. start 10 s with offset 2 s
    // seeks it to 12 s. The first failure is returned at once, with the later upstreams not called
    // and the stored positions already changed.
    for (const Upstream& u : Upstreams()) {
        RefTime c = newCurrent + u.offset, s = newStop + u.offset;
        Result r = u.seeking->SetPositions(&c, kAbsolutePositioning, &s, kAbsolutePositioning);
        if (Failed(r))
            return r;
    }
    return kOk;
}

Result SeekingPassThru::GetPositions(RefTime* current, RefTime* stop) {
    std::vector<Upstream> ups = Upstreams();
    if (ups.empty())
        return kNotConnected;
    RefTime c = 0, s = 0;
    // Offsets are taken off to bring each upstream back to this object's time; the result spans
    // the earliest start and the latest stop, e.g. (5, 20) and (3, 15) give (3, 20).
    for (size_t i = 0; i < ups.size(); ++i) {
        RefTime ci = 0, si = 0;
        Result r = ups[i].seeking->GetPositions(&ci, &si);
        if (Failed(r))
            return r;
        ci -= ups[i].offset;
        si -= ups[i].offset;
        c = i == 0 ? ci : std::min(c, ci);
        s = i == 0 ? si : std::max(s, si);
    }
    if (current)
        *current = c;
    if (stop)
        *stop = s;
    return kOk;
}

Result SeekingPassThru::GetCurrentPosition(RefTime* current) {
    return GetPositions(current, nullptr);
}

Result SeekingPassThru::GetStopPosition(RefTime* stop) {
    return GetPositions(nullptr, stop);
}

Result SeekingPassThru::GetDuration(RefTime* duration) {
    if (!duration)
        return kPointer;
    RefTime c = 0, s = 0;
    Result r = GetPositions(&c, &s);
    if (Succeeded(r))
        *duration = s - c;
    return r;
}

// The stored rate changes before the upstreams are told, so GetRate reports it even when an
// upstream refuses.
Result SeekingPassThru::SetRate(double rate) {
    {
        std::lock_guard lock(mutex_);
        rate_ = rate;
    }
    for (const Upstream& u : Upstreams()) {
        Result r = u.seeking->SetRate(rate);
        if (Failed(r))
            return r;
    }
    return kOk;
}

Result SeekingPassThru::GetRate(double* rate) {
    if (!rate)
        return kPointer;
    std::lock_guard lock(mutex_);
    *rate = rate_;
    return kOk;
}

} // namespace orvik
