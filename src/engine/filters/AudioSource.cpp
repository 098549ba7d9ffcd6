#include "engine/filters/AudioSource.h"

#include "engine/filters/AudioStream.h"
#include "engine/filters/InstanceName.h"

namespace orvik {

using namespace mf;

AudioSource::AudioSource() : Answering("AudioSource", std::make_unique<ASourcePosition>()) {
    TakeStream(std::make_unique<AudioStream>(*this, NextInstance<AudioSource>()));
}

AudioSource::AudioSource(std::string className, NoStream)
    : Answering(std::move(className), std::make_unique<ASourcePosition>()) {}

AudioSource::~AudioSource() {
    DropStream();
}

Result AudioSource::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    std::lock_guard lock(lock_);
    properties.buffers = 3;
    // One second of sound.
    properties.bufferSize = static_cast<size_t>(type_.wave.blockAlign) * type_.wave.samplesPerSec;
    if (properties.bufferSize == 0)
        properties.bufferSize = type_.sampleSize ? type_.sampleSize : 10000;
    return kOk;
}

Result AudioSource::SetClipList(ClipList* feed) {
    TakeClipList(feed);
    std::lock_guard lock(lock_);
    movieLength_ = 0;
    return kOk;
}

Result AudioSource::SetMediaType(const MediaType& type) {
    // Only PCM of 8 or 16 bits can be padded with silence and scaled.
    if (!type.IsPcm() || type.wave.blockAlign == 0 ||
        (type.wave.bitsPerSample != 8 && type.wave.bitsPerSample != 16))
        return kTypeNotAccepted;
    return TakeMediaType(type);
}

Result AudioSource::SetVolumeList(VolumeList* list) {
    std::lock_guard lock(lock_);
    volumeList_ = list;
    return kOk;
}

Result AudioSource::SetMovieLength(int64_t length) {
    std::lock_guard lock(lock_);
    movieLength_ = length;
    // The silence after the last clip plays to the movie's end: the stream
    // stops there, not at the clips' end.
    if (length > position_->Stop())
        position_->SetStop(length);
    return kOk;
}

Result AudioSource::SetPlayHint(int hint) {
    std::lock_guard lock(lock_);
    playHint_ = hint;
    return kOk;
}

Result AudioSource::SetSetting(int value) {
    std::lock_guard lock(lock_);
    setting_ = value;
    return kOk;
}

} // namespace orvik
