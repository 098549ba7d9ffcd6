// Making sound files of CD stretches, MIDI files and the microphone: a CD
// stretch is the disc's bytes exactly, a MIDI file sounds for its length,
// the microphone records what the input hears; the main output volume comes
// back after every recording.
#include "audio/WaveRenderer.h"
#include "audio/WaveMeter.h"

#include "base/Settings.h"
#include "base/Timecode.h"
#include "media/CdDevice.h"
#include "platform/audio/SoundInput.h"
#include "platform/audio/SystemMixer.h"
#include "support/CdTestImage.h"
#include "support/ImagingTestSupport.h"
#include "support/MidiTestFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvik::test {
namespace {

// The sound bytes of a wave file, as sox reads them.
std::vector<uint8_t> SoxRaw(const std::string& wav) {
    const std::string raw = InHome("sox-out.raw");
    std::remove(raw.c_str());
    if (std::system(("sox '" + wav + "' -t raw '" + raw + "'").c_str()) != 0)
        return {};
    return ReadBytes(raw);
}

class FailingMixer : public MemoryMixer {
public:
    bool GetMasterVolume(int32_t&) const override { return false; }
};

class WaveRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenTestLog();
        SystemMixer::Install(&mixer);
        settings = std::make_unique<Settings>(InHome("settings"));
        Timecode::SetStandard(1); // 25 frames a second (after the settings)
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        settings.reset();
        SystemMixer::Install(nullptr);
        Timecode::Reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILEIN");
    }
    int32_t Master() {
        int32_t v = -1;
        SystemMixer::Get().GetMasterVolume(v);
        return v;
    }
    MemoryMixer mixer;
    std::unique_ptr<Settings> settings;
};

TEST_F(WaveRendererTest, ACdStretchIsTheDiscsBytes) {
    auto image = MakeCdTestImage(Home(), "disc", {3, 4});
    CdDevice cd(image.cue);
    struct Case {
        int32_t track;
        Time start, length;
        int64_t firstFrame, frames; // on the disc, at 44.1 kHz
    };
    // 25 frames a second: a frame is 1764 sample frames.
    for (Case c : {Case{1, 10, 25, 132300 + 17640, 44100}, Case{0, 0, 0, 0, 132300},
                   Case{0, 70, 25, 123480, 8820}}) { // cut at the track's end
        WaveRenderer r(nullptr, settings.get());
        const std::string out = InHome("cd.wav");
        r.SetFileName(out);
        r.PrepareCd(&cd, c.track, c.start, c.length);
        ASSERT_EQ(r.Open(), 1);
        ASSERT_EQ(r.Start(), 1);
        EXPECT_FALSE(r.IsRunning());
        EXPECT_EQ(r.Stop(), 1);
        std::vector<uint8_t> got = SoxRaw(out);
        ASSERT_EQ(got.size(), static_cast<size_t>(c.frames * 4)) << c.track << " " << c.start;
        EXPECT_EQ(0, std::memcmp(got.data(), image.bytes.data() + c.firstFrame * 4, got.size()));
    }
}

TEST_F(WaveRendererTest, ACdStretchNeedsItsDisc) {
    CdDevice cd(InHome("none.cue"));
    WaveRenderer r(nullptr, settings.get());
    r.SetFileName(InHome("cd.wav"));
    r.PrepareCd(&cd, 0, 0, 25);
    EXPECT_EQ(r.Open(), 0);
    EXPECT_EQ(r.Start(), 0);
    WaveRenderer unnamed(nullptr, settings.get());
    unnamed.PrepareCd(&cd, 0, 0, 25);
    EXPECT_EQ(unnamed.Open(), 0);
}

TEST_F(WaveRendererTest, AMidiFileSoundsForItsLength) {
    const std::string mid = InHome("chord.mid");
    ASSERT_TRUE(WriteFileBytes(mid, TwoSecondMidi()));
    WaveRenderer r(nullptr, settings.get());
    const std::string out = InHome("midi.wav");
    r.SetFileName(out);
    r.PrepareMci(mid, 0, 0);
    ASSERT_EQ(r.Open(), 1);
    ASSERT_EQ(r.Start(), 1);
    std::vector<uint8_t> got = SoxRaw(out);
    ASSERT_EQ(got.size(), 88200u * 4);
    int peak = 0;
    for (size_t i = 0; i + 1 < got.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(got[i] | got[i + 1] << 8))));
    EXPECT_GT(peak, 1000);
}

TEST_F(WaveRendererTest, TheMicrophoneRecordsWhatTheInputHears) {
    // One kilohertz at −6 dBFS as the sound card's input.
    const std::string tone = InHome("tone.raw");
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 -e signed -t raw '" + tone +
                           "' synth 5 sine 1000 vol 0.5")
                              .c_str()),
              0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
    mixer.SetMasterVolume(70);
    SoundInput input;
    WaveMeter meter(&input);
    const std::string out = InHome("voice.wav");
    {
        WaveRenderer r(&input, settings.get());
        r.SetFileName(out);
        r.PrepareMicrophone();
        EXPECT_EQ(Master(), 0);
        EXPECT_EQ(settings->GetVoiceoverMasterVolume(), 70);
        ASSERT_EQ(r.Open(), 1) << LogText();
        EXPECT_EQ(meter.On(), 1); // the meter hears the same input
        EXPECT_EQ(meter.On(), 0);
        ASSERT_EQ(r.Start(), 1);
        EXPECT_TRUE(r.IsRunning());
        ASSERT_TRUE(WaitFor([&] { return r.FramesWritten() >= 44100; }));
        EXPECT_TRUE(WaitFor([&] { return meter.Peak() > 15000; }));
        EXPECT_EQ(r.Stop(), 1);
    }
    EXPECT_EQ(Master(), 70);
    EXPECT_EQ(settings->GetVoiceoverMasterVolume(), -1);
    EXPECT_EQ(meter.Off(), 1);
    EXPECT_EQ(meter.Off(), 0);
    std::vector<uint8_t> got = SoxRaw(out);
    ASSERT_GE(got.size(), 44100u * 4);
    int peak = 0;
    for (size_t i = 0; i + 1 < got.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(got[i] | got[i + 1] << 8))));
    EXPECT_NEAR(20 * std::log10(peak / 32768.0), -6.02, 0.1);
}

// A main volume that could not be read is never written back; one kept by a
// recording that never ended comes back at the next start.
TEST_F(WaveRendererTest, GivesBackOnlyAMainVolumeItRead) {
    FailingMixer failing;
    SystemMixer::Install(&failing);
    failing.SetMasterVolume(33);
    {
        WaveRenderer r(nullptr, settings.get());
        r.PrepareMicrophone();
    }
    SystemMixer::Install(&mixer);
    mixer.SetMasterVolume(0);
    settings->SetVoiceoverMasterVolume(64);
    WaveRenderer::RestoreKeptMainVolume(settings.get());
    EXPECT_EQ(Master(), 64);
    EXPECT_EQ(settings->GetVoiceoverMasterVolume(), -1);
    // The failing mixer kept its own value: nothing wrote 0 or 50 over it.
    int32_t kept = 0;
    EXPECT_TRUE(failing.MemoryMixer::GetMasterVolume(kept));
    EXPECT_EQ(kept, 33);
}

TEST_F(WaveRendererTest, TheMeterMeasuresWholeFrames) {
    EXPECT_EQ(WaveMeter::kWindowFrames * 4, 880);
    WaveMeter meter(nullptr);
    EXPECT_EQ(meter.On(), 0);
    EXPECT_TRUE(LogHas("WaveMeter::On() - audio device already allocated\n"));
}

} // namespace
} // namespace orvik::test
