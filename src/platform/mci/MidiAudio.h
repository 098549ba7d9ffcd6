#pragma once

#include "platform/mci/MidiSynth.h"
#include "platform/mci/PcmOutput.h"
#include "platform/mci/PlayClock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

// The MIDI device: plays one MIDI file through the synthesizer into the sound
// output. Like the CD device the position follows the clock, so a machine
// without sound plays silently. Times in milliseconds from the file's start.
//
// Safe on any thread (one lock; the sound library's thread takes it for
// each block).
class MidiAudio {
public:
    using Mode = PlayClock::Mode;

    explicit MidiAudio(std::string path);
    ~MidiAudio();
    MidiAudio(const MidiAudio&) = delete;
    MidiAudio& operator=(const MidiAudio&) = delete;

    // Reads the file; false with the reason when it is no MIDI file.
    bool Open(std::string* error);
    int64_t LengthMs();
    bool Play(int64_t fromMs, int64_t toMs);
    bool Pause();
    bool Stop();
    bool Seek(int64_t ms);
    int64_t PositionMs();
    Mode GetMode();
    void SetVolume(int percent);

private:
    using Clock = std::chrono::steady_clock;

    int64_t EndMs() const;
    static void Feed(void* self, uint8_t* stream, int bytes);

    const std::string path_;
    std::mutex lock_;
    bool open_ = false;
    MidiFileInfo info_;
    std::unique_ptr<MidiSynth> synth_; // while playing
    PlayClock clock_;
    int64_t endFrame_ = 0;
    int volume_ = 100;
    // Last: it goes first, while what its feed reads still lives.
    PcmOutput output_{&MidiAudio::Feed, this, PcmOutput::Order::native};
};

} // namespace orvik
