/*
 * Implements a renderer with no output device. CheckInputType and GetPreferredType accept and
 * offer PCM against an optional required format. DoRenderSample scales each sample in place by the
 * stored volume, reports the block to the output meters and, while recording is on, appends the
 * bytes and sample times. All stored state is guarded by one mutex, and the accessors return
 * by-value copies taken under it.
 */
#include "platform/mf/NullAudioRenderer.h"

#include "platform/audio/OutputLevel.h"

#include <algorithm>
#include <cmath>

namespace orvik::mf {

// BasicAudio is answered with this object's BasicAudio base; every other interface, seeking
// included, goes to RendererFilter.
void* NullAudioRenderer::QueryInterface(const InterfaceId& id) {
    if (id == BasicAudio::kIid)
        return static_cast<BasicAudio*>(this);
    return RendererFilter::QueryInterface(id);
}

Result NullAudioRenderer::put_Volume(long volume) {
    // An out-of-range volume is refused before the lock and leaves both volume_ and the call log
    // unchanged; each accepted call is logged, even one that repeats the current value.
    if (volume < kMinVolume || volume > kMaxVolume)
        return kInvalidArg;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    volumeCalls_.push_back(volume);
    return kOk;
}

Result NullAudioRenderer::get_Volume(long* volume) {
    std::lock_guard lock(mutex_);
    *volume = volume_;
    return kOk;
}

Result NullAudioRenderer::put_Balance(long balance) {
    // Balance accepts -10000..10000 inclusive; it is only stored, and DoRenderSample never reads
    // it.
    if (balance < -10000 || balance > 10000)
        return kInvalidArg;
    std::lock_guard lock(mutex_);
    balance_ = balance;
    return kOk;
}

Result NullAudioRenderer::get_Balance(long* balance) {
    std::lock_guard lock(mutex_);
    *balance = balance_;
    return kOk;
}

void NullAudioRenderer::RequireFormat(const WaveFormat& format) {
    std::lock_guard lock(mutex_);
    required_ = format;
}

void NullAudioRenderer::SetRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<uint8_t> NullAudioRenderer::Pcm() const {
    std::lock_guard lock(mutex_);
    return pcm_;
}

std::vector<long> NullAudioRenderer::VolumeCalls() const {
    std::lock_guard lock(mutex_);
    return volumeCalls_;
}

std::vector<std::pair<RefTime, RefTime>> NullAudioRenderer::Times() const {
    std::lock_guard lock(mutex_);
    return times_;
}

Result NullAudioRenderer::CheckInputType(const MediaType& type) {
    // Only 8- and 16-bit PCM passes; the required-format check follows under the lock because
    // RequireFormat may change required_ at any time.
    if (!type.IsPcm() || (type.wave.bitsPerSample != 8 && type.wave.bitsPerSample != 16))
        return kTypeNotAccepted;
    std::lock_guard lock(mutex_);
    // A zero tag means no format is required; otherwise the whole wave format must be equal.
    if (required_.tag != 0 && !(type.wave == required_))
        return kTypeNotAccepted;
    return kOk;
}

Result NullAudioRenderer::GetPreferredType(int position, MediaType& type) {
    std::lock_guard lock(mutex_);
    // At most one type is offered, and only when a format is required; kFalse ends
    // Pin::EnumMediaTypes, which stops on anything but kOk.
    if (position != 0 || required_.tag == 0)
        return kFalse;
    type = MediaType::Audio(required_);
    return kOk;
}

Result NullAudioRenderer::DoRenderSample(MediaSample& sample) {
    // The connection type is read before taking mutex_, under the pin's own type lock.
    MediaType type = input_.ConnectionMediaType();
    std::lock_guard lock(mutex_);
    uint8_t* data = sample.Pointer();
    size_t bytes = sample.ActualDataLength();
    // Volume 0 is unity gain, so scaling is skipped; e.g. -2000 gives 10^-1 = 0.1, and a 16-bit
    // value of 12000 becomes 1200.
    if (volume_ != 0) {
        // Hundredths of a decibel: an amplitude factor of 10^(v / 2000).
        double gain = std::pow(10.0, static_cast<double>(volume_) / 2000.0);
        if (type.wave.bitsPerSample == 16) {
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                // Little-endian signed 16-bit; the i + 1 < bytes bound leaves an odd trailing byte
                // untouched.
                int16_t v = static_cast<int16_t>(data[i] | data[i + 1] << 8);
                long scaled = std::lround(v * gain);
                // Positive volumes can push values past 16 bits, so they are clamped rather than
                // wrapped; e.g. +2000 gives gain 10 and 5000 becomes 32767.
                scaled = std::clamp<long>(scaled, -32768, 32767);
                data[i] = static_cast<uint8_t>(scaled & 0xFF);
                data[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
            }
        } else {
            // 8-bit PCM is unsigned around 128: the offset is removed, scaled, restored and
            // clamped to 0..255; e.g. 200 at gain 0.1 gives 72 * 0.1 = 7.2, rounded to 7, plus 128
            // = 135.
            for (size_t i = 0; i < bytes; ++i)
                data[i] = static_cast<uint8_t>(
                    std::clamp<long>(std::lround((data[i] - 128) * gain) + 128, 0, 255));
        }
    }
    // What stands for the device's sound is what the meters see.
    OutputLevel::TellBlock(data, bytes, type.wave.bitsPerSample);
    // Recorded bytes are post-volume; a sample without times adds bytes but no entry to times_, so
    // the two lists need not line up.
    if (recording_) {
        pcm_.insert(pcm_.end(), data, data + bytes);
        RefTime start = 0, stop = 0;
        if (sample.GetTime(start, stop))
            times_.emplace_back(start, stop);
    }
    return kOk;
}

} // namespace orvik::mf
