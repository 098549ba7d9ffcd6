#include "engine/filters/TimeResamplerFilter.h"

#include "base/FrameTime.h"
#include "engine/filters/InstanceName.h"

#include <algorithm>
#include <cstring>

namespace orvik {

using namespace mf;

TimeResamplerFilter::TimeResamplerFilter()
    : Answering(InstanceName<TimeResamplerFilter>("TimeResampler"), "Resampler In",
                "Resampler Out") {}

Result TimeResamplerFilter::SetSampleDuration(int64_t duration) {
    if (duration <= 0)
        return kInvalidArg;
    num_ = duration;
    den_ = 1;
    return kOk;
}

Result TimeResamplerFilter::SetFrameRate(int64_t rate, int64_t scale) {
    if (rate <= 0 || scale <= 0 || scale > kUnitsPerSecond)
        return kInvalidArg;
    num_ = kUnitsPerSecond * scale;
    den_ = rate;
    return kOk;
}

Result TimeResamplerFilter::SetStopTime(int64_t stop) {
    if (stop < 0)
        return kInvalidArg;
    stop_ = stop;
    return kOk;
}

Result TimeResamplerFilter::Pause() {
    if (State() == FilterState::kStopped) {
        any_ = false;
        previousStart_ = 0;
        next_ = 0;
    }
    return TransInPlaceFilter::Pause();
}

RefTime TimeResamplerFilter::Boundary(const Length& l, int64_t slot) const {
    return static_cast<RefTime>(static_cast<__int128>(slot) * l.num / l.den);
}

int64_t TimeResamplerFilter::NearestSlot(const Length& l, RefTime t) const {
    if (t <= 0)
        return 0;
    // A time within a rounding of the exact instant is that instant (the
    // engine's one rule, FrameTime): a source frame starting exactly half
    // way between two slots, its time truncated to the unit below, goes
    // to the later one as it would exactly.
    const __int128 v = static_cast<__int128>(t) + FrameTime::kSameInstant;
    return static_cast<int64_t>((v * l.den * 2 + l.num) / (2 * l.num));
}

size_t TimeResamplerFilter::FrameBytes() const {
    const MediaType& type = input_.ConnectionMediaType();
    if (type.sampleSize > 0)
        return type.sampleSize;
    if (type.formatType == FormatType::kVideoInfo && type.video.header.sizeImage > 0)
        return type.video.header.sizeImage;
    return 1;
}

Result TimeResamplerFilter::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    // A few whole pictures of the input's type (the upstream run of
    // in-place filters may have no allocator of its own to copy from).
    properties.buffers = 4;
    properties.bufferSize = FrameBytes();
    if (auto upstream = input_.Allocator()) {
        AllocatorProperties p = upstream->Properties();
        properties.buffers = std::max(p.buffers, properties.buffers);
        properties.bufferSize = std::max(p.bufferSize, properties.bufferSize);
        properties.align = p.align;
    }
    return kOk;
}

Flow TimeResamplerFilter::FillTo(const Length& l, int64_t end, const MediaSample* source) {
    while (next_ < end) {
        SamplePtr out;
        if (Failed(output_.GetDeliveryBuffer(out)))
            return Flow::kFlushing;
        size_t n = 0;
        if (source) {
            n = std::min(source->ActualDataLength(), out->Size());
            std::memcpy(out->Pointer(), source->Pointer(), n);
        } else {
            n = std::min(FrameBytes(), out->Size());
            std::memset(out->Pointer(), 0, n);
        }
        out->SetActualDataLength(n);
        out->SetTime(Boundary(l, next_), Boundary(l, next_ + 1));
        out->SetSyncPoint(true);
        ++next_;
        Flow f = output_.Deliver(*out);
        if (f != Flow::kOk)
            return f;
    }
    return Flow::kOk;
}

Flow TimeResamplerFilter::Receive(InputPin&, MediaSample& sample) {
    if (sample.StreamId() != 0)
        return output_.Deliver(sample);
    RefTime s = 0, e = 0;
    if (!sample.GetTime(s, e))
        return Flow::kOk;
    const Length l{num_.load(), den_.load()};
    const int64_t first = NearestSlot(l, s);
    const int64_t end = NearestSlot(l, e);
    if (any_ && s <= previousStart_)
        next_ = first; // a new run: the grid restarts here
    any_ = true;
    previousStart_ = s;
    if (end <= next_)
        return Flow::kOk; // adds no slot
    // Black where no picture reached.
    Flow f = FillTo(l, std::min(first, end), nullptr);
    if (f != Flow::kOk)
        return f;
    return FillTo(l, end, &sample);
}

Result TimeResamplerFilter::EndOfStream(InputPin& pin) {
    const int64_t stop = stop_.load();
    if (stop > 0) {
        const Length l{num_.load(), den_.load()};
        FillTo(l, NearestSlot(l, stop), nullptr); // a refusal downstream ends it early
    }
    return TransInPlaceFilter::EndOfStream(pin);
}

} // namespace orvik
