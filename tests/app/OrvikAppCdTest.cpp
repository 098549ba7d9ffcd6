// The application owns the CD device: while it runs CD clips learn which
// disc is in the drive (the "CD image" setting's) and MIDI clips their
// length; a main volume kept by a voice-over recording that never ended
// comes back at the next start.
#include "app/OrvikApp.h"

#include "OrvikAppTestSupport.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "media/CdDevice.h"
#include "model/MidiAsset.h"
#include "platform/audio/SystemMixer.h"
#include "support/CdTestImage.h"
#include "support/MidiTestFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

class OrvikAppCdTest : public ::testing::Test {
protected:
    void SetUp() override { SystemMixer::Install(&mixer); }
    void TearDown() override { SystemMixer::Install(nullptr); }
    // Writes settings the application finds at its start.
    template <class F> void Prepare(F change) {
        Settings settings;
        change(settings);
    }
    int32_t Master() const {
        int32_t v = -1;
        mixer.GetMasterVolume(v);
        return v;
    }
    MemoryMixer mixer;
};

TEST_F(OrvikAppCdTest, TheDeviceAndItsProbesLiveWithTheApplication) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    ASSERT_FALSE(image.cue.empty());
    Prepare([&](Settings& s) { s.SetCdImage(image.cue); });
    const std::string midi = test::InHome("tune.mid");
    ASSERT_TRUE(test::WriteFileBytes(midi, test::TwoSecondMidi()));
    test::AppHarness h;
    {
        OrvikApp app(test::AppHarness::Desktop());
        ASSERT_TRUE(app.InitInstance());
        ASSERT_NE(app.GetCdDevice(), nullptr);
        EXPECT_EQ(TheServices().cdDevice, app.GetCdDevice());
        ASSERT_TRUE(TheServices().insertedCdProbe);
        EXPECT_EQ(TheServices().insertedCdProbe(), "7000702");
        // The disc goes when its image goes.
        std::rename(image.cue.c_str(), (image.cue + ".out").c_str());
        EXPECT_EQ(TheServices().insertedCdProbe(), "");
        std::rename((image.cue + ".out").c_str(), image.cue.c_str());
        // Two seconds of MIDI, in frames of the running standard.
        RefPtr<MidiAsset> tune = new MidiAsset(midi);
        EXPECT_EQ(tune->GetDuration(), 2 * Timecode::GetFramesPerSecond());
        app.ExitInstance();
    }
    EXPECT_EQ(TheServices().cdDevice, nullptr);
    EXPECT_FALSE(TheServices().insertedCdProbe);
    EXPECT_FALSE(TheServices().midiLengthProbe);
}

// A recording that was cut off (the program ended during it) left the main
// volume at 0 with the volume before kept in the settings: the next start
// gives it back and forgets it; with nothing kept nothing is touched.
TEST_F(OrvikAppCdTest, AKeptMainVolumeComesBackAtTheNextStart) {
    mixer.SetMasterVolume(0);
    Prepare([](Settings& s) { s.SetVoiceoverMasterVolume(64); });
    test::AppHarness h;
    {
        OrvikApp app(test::AppHarness::Desktop());
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(Master(), 64);
        EXPECT_EQ(app.GetSettings()->GetVoiceoverMasterVolume(), -1);
        app.ExitInstance();
    }
    mixer.SetMasterVolume(12);
    {
        OrvikApp app(test::AppHarness::Desktop());
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(Master(), 12);
        app.ExitInstance();
    }
}

} // namespace
} // namespace orvik
