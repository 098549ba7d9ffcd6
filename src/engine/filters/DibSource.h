#pragma once

#include "engine/filters/ClipSource.h"
#include "engine/filters/IDibSource.h"

#include <cstdint>

namespace orvik {

class DibStream;

// The still-picture source: repeats each graphic or title of its feed as
// video samples of the sample duration for the length of its clip. One
// stream, "DibStream%d" ("Dib Stream 0").
class DibSource : public ClipSource, public IDibSource {
public:
    DibSource();
    ~DibSource() override;

    void* QueryInterface(const mf::InterfaceId& id) override;
    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;
    // Lateness from downstream (the downstream streaming thread).
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

    using ClipSource::SetMediaType; // the framework's, per pin
    mf::Result SetMediaType(const mf::MediaType& type) override;
    mf::Result SetSampleDuration(int64_t duration) override;
    mf::Result SetClipList(ClipList* feed) override;

private:
    friend class DibStream;
    int64_t sampleDuration_ = 660000; // under lock_
    DibStream* stream_;
};

} // namespace orvik
