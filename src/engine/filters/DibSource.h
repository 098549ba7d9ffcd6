#pragma once

#include "engine/filters/ClipSource.h"
#include "engine/filters/IDibSource.h"

#include "base/RefPtr.h"

#include <cstdint>
#include <unordered_map>

namespace orvik {

class Dib;
class DibStream;

// The still-picture source: repeats each graphic or title of its feed as
// video samples of the sample duration for the length of its clip. One
// stream, "DibStream%d" ("Dib Stream 0").
class DibSource : public mf::Answering<ClipSource, IDibSource> {
public:
    DibSource();
    ~DibSource() override;

    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;
    // Lateness from downstream (the downstream streaming thread).
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

    using ClipSource::SetMediaType; // the framework's, per pin
    mf::Result SetMediaType(const mf::MediaType& type) override;
    mf::Result SetSampleDuration(int64_t duration) override;
    // Also makes each graphic's picture at the output size, here on the
    // calling (application) thread: the stream only copies the pictures
    // made here and never asks an asset for one.
    mf::Result SetClipList(ClipList* feed) override;

private:
    friend class DibStream;
    int64_t sampleDuration_ = 660000; // under lock_
    // The picture of each clip of the feed; under lock_.
    std::unordered_map<const Clip*, RefPtr<Dib>> pictures_;
    DibStream* stream_;
};

} // namespace orvik
