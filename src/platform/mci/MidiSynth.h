#pragma once

#include "platform/mci/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// Renders a standard MIDI file to 16-bit stereo PCM with FluidSynth and the
// distribution's General MIDI SoundFont. The file is checked by
// ReadMidiFileInfo before the synthesizer sees it; the rendering lasts
// exactly the file's length (its last event), so a clip of the file and its
// sound agree.
//
// One object per rendering; not shared between threads.
class MidiSynth {
public:
    // The longest file rendered: four hours.
    static constexpr double kMaxSeconds = 4 * 3600.0;

    MidiSynth();
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // The SoundFont used: the distribution's General MIDI bank, the first
    // of the known places that exists (empty when none does).
    static std::string SoundFontPath();

    // False with the reason in `error` when the file is no MIDI file, or no
    // SoundFont or synthesizer could be set up.
    bool Open(const std::string& path, int rate, std::string* error);
    const MidiFileInfo& Info() const { return info_; }
    int Rate() const { return rate_; }
    int64_t TotalFrames() const { return totalFrames_; }
    int64_t Position() const { return position_; }

    // Renders up to `frames` stereo frames into `out`; the frames made (0 at
    // the end of the file).
    size_t Render(int16_t* out, size_t frames);
    // Renders and drops frames up to `frame` (only forward).
    void SkipTo(int64_t frame);

private:
    void Release();

    void* settings_ = nullptr; // fluid_settings_t
    void* synth_ = nullptr;    // fluid_synth_t
    void* player_ = nullptr;   // fluid_player_t
    std::vector<uint8_t> bytes_;
    MidiFileInfo info_;
    int rate_ = 44100;
    int64_t totalFrames_ = 0;
    int64_t position_ = 0;
};

// Renders the whole of `path` at `rate`; false with the reason when it
// cannot.
bool RenderMidiFile(const std::string& path, int rate, std::vector<int16_t>& pcm,
                    std::string* error);

} // namespace orvik
