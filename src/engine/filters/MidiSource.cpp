/*
 * Implements the MIDI source as one stream that renders MIDI clips through a synthesizer it owns,
 * together with a shared volume control whose gain the stream applies to each block. The source
 * attaches the stream to its position object when it is built and detaches it before the streams
 * are removed. ReadClip keeps one synthesizer open across calls for the same file and rate. It
 * moves the synthesizer forward with SkipTo and reopens it when the requested frame lies behind
 * it. Convert then reshapes the synthesizer's stereo output to the stream's format.
 */
#include "engine/filters/MidiSource.h"

#include "base/DiagnosticsLog.h"
#include "engine/filters/AudioStream.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "platform/mci/MidiSynth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvik {

using namespace mf;

namespace {

// The stream of a MidiSource: the synthesizer follows the stream's
// position, forward by rendering, backward (a seek) by opening again.
class MidiStream : public AudioStream {
public:
    MidiStream(MidiSource& source, std::shared_ptr<MidiSource::Control> volume)
        : AudioStream(source, 0), volume_(std::move(volume)) {}
    // The thread stops before the synthesizer it uses goes.
    ~MidiStream() override { StopThread(); }

protected:
    int64_t ReadClip(const Clip& clip, RefTime fileTime, int64_t frames, uint8_t* out,
                     const WaveFormat& format) override {
        const Asset* asset = clip.GetAsset();
        const std::string name = asset ? asset->GetFileName() : std::string();
        const int rate = static_cast<int>(format.samplesPerSec);
        // Clips without a file name, non-positive rates or frame counts, and formats other than 8
        // or 16 bits in mono or stereo all yield 0 frames.
        if (name.empty() || rate <= 0 || frames <= 0 ||
            (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
            (format.channels != 1 && format.channels != 2))
            return 0;
        // A negative file time clamps to frame 0.
        const int64_t frame = std::max<int64_t>(0, TimeToFrames(fileTime, rate));
        // A new file, a new rate or a backward move reopens the synthesizer, because it only moves
        // forward. The name and rate are recorded even when opening fails, so later calls for that
        // clip return 0 without retrying.
        if (name != synthName_ || synthRate_ != rate || (synth_ && frame < synth_->Position())) {
            synth_.reset();
            synthName_ = name;
            synthRate_ = rate;
            auto synth = std::make_unique<MidiSynth>();
            std::string error;
            if (synth->Open(name, rate, &error))
                synth_ = std::move(synth);
            else
                LogMessage("MidiSource: can't play %s: %s\n", name.c_str(), error.c_str());
        }
        if (!synth_)
            return 0; // silence for the clip, and no second try for it
        synth_->SkipTo(frame);
        // Two int16 values per frame, the synthesizer's stereo, zeroed first.
        pcm_.assign(static_cast<size_t>(frames) * 2, 0);
        synth_->Render(pcm_.data(), static_cast<size_t>(frames)); // past the end: silence
        Convert(frames, out, format);
        return frames;
    }

    void Shape(uint8_t* data, int64_t frames, const WaveFormat& format) override {
        // One gain is read atomically per block and used for both channels.
        const int32_t gain = volume_->Gain();
        ApplyGain(gain * 500 / 16384, gain * 500 / 16384, data, frames, format);
    }

private:
    // The synthesizer's 16-bit stereo into the stream's format.
    void Convert(int64_t frames, uint8_t* out, const WaveFormat& format) const {
        const bool stereo = format.channels == 2;
        for (int64_t i = 0; i < frames; ++i) {
            const int32_t l = pcm_[static_cast<size_t>(2 * i)];
            const int32_t r = pcm_[static_cast<size_t>(2 * i + 1)];
            // Mono averages left and right; stereo passes them through. values[1] is read only
            // when there are 2 channels.
            const int32_t values[2] = {stereo ? l : (l + r) / 2, r};
            for (int c = 0; c < format.channels; ++c) {
                if (format.bitsPerSample == 16) {
                    auto* p = reinterpret_cast<int16_t*>(out);
                    p[i * format.channels + c] = static_cast<int16_t>(values[c]);
                } else {
                    // 8-bit output keeps the high byte and offsets it to unsigned: -32768 becomes
                    // 0, and 0 becomes 128.
                    out[i * format.channels + c] = static_cast<uint8_t>((values[c] >> 8) + 128);
                }
            }
        }
    }

    std::shared_ptr<MidiSource::Control> volume_;
    std::unique_ptr<MidiSynth> synth_;
    std::string synthName_;
    int synthRate_ = 0;
    std::vector<int16_t> pcm_;
};

} // namespace

MidiSource::MidiSource() : AudioSource("MidiSource", NoStream{}) {
    // volume_ is already made by its member initializer, and the stream shares it, so the control
    // outlives any use by the stream.
    auto stream = std::make_unique<MidiStream>(*this, volume_);
    position_->Attach(stream.get());
    AddStream(std::move(stream));
}

MidiSource::~MidiSource() {
    // Detached first, so the position object no longer refers to the stream about to be removed.
    position_->Attach(nullptr);
    RemoveStreams();
}

void* MidiSource::QueryInterface(const InterfaceId& id) {
    // The basic-audio query is answered with the volume control, so a volume filter can drive this
    // source as it drives a renderer.
    if (id == BasicAudio::kIid)
        return static_cast<BasicAudio*>(volume_.get());
    return AudioSource::QueryInterface(id);
}

Result MidiSource::Control::put_Volume(long volume) {
    volume = std::clamp(volume, kMinVolume, kMaxVolume);
    volume_ = volume;
    // Hundredths of a decibel to an amplitude; the floor is silence.
    const double amplitude = volume <= kMinVolume ? 0.0 : std::pow(10.0, volume / 2000.0);
    gain_ = static_cast<int32_t>(std::lround(amplitude * 16384));
    return kOk;
}

Result MidiSource::Control::get_Volume(long* volume) {
    if (!volume)
        return kPointer;
    *volume = volume_;
    return kOk;
}

Result MidiSource::Control::put_Balance(long balance) {
    // Balance is only stored, clamped to -10000..10000.
    balance_ = std::clamp(balance, -10000L, 10000L);
    return kOk;
}

Result MidiSource::Control::get_Balance(long* balance) {
    if (!balance)
        return kPointer;
    *balance = balance_;
    return kOk;
}

} // namespace orvik
