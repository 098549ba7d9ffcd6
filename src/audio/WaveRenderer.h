#pragma once

#include "audio/AudioCaptureGraph.h"
#include "base/Time.h"
#include "platform/avi/WaveFormat.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class CdDevice;
class SettingsBase;
class SoundInput;

// Makes a sound file of a CD stretch (mode 0), of the microphone (mode 1)
// or of a MIDI file (mode 2).
//
// A CD stretch is read from the disc's sectors and a MIDI file rendered by
// the synthesizer, both at once inside Start and sample for sample, so a
// made movie holds exactly the disc's sound; the microphone records live
// through the shared sound input until Stop (or its length).
//
// A microphone recording turns the main output volume down to 0 while it
// is prepared and gives back the volume read at creation when the renderer
// goes; the volume read is also kept in the settings ("Voiceover master
// volume") until then, so a program that ended mid-recording gives it back
// at its next start (RestoreKeptMainVolume). A volume that could not be
// read is never written back.
//
// The user-interface thread only.
class WaveRenderer : public AudioCaptureGraph {
public:
    enum Mode { kCd = 0, kMicrophone = 1, kMci = 2 };

    // `input`: the shared sound input (for the microphone); `settings`: for
    // the record level and the kept main volume (may be null).
    WaveRenderer(SoundInput* input, SettingsBase* settings);
    ~WaveRenderer() override;

    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& GetFileName() const { return fileName_; }
    void SetFormat(const WaveFormat& format) { format_ = format; }
    const WaveFormat& GetFormat() const { return format_; }

    // `track` 0-based; `start` and `length` in movie time (length 0: the rest
    // of the track). `device` is not owned.
    void PrepareCd(CdDevice* device, int32_t track, Time start, Time length);
    void PrepareMicrophone();
    void PrepareMci(const std::string& file, Time start, Time length);

    int Open();
    int Start();
    int Stop();
    bool IsRunning();
    // Elapsed movie time of the recording.
    Time Progress();
    int GetMode() const { return mode_; }

    // The main output volume kept by a recording that never gave it back:
    // set it back and forget it. Called at start-up.
    static void RestoreKeptMainVolume(SettingsBase* settings);

private:
    using Clock = std::chrono::steady_clock;

    bool RenderCd();
    bool RenderMidi();
    void GiveBackMainVolume();

    SettingsBase* const settings_;
    int mode_ = kMicrophone;
    std::string fileName_;
    WaveFormat format_;
    bool prepared_ = false;
    std::string sourceFile_;
    int32_t sourceTrack_ = 0;
    Time sourceStart_ = 0;
    Time sourceLength_ = 0;
    CdDevice* device_ = nullptr;
    bool started_ = false;
    bool rendered_ = false; // the whole stretch made by Start
    Clock::time_point startTime_;
    int64_t lengthMs_ = 0;
    int32_t savedMainVolume_ = -1; // −1: not read
    bool mainVolumeDown_ = false;
    bool ok_ = true;
};

} // namespace orvik
