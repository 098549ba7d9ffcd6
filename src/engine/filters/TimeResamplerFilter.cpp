#include "engine/filters/TimeResamplerFilter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace orvik {

using namespace mf;

namespace {
std::atomic<int> timeResamplerFilterInstances{0};
} // namespace

TimeResamplerFilter::TimeResamplerFilter()
    : TransInPlaceFilter("TimeResampler" + std::to_string(++timeResamplerFilterInstances),
                         "Resampler In", "Resampler Out") {}

void* TimeResamplerFilter::QueryInterface(const InterfaceId& id) {
    if (id == ITimeResampler::kIid)
        return static_cast<ITimeResampler*>(this);
    return TransInPlaceFilter::QueryInterface(id);
}

Result TimeResamplerFilter::SetSampleDuration(int64_t duration) {
    if (duration <= 0)
        return kInvalidArg;
    duration_ = duration;
    return kOk;
}

Result TimeResamplerFilter::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    // As many buffers, of the same size, as the upstream gives the input.
    properties.buffers = 1;
    properties.bufferSize = 1;
    if (auto upstream = input_.Allocator()) {
        AllocatorProperties p = upstream->Properties();
        properties.buffers = std::max(p.buffers, 1);
        properties.bufferSize = std::max<size_t>(p.bufferSize, 1);
        properties.align = p.align;
    }
    return kOk;
}

Flow TimeResamplerFilter::Receive(InputPin&, MediaSample& sample) {
    if (sample.StreamId() != 0)
        return output_.Deliver(sample);
    RefTime s = 0, e = 0;
    if (!sample.GetTime(s, e))
        return Flow::kOk;
    const int64_t d = duration_;
    const bool restart = s <= previousStart_;
    previousStart_ = s;
    const RefTime first = s / d * d;
    const RefTime end = (e + d / 2) / d * d;
    if (restart)
        slotStart_ = slotEnd_ = first;
    if (end <= slotEnd_)
        return Flow::kOk; // adds no slot
    do {
        slotStart_ = slotEnd_;
        slotEnd_ += d;
        SamplePtr out;
        if (Failed(output_.GetDeliveryBuffer(out)))
            return Flow::kFlushing;
        size_t n = std::min(sample.ActualDataLength(), out->Size());
        std::memcpy(out->Pointer(), sample.Pointer(), n);
        out->SetActualDataLength(n);
        out->SetTime(slotStart_, slotEnd_);
        out->SetSyncPoint(true);
        Flow f = output_.Deliver(*out);
        if (f != Flow::kOk)
            return f;
    } while (slotEnd_ < end);
    return Flow::kOk;
}

} // namespace orvik
