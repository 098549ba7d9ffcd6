#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

// The program's hold on the sound card's mixer, shared by everything that
// records (the capture controller, the voice-over recorder). The first user
// to open it logs the card, saves what the program changes — the playback
// volumes and mutes of the CD, line input, microphone, MIDI and wave lines,
// the microphone's "Boost" and "Monitor" switches, the main volume, and the
// recording volumes and selections of the microphone, CD and line input —
// then keeps the microphone out of the speakers (muted, volume 0). When the
// last user lets go, all of it is put back as it was.
class AudioMixerConnection {
public:
    struct Line {
        bool hasVolume = false;
        int32_t left = 0, right = 0;
        bool hasFlag = false; // playback: muted; recording: selected
        bool flag = false;
    };
    struct Saved {
        Line playback[5];  // lines 0-4
        Line recording[5]; // lines 0, 1 and 2
        bool hasBoost = false, boost = false;
        bool hasMonitor = false, monitor = false;
        bool hasMaster = false;
        int32_t master = 0;
    };

    // The process's connection, opened (and the card saved) when nobody
    // holds it.
    static std::shared_ptr<AudioMixerConnection> Open();
    ~AudioMixerConnection();
    AudioMixerConnection(const AudioMixerConnection&) = delete;
    AudioMixerConnection& operator=(const AudioMixerConnection&) = delete;

    // Makes `line` (the microphone or the line input) the recording input:
    // the other of the two is muted on the playback side, the microphone's
    // "Monitor" switch is on exactly when it is the input, and the input is
    // selected for recording.
    void SelectInput(int32_t line);
    const Saved& GetSaved() const { return saved_; }

private:
    AudioMixerConnection();
    Saved saved_;
};

} // namespace orvik
