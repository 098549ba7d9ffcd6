#pragma once

#include "engine/filters/IVideoMixer.h"
#include "engine/filters/VideoMergeFilter.h"

namespace orvik {

// Two video inputs fed A/B-roll fashion: outside transitions the earliest
// frame passes through; inside a transition clip the two frames are mixed
// with Transition::Mix, in place in one of the inputs' samples. Named
// "VidMxr%d". Process and the fields below run under the filter lock.
class VideoMixerFilter : public mf::Answering<VideoMergeFilter, IVideoMixer> {
public:
    VideoMixerFilter();

    mf::Result SetVideoInterleave(int mode) override;

    // Progress of the transition `clip` over the stream span [start, stop):
    // at the two fields' times, 0 near its start and 1 near its end.
    static void Progress(mf::RefTime clipStart, mf::RefTime clipDuration, mf::RefTime movieStart,
                         mf::RefTime movieStop, double* p1, double* p2);

protected:
    void Process() override;
    void OnSeek() override { lastMixedClip_.reset(); }

private:
    int interleave_ = 0;
    RefPtr<Clip> lastMixedClip_;
};

} // namespace orvik
