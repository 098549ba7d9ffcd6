#include "engine/filters/CdFilter.h"

#include "engine/filters/FilterRegistration.h"
#include "media/CdDevice.h"
#include "model/CdAsset.h"
#include "platform/mf/EventCode.h"
#include "support/CdTestImage.h"
#include "support/ImagingTestSupport.h"
#include "support/MfHarness.h"

#include "FilterTestTools.h"

#include <atomic>
#include <cstdlib>

namespace orvik::test {
namespace {

using namespace mf;

// A disc of two tracks (3 s and 4 s) as its image; CD clips on the music
// track name it by its identity.
class CdFilterTest : public EngineFilterTest {
protected:
    void SetUp() override {
        EngineFilterTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        image_ = MakeCdTestImage(Home(), "disc", {3, 4});
        ASSERT_FALSE(image_.cue.empty());
        device_ = std::make_unique<CdDevice>(image_.cue);
        ASSERT_TRUE(device_->MediaPresent());
        disc_ = device_->GetIdentity();
        ASSERT_EQ(disc_, "7000702");
        filter_ = std::make_shared<CdFilter>(device_.get());
    }
    void TearDown() override {
        harness_.reset();
        filter_.reset();
        device_.reset();
        unsetenv("SDL_AUDIODRIVER");
        EngineFilterTest::TearDown();
    }
    RefPtr<Asset> Cd(const std::string& disc, int track) {
        return RefPtr<Asset>(new CdAsset(disc, track, "Track", 0, 25 * 4));
    }
    int Completions() const {
        int n = 0;
        for (const auto& e : harness_->Events())
            n += e.code == kEcComplete;
        return n;
    }

    CdTestImage image_;
    std::unique_ptr<CdDevice> device_;
    std::string disc_;
    std::shared_ptr<CdFilter> filter_;
    std::unique_ptr<MfHarness> harness_;
};

// One clip of track 2 at 1 s, trimmed by 10 frames (0.4 s), 1 s long: the
// device is sought to track 2's start + 400 ms, plays from the clip's
// start and stops at its end; the stream then ends.
TEST_F(CdFilterTest, PlaysTheClipBetweenItsAlarms) {
    RefPtr<Asset> cd = Cd(disc_, 1);
    RefPtr<ClipList> feed = Feed({{cd.get(), 25, 25, 10, 4}});
    ASSERT_EQ(filter_->SetClipList(feed.get()), kOk);
    harness_ = std::make_unique<MfHarness>(filter_, MediaType());
    ASSERT_EQ(harness_->Pause(), kOk);
    ASSERT_EQ(harness_->Run(0), kOk);
    EXPECT_FALSE(filter_->IsPlaying());
    EXPECT_EQ(device_->Status(MciDevice::Item::position), 3000u + 400u);
    harness_->Clock().SetTime(kSecond);
    ASSERT_TRUE(WaitFor([&] { return filter_->IsPlaying(); }));
    EXPECT_EQ(device_->Status(MciDevice::Item::mode), MciDevice::kModePlay);
    EXPECT_EQ(Completions(), 0);
    harness_->Clock().SetTime(2 * kSecond);
    ASSERT_TRUE(WaitFor([&] { return Completions() == 1; }));
    EXPECT_FALSE(filter_->IsPlaying());
    EXPECT_EQ(device_->Status(MciDevice::Item::mode), MciDevice::kModeStop);
    EXPECT_EQ(harness_->Stop(), kOk);
}

// Clips of another disc are passed over: the second clip of this disc plays
// after the first, then the stream ends.
TEST_F(CdFilterTest, GoesFromClipToClipOfTheDiscInTheDrive) {
    RefPtr<Asset> first = Cd(disc_, 0);
    RefPtr<Asset> other = Cd("abc", 0);
    RefPtr<Asset> second = Cd(disc_, 1);
    RefPtr<ClipList> feed = Feed(
        {{first.get(), 0, 25, 0, 4}, {other.get(), 25, 25, 0, 4}, {second.get(), 50, 25, 0, 4}});
    filter_->SetClipList(feed.get());
    harness_ = std::make_unique<MfHarness>(filter_, MediaType());
    harness_->Pause();
    // Sought to track 1's start before it runs (running, the clock already
    // stands at the clip's start, and the start alarm sets it playing).
    EXPECT_EQ(device_->Status(MciDevice::Item::position), 0u);
    harness_->Run(0);
    harness_->Clock().SetTime(0);
    ASSERT_TRUE(WaitFor([&] { return filter_->IsPlaying(); }));
    harness_->Clock().SetTime(kSecond); // first clip's end
    ASSERT_TRUE(WaitFor([&] { return !filter_->IsPlaying(); }));
    // Sought to track 2's start for the next clip of this disc.
    ASSERT_TRUE(WaitFor([&] { return device_->Status(MciDevice::Item::position) == 3000u; }));
    harness_->Clock().SetTime(kSecond + kSecond / 2); // inside the other disc's clip
    EXPECT_FALSE(filter_->IsPlaying());
    harness_->Clock().SetTime(2 * kSecond);
    ASSERT_TRUE(WaitFor([&] { return filter_->IsPlaying(); }));
    harness_->Clock().SetTime(3 * kSecond);
    ASSERT_TRUE(WaitFor([&] { return Completions() == 1; }));
    harness_->Stop();
}

TEST_F(CdFilterTest, EndsAtOnceWithNothingToPlay) {
    struct Case {
        const char* name;
        std::string disc;
        bool removeImage;
    };
    for (const Case& c : {Case{"other disc", "abc", false}, Case{"no disc", "7000702", true}}) {
        if (c.removeImage)
            std::remove(image_.cue.c_str());
        RefPtr<Asset> cd = Cd(c.disc, 0);
        RefPtr<ClipList> feed = Feed({{cd.get(), 0, 25, 0, 4}});
        filter_ = std::make_shared<CdFilter>(device_.get());
        filter_->SetClipList(feed.get());
        harness_ = std::make_unique<MfHarness>(filter_, MediaType());
        harness_->Pause();
        harness_->Run(0);
        EXPECT_EQ(Completions(), 1) << c.name;
        harness_->Clock().SetTime(kSecond / 2);
        EXPECT_FALSE(filter_->IsPlaying()) << c.name;
        harness_->Stop();
        harness_.reset();
    }
}

// A pause holds the device; the volume filter's control reaches the device.
TEST_F(CdFilterTest, PausesAndAnswersTheVolumeControl) {
    RefPtr<Asset> cd = Cd(disc_, 0);
    RefPtr<ClipList> feed = Feed({{cd.get(), 0, 50, 0, 4}});
    filter_->SetClipList(feed.get());
    harness_ = std::make_unique<MfHarness>(filter_, MediaType());
    harness_->Pause();
    harness_->Run(0);
    harness_->Clock().SetTime(0);
    ASSERT_TRUE(WaitFor([&] { return filter_->IsPlaying(); }));
    harness_->Pause();
    EXPECT_FALSE(filter_->IsPlaying());
    EXPECT_EQ(device_->Status(MciDevice::Item::mode), MciDevice::kModePause);
    auto* audio = static_cast<BasicAudio*>(filter_->QueryInterface(BasicAudio::kIid));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->put_Volume(-600), kOk);
    long volume = 0;
    EXPECT_EQ(audio->get_Volume(&volume), kOk);
    EXPECT_EQ(volume, -601); // 50 percent read back: level 32767
    EXPECT_NE(filter_->QueryInterface(ICd::kIid), nullptr);
    harness_->Stop();
}

// An alarm that fires as a stop or a pause begins plays nothing: the alarm
// is let go before the device is touched. The alarm thread is held between
// its wake-up and its handling until the filter has let go of the alarm.
TEST_F(CdFilterTest, AnAlarmFiringAsStopOrPauseBeginsDoesNotPlay) {
    RefPtr<Asset> cd = Cd(disc_, 0);
    for (bool stop : {true, false}) {
        RefPtr<ClipList> feed = Feed({{cd.get(), 25, 25, 0, 4}});
        filter_ = std::make_shared<CdFilter>(device_.get());
        filter_->SetClipList(feed.get());
        std::atomic<bool> woken{false};
        ClockAlarm& alarm = filter_->Alarm();
        alarm.SetWakeHook([&] {
            woken = true;
            WaitFor([&] { return !alarm.Pending(); });
        });
        harness_ = std::make_unique<MfHarness>(filter_, MediaType());
        ASSERT_EQ(harness_->Pause(), kOk);
        ASSERT_EQ(harness_->Run(0), kOk);
        harness_->Clock().SetTime(kSecond); // the clip's start alarm fires
        ASSERT_TRUE(WaitFor([&] { return woken.load(); })) << stop;
        EXPECT_EQ(stop ? harness_->Stop() : harness_->Pause(), kOk);
        EXPECT_FALSE(filter_->IsPlaying()) << stop;
        EXPECT_NE(device_->Status(MciDevice::Item::mode), MciDevice::kModePlay) << stop;
        harness_->Stop();
        harness_.reset();
    }
}

TEST(CdFilterRegistrationTest, IsRegisteredAsTheCdPlayer) {
    auto f = FilterRegistration::Create("Orvik Cd Player");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ClassName().rfind("Cd", 0), 0u);
}

} // namespace
} // namespace orvik::test
