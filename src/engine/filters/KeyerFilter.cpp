/*
 * Mixes two inputs of the merge base: input 0 is the background and input 1 the overlay. Process
 * runs under the base's lock each time an input becomes pending or ends. It takes the input the
 * base selects and drops it, passes it alone, or composites the overlay into the background's own
 * sample. Deliver turns a lone 32-bit overlay into the output's 24-bit layout before the base
 * releases it.
 */
#include "engine/filters/KeyerFilter.h"

#include "engine/filters/InstanceName.h"
#include <cstring>

namespace orvik {

using namespace mf;

KeyerFilter::KeyerFilter() : Answering(InstanceName<KeyerFilter>("Keyer")) {}

Result KeyerFilter::CheckMediaType(Pin& pin, const MediaType& type) {
    // Input 1 accepts only 32-bit video-info video; every other pin follows the base's rules.
    if (&pin == &Input(1))
        return type.IsVideo() && type.formatType == FormatType::kVideoInfo &&
                       type.video.header.bitCount == 32
                   ? kOk
                   : kTypeNotAccepted;
    return VideoMergeFilter::CheckMediaType(pin, type);
}

Result KeyerFilter::Notify(OutputPin&, const Quality& quality) {
    {
        std::lock_guard lock(mutex_);
        quality_ = quality;
    }
    // The quality message goes only to the background's upstream output, after the lock is
    // released.
    if (auto* up = static_cast<OutputPin*>(Input(0).ConnectedTo()))
        return up->Notify(quality);
    return kOk;
}

void KeyerFilter::Process() {
    MixerInputPin* q = Next();
    if (!q)
        return;
    mixing_ = false;
    MixerInputPin& background = Input(0);
    MixerInputPin& overlay = Input(1);
    MixerInputPin& other = q == &background ? overlay : background;
    if (other.IsPending()) {
        // The other input starts at or after this sample's end. If FirstClipIn holds, this sample
        // is dropped; otherwise it is passed on alone at the end.
        if (other.start >= q->stop && FirstClipIn(*q)) {
            Discard(*q);
            return;
        }
        if (other.start < q->stop) {
            // With a background at 0 to 400000, mid is 200000. An overlay that ends at or before
            // 200000 is dropped, and this step ends there.
            const RefTime mid = (background.start + background.stop) / 2;
            if (mid >= overlay.stop) {
                Discard(overlay);
                return;
            }
            // An overlay that starts past the picture's middle (a unit's
            // rounding before its end, where the movie's frame times and a
            // scene's own meet) belongs to the next picture.
            if (mid < overlay.start) {
                Deliver(background);
                return;
            }
            // When the overlay outlasts the background, Align moves it to start at the
            // background's end and it stays pending for the next picture; otherwise it is used up
            // here and discarded.
            const bool keepOverlay = overlay.stop > background.stop;
            if (keepOverlay)
                Align(background);
            mixing_ = true;
            background.image.Composite(overlay.image, overlay.image, nullptr, nullptr, true);
            if (!keepOverlay)
                Discard(overlay);
            Deliver(background);
            return;
        }
    }
    Deliver(*q);
}

void KeyerFilter::Deliver(MixerInputPin& pin) {
    if (pin.IsPending() && pin.image.BitCount() == 32) {
        // An overlay on its own goes down as the 24-bit picture the output
        // carries.
        Dib rgb;
        // If the 24-bit picture cannot be made or copied, the sample goes on unchanged.
        if (rgb.Create(pin.image.Width(), pin.image.Height(), 24) && rgb.Copy(pin.image)) {
            std::memcpy(pin.sample->Pointer(), rgb.Bits(), rgb.ImageSize());
            pin.sample->SetActualDataLength(rgb.ImageSize());
        }
    }
    VideoMergeFilter::Deliver(pin);
}

} // namespace orvik
