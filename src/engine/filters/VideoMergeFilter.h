#pragma once

#include "engine/filters/MixerFilter.h"

#include <string>

namespace orvik {

// The base of the filters that make one picture of two video inputs (the
// video mixer, the keyer): the picture of each pending sample is a Dib on
// the sample's own buffer, worked on in place; the clip that governs a
// sample is looked up in the feed by the sample's movie-time span, whose end
// gives way by a margin to a clip that starts or ends just there.
class VideoMergeFilter : public MixerFilter {
protected:
    explicit VideoMergeFilter(std::string name) : MixerFilter(std::move(name), 2) {}

    void OnPending(MixerInputPin& pin) override;

    // The first clip not ended by the span's start, when it starts within
    // the span; else null (takes the clip lock).
    RefPtr<Clip> FirstClipIn(const MixerInputPin& pin);
    // The clip under the span: ClipFeed::Overlapping (takes the clip lock).
    RefPtr<Clip> ClipOver(const MixerInputPin& pin);

private:
    // The movie-time span [from, to] of the pin's sample.
    void Span(const MixerInputPin& pin, mf::RefTime* from, mf::RefTime* to) const;
};

} // namespace orvik
