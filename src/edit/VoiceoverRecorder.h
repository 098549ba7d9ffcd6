#pragma once

#include "base/Time.h"
#include "edit/ClipListCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

class Playee;
class SettingsBase;
class SoundInput;
class WaveMeter;
class WaveRenderer;

// What the voice-over recorder needs of the player window: the movie as
// what plays, its graph mode (2 the default, 6 voice-over ready, 7
// voice-over recording), the position and playing. The player window
// implements it and hands it to the recorder.
class VoiceoverPlayer {
public:
    static constexpr int kModeDefault = 2;
    static constexpr int kModeReady = 6;
    static constexpr int kModeRecording = 7;

    virtual ~VoiceoverPlayer() = default;
    virtual void ShowMovie() = 0;
    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual Time GetPosition() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Play() = 0;
};

class Player;

// The preview player as the recorder drives it: the movie's playee, the
// player window's graph mode (6 and 7 play the picture only), the position
// and playing.
class PlayerVoiceover : public VoiceoverPlayer {
public:
    // `player` is not owned; `movie` (not owned) is the movie's playee.
    PlayerVoiceover(Player& player, Playee* movie) : player_(player), movie_(movie) {}
    void ShowMovie() override;
    int GetMode() const override;
    void SetMode(int mode) override;
    Time GetPosition() const override;
    bool IsPlaying() const override;
    void Play() override;

private:
    Player& player_;
    Playee* const movie_;
};

// Records the microphone over the movie: armed, it holds a renderer with
// the recording file open and the player in voice-over mode; started, the
// movie plays while the microphone is written; the stop command turns the
// take into a clip on the sound-effects track. The level meter listens to
// the same sound input as the recording.
//
// The main view owns one and installs it as TheServices().voiceover, where
// the record and stop commands find it. The user-interface thread only.
class VoiceoverRecorder {
public:
    enum State { kOff = 0, kReady = 1, kBusy = 2, kRecording = 3 };

    // Not owned: `player` (null: no recording), `input`, `settings`.
    VoiceoverRecorder(VoiceoverPlayer* player, SoundInput* input, SettingsBase* settings);
    ~VoiceoverRecorder();

    // True when the recording file is open and the recorder ready.
    bool Arm();
    void Disarm();
    void StartRecording();
    void SetRecordLevel(int32_t level);
    int32_t GetRecordLevel() const { return recordLevel_; }
    // The input's peak, 0 … 1000 (0 while the meter is off).
    int32_t GetInputLevel() const;
    const std::string& GetFileName() const { return fileName_; }
    Time GetStartPosition() const { return startPosition_; }
    bool WasPlaying() const { return wasPlaying_; }
    int GetState() const { return state_; }
    VoiceoverPlayer* GetPlayer() const { return player_; }
    WaveRenderer* GetRenderer() const { return renderer_.get(); }
    WaveMeter& Meter() { return *meter_; }

    // The voice-over tool's part. Shows the count-down pictures (the
    // desktop installs it; headless runs count down without pictures).
    std::function<void(const std::string& picture, int ms)> showCountdown;
    // The pause before an automatic stop (the desktop waits 500 ms).
    std::function<void(int ms)> wait;
    bool toolOpen = false;

    // The tool's tick (every 100 ms while shown): stops the recording when
    // the movie's end is reached or a sound-effect clip plays at the
    // position; true when it stopped.
    bool Tick();
    // The tool was hidden: a running recording stops and is kept.
    void OnToolHidden();
    // Whether a clip of track 3 plays at `time`.
    static bool SoundEffectAt(Time time);

private:
    VoiceoverPlayer* const player_;
    SoundInput* const input_;
    SettingsBase* const settings_;
    std::unique_ptr<WaveRenderer> renderer_;
    std::unique_ptr<WaveMeter> meter_;
    std::string fileName_;
    Time startPosition_ = 0;
    bool wasPlaying_ = false;
    int32_t recordLevel_ = 1000;
    int state_ = kOff;
};

// Arms the recorder, counts down while the tool is open and starts the
// recording. A recorder that cannot arm stays off and records nothing.
class VoiceoverRecordCommand : public ClipListCommand {
    ORVIK_DECLARE_SERIAL(VoiceoverRecordCommand)
public:
    static constexpr uint32_t kNameText = 51001;
    uint32_t GetNameId() const override { return kNameText; }
    void Do(Archive& undoData) override;
    // A redo records nothing new: the take is the stop command's.
    void Redo(Archive& undoData) override;
    void Undo(Archive& undoData) override;
};

// Stops the recording and adds the take as a clip on track 3 at the
// position where recording started, as long as it was recorded (and no
// longer than its file). The take is taken in Prepare, before the command
// is written into its checkpoint, so a redo puts the same clip back.
class VoiceoverStopCommand : public ClipListCommand {
    ORVIK_DECLARE_SERIAL(VoiceoverStopCommand)
public:
    static constexpr uint32_t kNameText = 51002;
    uint32_t GetNameId() const override { return kNameText; }
    void Fields(FieldVisitor& v) override;
    void Prepare() override;
    void Do(Archive& undoData) override;

    // The take: its file, where it starts and how long it lasts (0: no clip).
    std::string fileName;
    Time start = 0;
    Time length = 0;
};

} // namespace orvik
