#pragma once

#include "engine/filters/ITimeResampler.h"
#include "platform/mf/TransInPlaceFilter.h"

#include <atomic>

namespace orvik {

// Re-times a video stream onto a grid of slots of the sample duration,
// starting at time 0, in front of the file writer: each sample fills every
// slot from its start up to its stop (both rounded to the nearest slot
// boundary); slots no sample reaches (before the first picture, in a gap,
// after the last one up to the stop time) are black, so the file holds
// exactly one picture per slot. A sample that starts at or before the
// previous one (a new run after a seek) restarts the grid at its own slot.
// Named "TimeResampler%d"; pins "Resampler In" and "Resampler Out".
//
// Receive and EndOfStream run on the upstream streaming thread; the slot
// state lives across samples on that thread only and is reset when the
// filter leaves the stopped state (no stream runs then).
class TimeResamplerFilter : public mf::Answering<mf::TransInPlaceFilter, ITimeResampler> {
public:
    TimeResamplerFilter();

    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;
    mf::Flow Receive(mf::InputPin& pin, mf::MediaSample& sample) override;
    mf::Result EndOfStream(mf::InputPin& pin) override;
    mf::Result Pause() override;

    mf::Result SetSampleDuration(int64_t duration) override;
    mf::Result SetFrameRate(int64_t rate, int64_t scale) override;
    mf::Result SetStopTime(int64_t stop) override;

protected:
    // Samples are copied into slots by Receive, never changed in place.
    mf::Result Transform(mf::MediaSample&) override { return mf::kOk; }

private:
    // A slot lasts num / den units of 100 ns.
    struct Length {
        int64_t num = 1000000, den = 1;
    };
    mf::RefTime Boundary(const Length& l, int64_t slot) const;
    int64_t NearestSlot(const Length& l, mf::RefTime t) const;
    // Delivers slots up to (not including) `end`, each a copy of `source`,
    // or black without one.
    mf::Flow FillTo(const Length& l, int64_t end, const mf::MediaSample* source);
    size_t FrameBytes() const;

    std::atomic<int64_t> num_{1000000}, den_{1};
    std::atomic<int64_t> stop_{0};
    bool any_ = false;
    mf::RefTime previousStart_ = 0;
    int64_t next_ = 0; // the next slot to fill
};

} // namespace orvik
