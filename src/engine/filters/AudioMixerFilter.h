#pragma once

#include "engine/filters/IAudioMixer.h"
#include "engine/filters/MixerFilter.h"
#include "platform/avi/WaveFormat.h"

#include <cstdint>
#include <vector>

namespace orvik {

// Adds the overlapping sound of any number of inputs (added by AddPin) and
// re-blocks the sum into buffers of one size with continuous times. Named
// "AudMxr%d". Everything below is used under the filter lock.
class AudioMixerFilter : public mf::Answering<MixerFilter, IAudioMixer> {
public:
    AudioMixerFilter();

    mf::Result AddPin() override { return AddInput(); }
    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;

    // Adds `frames` frames of `src` into `dst`: 8-bit clamp(d + s − 128, 0,
    // 255), 16-bit clamp(d + s, −32767, 32767); other sizes are not mixed.
    static void MixInto(uint8_t* dst, const uint8_t* src, int64_t frames, const WaveFormat& format);

protected:
    void Process() override;
    void Deliver(MixerInputPin& pin) override;
    mf::RefTime InputStop(MixerInputPin& pin, mf::MediaSample& sample, mf::RefTime start,
                          mf::RefTime stop) override;
    void OnSeek() override;
    void BeforeEndOfStream() override;
    bool LaterStopFirst() const override { return true; }

private:
    int64_t Frames(mf::RefTime t) const;
    mf::RefTime Time(int64_t frames) const;
    // Cuts the pin's data before `t`; false when nothing is left.
    bool TrimStart(MixerInputPin& pin, mf::RefTime t);

    WaveFormat format_;
    mf::RefTime lastEnd_ = 0;
    size_t bufferSize_ = 0;
    // The summed sound not yet sent, in order.
    std::vector<uint8_t> buffer_;
    mf::RefTime runningTime_ = 0;
    bool first_ = true;
};

} // namespace orvik
