#pragma once

#include "engine/filters/IKeyer.h"
#include "engine/filters/VideoMergeFilter.h"
#include "platform/mf/Quality.h"

#include <optional>

namespace orvik {

// Lays the overlay (input 1: 32-bit video with alpha, the titles) over the
// background (input 0: 24-bit video) while a title or graphic clip is
// active, with Dib::Composite in the background's own sample. Named
// "Keyer%d". Process runs under the filter lock.
class KeyerFilter : public mf::Answering<VideoMergeFilter, IKeyer> {
public:
    KeyerFilter();

    mf::Result SetClipList(ClipList* feed) override { return MixerFilter::SetClipList(feed); }
    // The overlay input takes 32-bit video; the rest is the base's.
    mf::Result CheckMediaType(mf::Pin& pin, const mf::MediaType& type) override;
    // Keeps the last quality message and passes it to the background's
    // upstream (downstream thread, no lock held while it is passed).
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

protected:
    void Process() override;
    void Deliver(MixerInputPin& pin) override;

private:
    std::optional<mf::Quality> quality_; // under mutex_
};

} // namespace orvik
