#pragma once

#include "platform/mf/BasicAudio.h"
#include "platform/mf/RendererFilter.h"

#include <mutex>
#include <vector>

namespace orvik::mf {

// A sound renderer without a sound card: it takes PCM (8 or 16 bits),
// applies its volume (put_Volume, hundredths of a decibel: a factor of
// 10^(volume / 2000)) to what it receives, and can record the PCM after the
// volume, the sample times and every volume call. A required format makes
// it accept that one only (a graph then inserts the audio converter).
class NullAudioRenderer : public RendererFilter, public BasicAudio {
public:
    NullAudioRenderer() : RendererFilter("Null Audio Renderer", "Audio Input pin") {}

    void* QueryInterface(const InterfaceId& id) override;

    Result put_Volume(long volume) override;
    Result get_Volume(long* volume) override;
    Result put_Balance(long balance) override;
    Result get_Balance(long* balance) override;

    // Accepts only this format from now on (empty tag: any PCM).
    void RequireFormat(const WaveFormat& format);
    void SetRecording(bool on);
    std::vector<uint8_t> Pcm() const;
    std::vector<long> VolumeCalls() const;
    std::vector<std::pair<RefTime, RefTime>> Times() const;
    MediaType Type() const { return input_.ConnectionMediaType(); }

protected:
    Result CheckInputType(const MediaType& type) override;
    Result GetPreferredType(int position, MediaType& type) override;
    Result DoRenderSample(MediaSample& sample) override;

private:
    mutable std::mutex mutex_;
    WaveFormat required_;
    long volume_ = 0;
    long balance_ = 0;
    bool recording_ = false;
    std::vector<uint8_t> pcm_;
    std::vector<long> volumeCalls_;
    std::vector<std::pair<RefTime, RefTime>> times_;
};

} // namespace orvik::mf
