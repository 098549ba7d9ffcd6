#pragma once

#include "engine/filters/AudioSource.h"
#include "platform/mf/BasicAudio.h"

#include <atomic>
#include <memory>

namespace orvik {

// The MIDI source of the MIDI chain: plays the MIDI clips of its feed at
// their places in the engine's PCM format, synthesized from their files
// (silence between clips and up to the movie's length). The track's
// envelope is not applied here: a volume filter drives the source's
// basic-audio control, as it drives a renderer. Named "MidiSource"; one
// stream.
//
// The synthesizer belongs to the stream and is used only on its thread.
class MidiSource : public AudioSource {
public:
    MidiSource();
    ~MidiSource() override;

    void* QueryInterface(const mf::InterfaceId& id) override;
    std::shared_ptr<mf::BasicAudio> Volume() const { return volume_; }

    // The volume control: hundredths of a decibel, applied to the sound as
    // it is made. Any thread.
    class Control : public mf::BasicAudio {
    public:
        mf::Result put_Volume(long volume) override;
        mf::Result get_Volume(long* volume) override;
        mf::Result put_Balance(long balance) override;
        mf::Result get_Balance(long* balance) override;
        // The gain of the volume in 1/16384ths (16384 at 0 dB, 0 at -100 dB).
        int32_t Gain() const { return gain_.load(); }

    private:
        std::atomic<long> volume_{0};
        std::atomic<long> balance_{0};
        std::atomic<int32_t> gain_{16384};
    };

private:
    std::shared_ptr<Control> volume_ = std::make_shared<Control>();
};

} // namespace orvik
