#pragma once

#include "engine/filters/IKeyer.h"
#include "engine/filters/MixerFilter.h"
#include "platform/mf/Quality.h"

#include <optional>

namespace orvik {

// Lays the overlay (input 1: 32-bit video with alpha, the titles) over the
// background (input 0: 24-bit video) while a title or graphic clip is
// active, with Dib::Composite in the background's own sample. Named
// "Keyer%d". Process runs under the filter lock.
class KeyerFilter : public MixerFilter, public IKeyer {
public:
    KeyerFilter();

    void* QueryInterface(const mf::InterfaceId& id) override;
    mf::Result SetClipList(ClipList* feed) override { return MixerFilter::SetClipList(feed); }
    // The overlay input takes 32-bit video; the rest is the base's.
    mf::Result CheckMediaType(mf::Pin& pin, const mf::MediaType& type) override;
    // Keeps the last quality message and passes it to the background's
    // upstream (downstream thread, no lock held while it is passed).
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

protected:
    void Process() override;
    void OnPending(MixerInputPin& pin) override;
    void Deliver(MixerInputPin& pin) override;

private:
    bool HasClipFor(const MixerInputPin& pin);

    std::optional<mf::Quality> quality_; // under mutex_
};

} // namespace orvik
