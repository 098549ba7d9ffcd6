#include "engine/filters/KeyerFilter.h"

#include <atomic>
#include <cstring>

namespace orvik {

using namespace mf;

namespace {
std::atomic<int> keyerFilterInstances{0};
constexpr RefTime kMargin = 20000; // 2 ms
} // namespace

KeyerFilter::KeyerFilter() : MixerFilter("Keyer", ++keyerFilterInstances, 2) {}

void* KeyerFilter::QueryInterface(const InterfaceId& id) {
    if (id == IKeyer::kIid)
        return static_cast<IKeyer*>(this);
    return MixerFilter::QueryInterface(id);
}

Result KeyerFilter::CheckMediaType(Pin& pin, const MediaType& type) {
    if (&pin == &Input(1))
        return type.IsVideo() && type.formatType == FormatType::kVideoInfo &&
                       type.video.header.bitCount == 32
                   ? kOk
                   : kTypeNotAccepted;
    return MixerFilter::CheckMediaType(pin, type);
}

Result KeyerFilter::Notify(OutputPin&, const Quality& quality) {
    {
        std::lock_guard lock(mutex_);
        quality_ = quality;
    }
    if (auto* up = static_cast<OutputPin*>(Input(0).ConnectedTo()))
        return up->Notify(quality);
    return kOk;
}

void KeyerFilter::OnPending(MixerInputPin& pin) {
    pin.imageHeader = pin.ConnectionMediaType().video.header;
    pin.image.Attach(&pin.imageHeader, pin.sample->Pointer());
}

bool KeyerFilter::HasClipFor(const MixerInputPin& pin) {
    const RefTime t0 = MovieTime(pin.start), t1 = MovieTime(pin.stop);
    std::lock_guard lock(clipMutex_);
    size_t i = cachedClip_ < clips_.size() ? cachedClip_ : 0;
    if (i < clips_.size() && clips_[i]->GetMediaStart() > t1 - kMargin)
        i = 0;
    for (; i < clips_.size(); ++i) {
        const Clip& c = *clips_[i];
        if (c.GetMediaEnd() <= t0)
            continue;
        if (c.GetMediaStart() <= t1 - kMargin) {
            cachedClip_ = i;
            return true;
        }
        return false;
    }
    return false;
}

void KeyerFilter::Process() {
    if (flushing_)
        return;
    bool ending = false;
    MixerInputPin* q = Select(&ending);
    if (!q)
        return;
    if (ending) {
        HandleEnd();
        return;
    }
    mixing_ = false;
    MixerInputPin& background = Input(0);
    MixerInputPin& overlay = Input(1);
    MixerInputPin& other = q == &background ? overlay : background;
    if (other.IsPending()) {
        if (other.start >= q->stop && HasClipFor(*q)) {
            Discard(*q);
            return;
        }
        if (other.start < q->stop) {
            const RefTime mid = (background.start + background.stop) / 2;
            if (mid >= overlay.stop) {
                Discard(overlay);
                return;
            }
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
        if (rgb.Create(pin.image.Width(), pin.image.Height(), 24) && rgb.Copy(pin.image)) {
            std::memcpy(pin.sample->Pointer(), rgb.Bits(), rgb.ImageSize());
            pin.sample->SetActualDataLength(rgb.ImageSize());
        }
    }
    MixerFilter::Deliver(pin);
}

} // namespace orvik
