#include "platform/mci/CdAudio.h"
#include "platform/mci/CdDisc.h"

#include "support/CdTestImage.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orvik {
namespace {

using test::MakeCdTestImage;

TEST(CdDisc, ReadsTheTableOfContentsOfACueSheet) {
    auto image = MakeCdTestImage(test::Home(), "disc", {3, 4});
    ASSERT_FALSE(image.cue.empty());
    std::string error;
    auto disc = CdDisc::Open(image.cue, &error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->Tracks().size(), 2u);
    // 75 sectors a second.
    EXPECT_EQ(disc->Tracks()[0].number, 1);
    EXPECT_EQ(disc->Tracks()[0].start, 0);
    EXPECT_EQ(disc->Tracks()[0].sectors, 225);
    EXPECT_EQ(disc->Tracks()[0].type, CdDisc::TrackType::audio);
    EXPECT_EQ(disc->Tracks()[1].start, 225);
    EXPECT_EQ(disc->Tracks()[1].sectors, 300);
    EXPECT_EQ(disc->Tracks()[1].type, CdDisc::TrackType::audio);
    EXPECT_EQ(disc->LeadOut(), 525);
    // Worked out by hand: starts at 2 s and 5 s of disc time (digits 2 + 5),
    // 9 − 2 = 7 s of playing, two tracks.
    EXPECT_EQ(disc->Identity(), 0x07000702u);
}

TEST(CdDisc, ReadsSectorsBitForBit) {
    auto image = MakeCdTestImage(test::Home(), "disc", {3, 4});
    auto disc = CdDisc::Open(image.cue, nullptr);
    ASSERT_TRUE(disc);
    ASSERT_EQ(image.bytes.size(), 525u * CdDisc::kSectorBytes);
    struct Case {
        int32_t first;
        uint32_t count;
    };
    for (Case c : {Case{0, 1}, Case{224, 2}, Case{300, 17}, Case{524, 1}}) {
        std::vector<uint8_t> got(c.count * CdDisc::kSectorBytes);
        ASSERT_TRUE(disc->ReadAudio(c.first, c.count, got.data())) << c.first;
        EXPECT_EQ(0, std::memcmp(got.data(), image.bytes.data() + c.first * CdDisc::kSectorBytes,
                                 got.size()))
            << c.first;
    }
    std::vector<uint8_t> buffer(2 * CdDisc::kSectorBytes);
    EXPECT_FALSE(disc->ReadAudio(524, 2, buffer.data()));
    EXPECT_FALSE(disc->ReadAudio(-1, 1, buffer.data()));
}

TEST(CdDisc, KnowsADataTrack) {
    auto image = MakeCdTestImage(test::Home(), "data", {3, 4}, true);
    auto disc = CdDisc::Open(image.cue, nullptr);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->Tracks()[0].type, CdDisc::TrackType::data);
    EXPECT_EQ(disc->Tracks()[1].type, CdDisc::TrackType::audio);
}

TEST(CdDisc, RefusesWhatIsNoDisc) {
    const std::string cue = test::InHome("bad.cue");
    struct Case {
        const char* text;
    };
    for (Case c :
         {Case{""}, Case{"FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
          Case{"garbage\n"}}) {
        std::FILE* f = std::fopen(cue.c_str(), "w");
        std::fputs(c.text, f);
        std::fclose(f);
        std::string error;
        EXPECT_FALSE(CdDisc::Open(cue, &error)) << c.text;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(CdDisc::Open(test::InHome("none.cue"), nullptr));
}

TEST(CdAudio, ADiscIsInsertedWhileItsImageExists) {
    const std::string folder = test::Home();
    CdAudio cd(folder + "/disc.cue");
    EXPECT_FALSE(cd.Refresh());
    EXPECT_EQ(cd.GetMode(), CdAudio::Mode::notReady);
    EXPECT_EQ(cd.Identity(), 0u);
    auto image = MakeCdTestImage(folder, "disc", {3, 4});
    EXPECT_TRUE(cd.Refresh());
    EXPECT_EQ(cd.Identity(), 0x07000702u);
    EXPECT_EQ(cd.LengthMs(), 7000);
    std::filesystem::remove(image.cue);
    EXPECT_FALSE(cd.Refresh());
    EXPECT_TRUE(cd.Tracks().empty());
}

TEST(CdAudio, PlaysOnTheClockAndStops) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto image = MakeCdTestImage(test::Home(), "disc", {3, 4});
    CdAudio cd(image.cue);
    ASSERT_TRUE(cd.Refresh());
    EXPECT_FALSE(cd.Play(7000, -1)); // at the end: nothing to play
    ASSERT_TRUE(cd.Play(3000, 3400));
    EXPECT_EQ(cd.GetMode(), CdAudio::Mode::playing);
    EXPECT_TRUE(test::WaitFor([&] { return cd.PositionMs() > 3000; }));
    // The stretch ends by itself at its end.
    EXPECT_TRUE(test::WaitFor([&] { return cd.GetMode() == CdAudio::Mode::stopped; }));
    EXPECT_EQ(cd.PositionMs(), 3400);
    ASSERT_TRUE(cd.Play(1000, -1));
    EXPECT_TRUE(cd.Pause());
    EXPECT_EQ(cd.GetMode(), CdAudio::Mode::paused);
    const int64_t paused = cd.PositionMs();
    EXPECT_GE(paused, 1000);
    EXPECT_TRUE(cd.Seek(5000));
    EXPECT_EQ(cd.PositionMs(), 5000);
    EXPECT_EQ(cd.GetMode(), CdAudio::Mode::stopped);
    EXPECT_FALSE(cd.Seek(8000));
    cd.SetVolume(150);
    EXPECT_EQ(cd.GetVolume(), 100);
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace orvik
