/*
 * Checks the CD device and the MCI basic-audio volume mapping against disc images that
 * MakeCdTestImage writes into the test home, with a MemoryMixer standing in for the system mixer.
 * Each CdDevice is built from a cue path and answers track, identity and status questions;
 * MciDevice is exercised directly for the closed and misaddressed cases. The fixture opens the
 * test log that LogHas and LogText read, and selects SDL's dummy audio driver so playback commands
 * need no sound hardware. One test drives a single device from two threads, and another checks
 * that the inserted-CD probe service lives only as long as the device that installed it.
 */
#include "media/CdDevice.h"
#include "media/MciBasicAudio.h"

#include "base/Services.h"
#include "edit/Questions.h"
#include "model/CdAsset.h"
#include "platform/audio/SystemMixer.h"
#include "platform/mci/CdAudio.h"
#include "support/CdTestImage.h"
#include "support/ImagingTestSupport.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace orvik::test {
namespace {

class CdDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenTestLog();
        // The third argument, 1, lets this value replace one already set in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Removed again so that tests after this fixture do not inherit the dummy driver.
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(CdDeviceTest, AnswersTheDiscsTracks) {
    // {3, 4} asks for two tracks, which come back as lengths 3000 and 4000. Track index 1 starts
    // where track 0 ends.
    auto image = MakeCdTestImage(Home(), "disc", {3, 4});
    CdDevice cd(image.cue);
    EXPECT_TRUE(cd.MediaPresent());
    EXPECT_EQ(cd.GetTrackCount(), 2);
    std::vector<int32_t> lengths;
    cd.GetTrackLengths(lengths);
    EXPECT_EQ(lengths, (std::vector<int32_t>{3000, 4000}));
    EXPECT_EQ(cd.GetTrackStart(0), 0);
    EXPECT_EQ(cd.GetTrackStart(1), 3000); // 0-based index, 1-based towards the disc
    EXPECT_EQ(cd.GetIdentity(), "7000702");
    // GetInfo gives the identity's digits read as a hexadecimal number, written out in decimal.
    EXPECT_EQ(cd.GetInfo(), std::to_string(0x07000702));
}

TEST_F(CdDeviceTest, ADataDiscIsNoAudioDiscAndSaysNothing) {
    // The trailing true makes a data disc. MediaPresent then says no, without writing a
    // MediaPresent line to the log.
    auto image = MakeCdTestImage(Home(), "data", {3, 4}, true);
    CdDevice cd(image.cue);
    EXPECT_FALSE(cd.MediaPresent());
    EXPECT_EQ(LogText().find("CdDevice::MediaPresent"), std::string::npos);
}

TEST_F(CdDeviceTest, NoDiscAnswersNothing) {
    // No cue file exists under this name, so every question gets an empty answer and the failed
    // status query is logged with its code.
    CdDevice cd(InHome("none.cue"));
    EXPECT_FALSE(cd.MediaPresent());
    EXPECT_EQ(cd.GetTrackCount(), 0);
    EXPECT_EQ(cd.GetIdentity(), "");
    std::vector<int32_t> lengths;
    cd.GetTrackLengths(lengths);
    EXPECT_TRUE(lengths.empty());
    EXPECT_TRUE(LogHas("MciDevice::Status failure 276\n"));
}

TEST_F(CdDeviceTest, CommandsFailQuietlyWhileClosed) {
    // Neither a file name nor a device id: Open fails and logs, and later commands answer 0 or
    // false without an open device.
    MciDevice none(std::string(), 0);
    EXPECT_FALSE(none.Open());
    EXPECT_TRUE(LogHas("MciDevice:: need file name or device id!\n"));
    EXPECT_EQ(none.Status(MciDevice::Item::length), 0u);
    EXPECT_FALSE(none.Play(0, 0, 0));
    EXPECT_FALSE(none.Stop());
}

TEST_F(CdDeviceTest, NotificationsOfAnotherDeviceAreLogged) {
    auto image = MakeCdTestImage(Home(), "disc", {3, 4});
    CdDevice cd(image.cue);
    ASSERT_TRUE(cd.Open());
    uint32_t got = 0;
    cd.SetNotifyTarget([&](uint32_t id) { got = id; });
    // With kNotify, the target callback has already received the device id by the time Stop
    // returns.
    EXPECT_TRUE(cd.Stop(MciDevice::kNotify));
    EXPECT_EQ(got, cd.GetDeviceId());
    // A notification for this device is recorded as the last notify without logging. One for any
    // other id is logged as a wrong device_id.
    cd.OnMciNotify(got);
    EXPECT_FALSE(LogHas("MciDevice::OnMciNotify wrong device_id\n"));
    EXPECT_GT(cd.GetLastNotify(), 0);
    cd.OnMciNotify(got + 1);
    EXPECT_TRUE(LogHas("MciDevice::OnMciNotify wrong device_id\n"));
}

// The user interface and the CD filter's alarm thread share the device.
TEST_F(CdDeviceTest, IsSharedBetweenThreads) {
    auto image = MakeCdTestImage(Home(), "disc", {3, 4});
    CdDevice cd(image.cue);
    std::thread alarm([&] {
        for (int i = 0; i < 10; ++i) {
            cd.Seek(MciDevice::kSeekTo, 1000 + i, 0);
            cd.Play(0, 0, 0);
            cd.Stop();
        }
        // Lets CdAudio release the state it keeps for this thread before the thread ends.
        CdAudio::ReleaseThreadState();
    });
    for (int i = 0; i < 50; ++i) {
        cd.MediaPresent();
        cd.GetIdentity();
        cd.Status(MciDevice::Item::position);
    }
    alarm.join();
    // The alarm thread's last command was Stop, so the device ends stopped.
    EXPECT_EQ(cd.Status(MciDevice::Item::mode), MciDevice::kModeStop);
}

TEST_F(CdDeviceTest, AnswersTheInsertedCdProbe) {
    auto image = MakeCdTestImage(Home(), "disc", {3, 4});
    {
        CdDevice cd(image.cue);
        // Registers the probe in TheServices while cd is alive. The closing brace destroys cd, and
        // the probe is then empty again.
        cd.InstallAsInsertedCdProbe();
        ASSERT_TRUE(TheServices().insertedCdProbe);
        EXPECT_EQ(TheServices().insertedCdProbe(), "7000702");
        RefPtr<CdAsset> asset = new CdAsset("7000702", 0, "Track 1", 0, 90);
        EXPECT_TRUE(EnsureCdInserted(*asset));
        std::remove(image.cue.c_str());
        // With the cue file deleted, the probe answers an empty identity.
        EXPECT_EQ(TheServices().insertedCdProbe(), "");
    }
    EXPECT_FALSE(TheServices().insertedCdProbe);
}

TEST(MciBasicAudioTest, MapsDecibelsThroughTheTable) {
    struct Case {
        long volume;
        int32_t level;
    };
    // Volumes at or below −10000 give level 0, and volumes at or above 0 give 65535. Between these
    // ends, −600 corresponds to 32768, which VolumeToPercent calls 50.
    for (Case c : {Case{-10000, 0}, Case{-20000, 0}, Case{-1200, 16384}, Case{-900, 24576},
                   Case{-600, 32768}, Case{-240, 49152}, Case{0, 65535}, Case{100, 65535}})
        EXPECT_EQ(MciBasicAudio::VolumeToLevel(c.volume), c.level) << c.volume;
    EXPECT_EQ(MciBasicAudio::VolumeToPercent(-600), 50);
    EXPECT_EQ(MciBasicAudio::LevelToVolume(32768), -600);
}

TEST(MciBasicAudioTest, SetsTheMixerLineOfKindsWithoutADevice) {
    MemoryMixer mixer;
    SystemMixer::Install(&mixer);
    MciBasicAudio wave(MciBasicAudio::kWave, nullptr);
    // kWave with no device still sets the mixer's "Wave" playback line, here to 50 on the left.
    EXPECT_EQ(wave.put_Volume(-600), mf::kOk);
    int32_t left = 0, right = 0;
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::playback, "Wave", left, right));
    EXPECT_EQ(left, 50);
    long volume = 0;
    EXPECT_EQ(wave.get_Volume(&volume), mf::kOk);
    // The reading comes back as −601, not −600: the trip through the mixer's level does not return
    // the exact volume.
    EXPECT_EQ(volume, -601);
    MciBasicAudio other(7, nullptr);
    EXPECT_EQ(other.put_Volume(-600), mf::kOk); // changes nothing
    // Uninstalls the memory mixer, which dies at the end of this test.
    SystemMixer::Install(nullptr);
}

} // namespace
} // namespace orvik::test
