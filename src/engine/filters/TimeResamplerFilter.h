#pragma once

#include "engine/filters/ITimeResampler.h"
#include "platform/mf/TransInPlaceFilter.h"

namespace orvik {

// Re-times a video stream onto a grid of slots of the sample duration,
// repeating the latest sample into every slot up to its stop (rounded to the
// nearest slot boundary), in front of the file writer. Named
// "TimeResampler%d"; pins "Resampler In" and "Resampler Out".
//
// Receive runs on the upstream streaming thread; the slot state lives
// across samples on that thread only.
class TimeResamplerFilter : public mf::TransInPlaceFilter, public ITimeResampler {
public:
    TimeResamplerFilter();

    void* QueryInterface(const mf::InterfaceId& id) override;
    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;
    mf::Flow Receive(mf::InputPin& pin, mf::MediaSample& sample) override;

    mf::Result SetSampleDuration(int64_t duration) override;

protected:
    // Samples are copied into slots by Receive, never changed in place.
    mf::Result Transform(mf::MediaSample&) override { return mf::kOk; }

private:
    std::atomic<int64_t> duration_{1000000};
    mf::RefTime previousStart_ = 0;
    mf::RefTime slotStart_ = 0;
    mf::RefTime slotEnd_ = 0;
};

} // namespace orvik
