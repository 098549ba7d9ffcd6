#pragma once

#include "engine/filters/ClipSource.h"
#include "engine/filters/IAudioSource.h"
#include "model/VolumeList.h"

namespace orvik {

class AudioStream;

// The own audio source: plays the sound of the clips of one track chain in
// the engine's PCM format, silence between clips and up to the movie's
// length, with the track's volume envelope applied. One stream,
// "AudioStream%d" ("Audio Stream 0").
class AudioSource : public mf::Answering<ClipSource, IAudioSource> {
public:
    AudioSource();
    ~AudioSource() override;

    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;

    mf::Result SetClipList(ClipList* feed) override;
    using ClipSource::SetMediaType; // the framework's, per pin
    mf::Result SetMediaType(const mf::MediaType& type) override;
    mf::Result SetVolumeList(VolumeList* list) override;
    mf::Result SetMovieLength(int64_t length) override;
    mf::Result SetPlayHint(int hint) override;
    mf::Result SetSetting(int value) override;

protected:
    // For a kind of source that makes its own stream (attached to the
    // position and added by its constructor).
    struct NoStream {};
    AudioSource(std::string className, NoStream);

private:
    friend class AudioStream;
    RefPtr<VolumeList> volumeList_; // under lock_
    int64_t movieLength_ = 0;       // under lock_
    int playHint_ = 2;              // under lock_
    int setting_ = 2;               // under lock_
};

} // namespace orvik
