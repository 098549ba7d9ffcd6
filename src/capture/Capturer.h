#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class AudioMixerConnection;
class SoundInput;

// The sound side of capturing, shared by the capture controller and the
// voice-over recorder: which line of the sound card records (the microphone
// when the "Audio input" setting is 1, else the line input, each found by
// its first or second name), its recording level and balance, and the input
// level meter.
//
// The meter listens to the one shared sound input (SoundInput), which a
// recording hears as well. Levels are read on the user-interface thread;
// the sound library's thread only stores the peaks of each block.
class Capturer {
public:
    // Line indexes of the sound card.
    enum Line : int32_t { lineCd = 0, lineIn = 1, lineMic = 2, lineMidi = 3, lineWave = 4 };

    Capturer();
    virtual ~Capturer();
    Capturer(const Capturer&) = delete;
    Capturer& operator=(const Capturer&) = delete;

    // The mixer's name of a line: the setting's name (or the built-in
    // first name) when the card has it under that destination's lines,
    // else the second name; "Unknown" for any other index.
    static std::string LineName(int32_t line, bool recording);
    // The capture input: the microphone or the line input.
    static int32_t InputLine();

    // The input's recording balance (-100 … 100) and volume (0 … 100);
    // 0 and 50 when the card has no such line.
    void GetRecordBalance(int32_t& balance, int32_t& volume) const;
    void SetRecordBalance(int32_t balance, int32_t volume);

    // The mixer connection this capturer holds from its first meter on to
    // its end (null before).
    AudioMixerConnection* Mixer() const { return mixer_.get(); }

    // Starts or stops the input level meter on `input` (not owned; it must
    // outlive the meter), after making the capture input the line that
    // records.
    void MeterOn(SoundInput& input);
    void MeterOff();
    bool IsMetering() const { return metering_; }
    // The smoothed levels 0 … 100 of the two channels (right -1 for a mono
    // input, whose level is then split by the balance).
    void GetLevels(int32_t& left, int32_t& right);
    // One step of the meter's smoothing: a rise is taken as it is, a fall
    // goes a fifth of the way: (value + 4 × previous) × 0.2.
    static double Smooth(double value, double previous);

protected:
    struct Peaks;
    std::shared_ptr<AudioMixerConnection> mixer_;
    std::shared_ptr<Peaks> peaks_;
    // The input's hold on the listener (it may hold no pointer: whether the
    // meter is on is kept beside it).
    std::shared_ptr<void> listening_;
    bool metering_ = false;
    double smoothed_[2] = {0, 0};
    int channels_ = 2;
};

} // namespace orvik
