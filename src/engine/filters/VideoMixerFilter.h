#pragma once

#include "engine/filters/IVideoMixer.h"
#include "engine/filters/MixerFilter.h"

namespace orvik {

// Two video inputs fed A/B-roll fashion: outside transitions the earliest
// frame passes through; inside a transition clip the two frames are mixed
// with Transition::Mix, in place in one of the inputs' samples. Named
// "VidMxr%d". Process and the fields below run under the filter lock.
class VideoMixerFilter : public MixerFilter, public IVideoMixer {
public:
    VideoMixerFilter();

    void* QueryInterface(const mf::InterfaceId& id) override;
    mf::Result SetVideoInterleave(int mode) override;

    // Progress of the transition `clip` over the stream span [start, stop):
    // at the two fields' times, 0 near its start and 1 near its end.
    static void Progress(mf::RefTime clipStart, mf::RefTime clipDuration, mf::RefTime movieStart,
                         mf::RefTime movieStop, double* p1, double* p2);

protected:
    void Process() override;
    void OnPending(MixerInputPin& pin) override;
    void OnSeek() override { lastMixedClip_.reset(); }

private:
    // The transition clip for the pin's sample, or null (takes the clip lock).
    RefPtr<Clip> FindClip(const MixerInputPin& pin);

    int interleave_ = 0;
    RefPtr<Clip> lastMixedClip_;
};

} // namespace orvik
