/*
 * Decides for each frame whether the earliest pending input passes, is dropped, or is mixed with
 * the other roll. The clip over its span selects a transition, and that transition's end is moved
 * into stream time. Progress then gives the mix amount at the frame's two field times.
 */
#include "engine/filters/VideoMixerFilter.h"

#include "base/FrameTime.h"
#include "engine/filters/InstanceName.h"
#include "model/Transition.h"

#include <algorithm>

namespace orvik {

using namespace mf;

VideoMixerFilter::VideoMixerFilter() : Answering(InstanceName<VideoMixerFilter>("VidMxr")) {}

Result VideoMixerFilter::SetVideoInterleave(int mode) {
    std::lock_guard lock(mutex_);
    interleave_ = mode;
    return kOk;
}

void VideoMixerFilter::Progress(RefTime clipStart, RefTime clipDuration, RefTime movieStart,
                                RefTime movieStop, double* p1, double* p2) {
    // Times are cut to whole milliseconds before dividing, so a clip shorter than 1 ms counts as
    // finished.
    const RefTime dur = clipDuration / 10000;
    if (dur == 0) {
        *p1 = *p2 = 1.0;
        return;
    }
    const double t0 = static_cast<double>((movieStart - clipStart) / 10000) / dur;
    const double t1 = static_cast<double>((movieStop - clipStart) / 10000) / dur;
    // For a 1 s clip and a span of 0.50 to 0.54 s into it, t0 is 0.5 and t1 is 0.54, so p1 is 0.51
    // and p2 is 0.53. Each field sits a quarter in from one end of the span.
    if (t0 <= 0.01) {
        *p1 = *p2 = 0.0;
    } else if (t1 >= 0.99) {
        *p1 = *p2 = 1.0;
    } else {
        *p1 = (3 * t0 + t1) / 4;
        *p2 = (t0 + 3 * t1) / 4;
    }
}

void VideoMixerFilter::Process() {
    MixerInputPin* r = Next();
    if (!r)
        return;
    mixing_ = false;
    RefPtr<Clip> clip = ClipOver(*r);
    auto* transition = clip ? DynamicCast<Transition>(clip->GetAsset()) : nullptr;
    if (!transition) {
        Align(*r);
        Deliver(*r);
        return;
    }
    const double rate = Rate();
    const RefTime segStart = SegmentStart();
    // This is the clip's end in stream time. For example, segment start 0, a clip at 10 s lasting
    // 2 s and rate 2 give 6 s.
    const RefTime tEnd =
        static_cast<RefTime>(static_cast<double>(clip->GetMediaStart() - segStart) / rate +
                             static_cast<double>(clip->GetMediaDuration()) / rate);
    const bool isFade = transition->IsFade();
    MixerInputPin& inA = Input(clip->IsRollB() ? 0 : 1);
    MixerInputPin& inB = Input(clip->IsRollB() ? 1 : 0);
    MixerInputPin* a = inA.IsPending() ? &inA : nullptr;
    MixerInputPin* b = inB.IsPending() ? &inB : nullptr;
    MixerInputPin* other = r == &inA ? &inB : &inA;
    bool toMix = false;
    if (a && a->start > tEnd) {
        a = nullptr;
    } else if (b) {
        if (clip->IsTransitionAtEnd()) {
            b = nullptr;
        } else if (a && b->start > tEnd && b->start > a->stop + 10000) {
            Discard(*a);
            return;
        }
        toMix = true;
    }
    // Once both rolls have been mixed for this clip, a lone frame of a non-fade transition is
    // dropped rather than shown unmixed.
    if (!toMix && !isFade && clip == lastMixedClip_) {
        Discard(*r);
        return;
    }
    if (!a && !b) {
        Deliver(*r);
        return;
    }
    double p1 = 0, p2 = 0;
    const RefTime stop = std::min(r->stop, tEnd);
    Progress(clip->GetMediaStart(), clip->GetMediaDuration(),
             segStart + static_cast<RefTime>(rate * static_cast<double>(r->start)),
             segStart + static_cast<RefTime>(rate * static_cast<double>(stop)), &p1, &p2);
    if (p1 >= 0.99 && b) {
        if (a)
            Discard(*a);
        Deliver(*b);
        return;
    }
    MixerInputPin* f = r;
    MixerInputPin* partner = other;
    // Outside a fade, B's sample carries the mix whenever B is pending, with A as its partner.
    if (!(!b || r == b || isFade)) {
        f = b;
        partner = a;
    }
    const bool partnerPending = partner && partner->IsPending();
    // The mixed frame takes the earlier of the two starts so that it covers both pictures.
    if (partnerPending && partner->start < f->start) {
        f->start = partner->start;
        f->sample->SetTime(f->start, f->stop);
    }
    Align(*f);
    mixing_ = true;
    if (a && b)
        lastMixedClip_ = clip;
    transition->Mix(clip.get(), &f->image, a ? &a->image : nullptr, b ? &b->image : nullptr,
                    interleave_, p1, p2);
    // The partner's picture is used up when the mixed frame reaches its end.
    // The two rolls' samples may end a unit or two apart at one instant
    // (each stream rounds its own times): kept, the partner's picture would
    // be mixed again into the next frame, and its roll would lag a frame for
    // the rest of the transition.
    if (partnerPending && !FrameTime::Before(f->stop, partner->stop))
        Discard(*partner);
    Deliver(*f);
}

} // namespace orvik
