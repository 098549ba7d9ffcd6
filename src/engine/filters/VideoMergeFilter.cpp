/*
 * Binds each pending sample's buffer as a picture under the pin's own copy of the connection
 * header. Finds the clip that governs the sample from its movie-time span.
 */
#include "engine/filters/VideoMergeFilter.h"

namespace orvik {

using namespace mf;

namespace {
// Pulled off the span's end so that a clip starting exactly at the sample's stop is not taken for
// it.
constexpr RefTime kMargin = 20000; // 2 ms
} // namespace

void VideoMergeFilter::OnPending(MixerInputPin& pin) {
    pin.imageHeader = pin.ConnectionMediaType().video.header;
    pin.image.Attach(&pin.imageHeader, pin.sample->Pointer());
}

void VideoMergeFilter::Span(const MixerInputPin& pin, RefTime* from, RefTime* to) const {
    *from = MovieTime(pin.start);
    *to = MovieTime(pin.stop) - kMargin;
}

RefPtr<Clip> VideoMergeFilter::FirstClipIn(const MixerInputPin& pin) {
    RefTime from = 0, to = 0;
    Span(pin, &from, &to);
    std::lock_guard lock(clipMutex_);
    Clip* clip = clips_.At(from);
    return clip && clip->GetMediaStart() <= to ? clip : nullptr;
}

RefPtr<Clip> VideoMergeFilter::ClipOver(const MixerInputPin& pin) {
    RefTime from = 0, to = 0;
    Span(pin, &from, &to);
    std::lock_guard lock(clipMutex_);
    return clips_.Overlapping(from, to);
}

} // namespace orvik
