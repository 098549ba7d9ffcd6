// Voice-over: the microphone (the sound library's disk driver fed a 1 kHz
// tone at −6 dBFS) recorded over the movie becomes a clip on track 3 where
// recording started; the main volume comes back, also after a failed arm;
// undo keeps the file, redo puts the same clip back without recording.
#include "edit/VoiceoverRecorder.h"

#include "audio/WaveRenderer.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "model/AssetManager.h"
#include "model/WaveAsset.h"
#include "platform/audio/SoundInput.h"
#include "platform/audio/SystemMixer.h"
#include "support/ImagingTestSupport.h"

#include "edit/EditTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace orvik {
namespace {

// Records the mode, whether Play was called, and how often ShowMovie ran; tests move the recording
// along by setting position.
class FakeVoiceoverPlayer : public VoiceoverPlayer {
public:
    void ShowMovie() override { ++shown; }
    int GetMode() const override { return mode; }
    void SetMode(int m) override { mode = m; }
    Time GetPosition() const override { return position; }
    bool IsPlaying() const override { return playing; }
    void Play() override { playing = true; }
    int mode = kModeDefault;
    Time position = 0;
    bool playing = false;
    int shown = 0;
};

class VoiceoverTest : public test::EditTest {
public:
    // The mixer is installed with its master at 70 before the recorder exists, so tests can check
    // that the master drops to 0 while recording and comes back to 70 after.
    void SetUp() override {
        EditTest::SetUp();
        test::OpenTestLog();
        SystemMixer::Install(&mixer);
        mixer.SetMasterVolume(70);
        settings = std::make_unique<Settings>(test::InHome("settings"));
        Timecode::SetStandard(1); // 25 frames a second (after the settings)
        tone = test::InHome("tone.raw");
        // sox makes an 8-second, 44.1 kHz, stereo, 16-bit raw sine at 1000 Hz and half amplitude.
        // SDL's disk driver reads it as the microphone through SDL_DISKAUDIOFILEIN and writes
        // playback to played.raw.
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 -e signed -t raw '" + tone +
                               "' synth 8 sine 1000 vol 0.5")
                                  .c_str()),
                  0);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", test::InHome("played.raw").c_str(), 1);
        test::MovieBuilder m;
        m.Video(500, 10);
        m.Sound(300, 50);
        Take(*m.list);
        movie->SetModifiedFlag(false);
        // Registered in the services, so VoiceoverRecordCommand and VoiceoverStopCommand, which
        // are built without a recorder, act on this one.
        recorder = std::make_unique<VoiceoverRecorder>(&player, &input, settings.get());
        TheServices().voiceover = recorder.get();
    }
    void TearDown() override {
        // The recorder goes first because it was built with pointers to the input and the
        // settings. The SDL variables are removed so they do not reach other tests.
        recorder.reset();
        input.Close();
        settings.reset();
        SystemMixer::Install(nullptr);
        Timecode::Reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIOFILE");
        EditTest::TearDown();
    }
    int32_t Master() {
        int32_t v = -1;
        mixer.GetMasterVolume(v);
        return v;
    }
    // Skips the track-3 clip that starts at 300, so it returns only a recorded take.
    Clip* Take3() {
        for (auto& c : List().GetClips())
            if (c->GetTrack() == 3 && c->GetStart() != 300)
                return c.get();
        return nullptr;
    }
    // Records from `from` until the file holds `seconds`, the player then
    // at `to`.
    void Record(Time from, double seconds, Time to) {
        // The clip is expected to start at `from`. The loop waits until the renderer has written
        // seconds × 44100 frames (44100 for 1.0) and then moves the player to `to`.
        player.position = from;
        VoiceoverRecordCommand().Execute();
        ASSERT_EQ(recorder->GetState(), VoiceoverRecorder::kRecording) << test::LogText();
        EXPECT_EQ(player.mode, VoiceoverPlayer::kModeRecording);
        EXPECT_TRUE(player.playing);
        // The main volume is muted while recording.
        EXPECT_EQ(Master(), 0);
        ASSERT_TRUE(test::WaitFor(
            [&] { return recorder->GetRenderer()->FramesWritten() >= int64_t(seconds * 44100); }));
        player.position = to;
    }

    MemoryMixer mixer;
    std::unique_ptr<Settings> settings;
    AssetManager assets{test::InHome("work"), test::InHome("captured")};
    std::string tone;
    SoundInput input;
    FakeVoiceoverPlayer player;
    std::unique_ptr<VoiceoverRecorder> recorder;
};

TEST_F(VoiceoverTest, ATakeBecomesAClipWhereRecordingStarted) {
    test::Bytes before = MovieBytes();
    Record(100, 1.0, 125);
    const std::string file = recorder->GetFileName();
    VoiceoverStopCommand().Execute();
    EXPECT_EQ(recorder->GetState(), VoiceoverRecorder::kOff);
    EXPECT_EQ(player.mode, VoiceoverPlayer::kModeDefault);
    EXPECT_EQ(Master(), 70);
    Clip* clip = Take3();
    ASSERT_NE(clip, nullptr) << Describe();
    EXPECT_EQ(clip->GetStart(), 100);
    RefPtr<WaveAsset> asset = new WaveAsset(file);
    // The clip lasts the shorter of 26 frames and the file's length. At 25 frames a second, a file
    // of at least one second holds 25 frames or more.
    EXPECT_EQ(clip->GetDuration(), std::min<Time>(26, asset->GetDuration()));
    EXPECT_GE(asset->GetDuration(), 25);

    // The file: PCM in the voice-over format, the tone at −6 dBFS, 1 kHz.
    std::vector<uint8_t> info;
    int status = 0;
    // soxi prints the rate, the channel count and the bits, one per line.
    info = test::RunCommand(
        "soxi -r '" + file + "'; soxi -c '" + file + "'; soxi -b '" + file + "'", &status);
    EXPECT_EQ(std::string(info.begin(), info.end()), "44100\n2\n16\n");
    const std::string raw = test::InHome("take.raw");
    // Converts the take to raw 16-bit stereo, where each frame is 4 bytes with the left sample
    // first, little-endian.
    ASSERT_EQ(std::system(("sox '" + file + "' -t raw '" + raw + "'").c_str()), 0);
    std::vector<uint8_t> bytes = test::ReadBytes(raw);
    ASSERT_GE(bytes.size(), 44100u * 4);
    int peak = 0, crossings = 0;
    int16_t last = 0;
    // Reads only the left channel over the first second. The peak gives the level as
    // 20·log10(peak/32768), about −6.02 at half amplitude. The sign changes, halved, give the
    // frequency, about 1000.
    for (size_t i = 0; i + 3 < 44100 * 4; i += 4) {
        int16_t left = int16_t(bytes[i] | bytes[i + 1] << 8);
        peak = std::max(peak, std::abs(int(left)));
        crossings += (last < 0) != (left < 0);
        last = left;
    }
    EXPECT_NEAR(20 * std::log10(peak / 32768.0), -6.02, 0.1);
    EXPECT_NEAR(crossings / 2.0, 1000, 5);

    // Undo keeps the file; redo puts the same clip back, recording nothing.
    test::Bytes after = MovieBytes();
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before) << Describe();
    EXPECT_TRUE(std::filesystem::exists(file));
    undoer.Redo();
    EXPECT_EQ(MovieBytes(), after) << Describe();
    EXPECT_EQ(recorder->GetState(), VoiceoverRecorder::kOff);
    // These two undos go back through the stop and the record command. Redoing the record command
    // then restores only its movie state: the recorder stays off and the player stays in default
    // mode.
    undoer.Undo();
    undoer.Undo(); // the record command
    EXPECT_EQ(MovieBytes(), before);
    undoer.Redo(); // record again: no live recording
    EXPECT_EQ(recorder->GetState(), VoiceoverRecorder::kOff);
    EXPECT_EQ(player.mode, VoiceoverPlayer::kModeDefault);
}

TEST_F(VoiceoverTest, AFailedArmRecordsNothingAndGivesTheVolumeBack) {
    // An unknown SDL driver makes arming fail. The recorder must end up off, the player must not
    // be started, the master must be back at 70, and the setting must read -1.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    test::Bytes before = MovieBytes();
    VoiceoverRecordCommand().Execute();
    EXPECT_EQ(recorder->GetState(), VoiceoverRecorder::kOff);
    EXPECT_EQ(player.mode, VoiceoverPlayer::kModeDefault);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(Master(), 70);
    EXPECT_EQ(settings->GetVoiceoverMasterVolume(), -1);
    // Undo leaves the bytes as before, and a stop with nothing recording changes nothing.
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before);
    VoiceoverStopCommand().Execute();
    EXPECT_EQ(MovieBytes(), before);
}

// Reaching a sound-effect clip stops the recording; the tool hidden during
// a recording stops it too; both keep the take.
TEST_F(VoiceoverTest, StopsBeforeASoundEffectAndWhenTheToolIsHidden) {
    int waited = 0;
    // The lambda collects the requested delays instead of sleeping; the stop before the sound
    // effect is expected to ask for 500 ms in total.
    recorder->wait = [&](int ms) { waited += ms; };
    Record(250, 0.5, 290);
    // At 290 the player has not reached 300, so Tick returns false. At 300 it returns true, having
    // stopped the recording.
    EXPECT_FALSE(recorder->Tick());
    player.position = 300;
    EXPECT_TRUE(recorder->Tick());
    EXPECT_EQ(waited, 500);
    EXPECT_EQ(recorder->GetState(), VoiceoverRecorder::kOff);
    Clip* clip = Take3();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetStart(), 250);

    Record(400, 0.5, 410);
    // Hiding the tool during a recording stops it, keeps the take at 400 and restores the master
    // volume.
    recorder->OnToolHidden();
    EXPECT_EQ(recorder->GetState(), VoiceoverRecorder::kOff);
    bool found = false;
    for (auto& c : List().GetClips())
        found |= c->GetTrack() == 3 && c->GetStart() == 400;
    EXPECT_TRUE(found) << Describe();
    EXPECT_EQ(Master(), 70);
}

TEST_F(VoiceoverTest, TheRecordLevelGoesToTheMicrophoneAndTheSettings) {
    // 640 reaches the microphone's recording volume and the settings as 64, one tenth of the value
    // passed.
    recorder->SetRecordLevel(640);
    int32_t left = 0, right = 0;
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::recording, "Mic", left, right));
    EXPECT_EQ(left, 64);
    EXPECT_EQ(settings->GetMicrophoneRecordLevel(), 64);
    EXPECT_EQ(recorder->GetInputLevel(), 0); // the meter is off
}

} // namespace
} // namespace orvik
