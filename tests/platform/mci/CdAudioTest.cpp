/*
 * Checks the disc side of the CD device against cue sheets and images built by MakeCdTestImage:
 * CdDisc reads the table of contents and raw audio sectors of an image, and refuses sheets that
 * describe no disc. ReadToc is driven directly with answer sets shaped like libcdio's, so
 * malformed tables can be tried without an image. CdAudio is then exercised on top of CdDisc: it
 * notices the image appearing and vanishing through Refresh, and plays, pauses and seeks on SDL's
 * dummy audio driver so no sound device is needed.
 */
#include "platform/mci/CdAudio.h"
#include "platform/mci/CdDisc.h"

#include "support/CdTestImage.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orvik {
namespace {

using test::MakeCdTestImage;

TEST(CdDisc, ReadsTheTableOfContentsOfACueSheet) {
    // Tracks of 3 s and 4 s give 3 × 75 = 225 and 4 × 75 = 300 sectors.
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
    // The lead-out is the sector after the last track: 225 + 300 = 525.
    EXPECT_EQ(disc->LeadOut(), 525);
    // Worked out by hand: starts at 2 s and 5 s of disc time (digits 2 + 5),
    // 9 − 2 = 7 s of playing, two tracks.
    EXPECT_EQ(disc->Identity(), 0x07000702u);
}

TEST(CdDisc, ReadsSectorsBitForBit) {
    auto image = MakeCdTestImage(test::Home(), "disc", {3, 4});
    auto disc = CdDisc::Open(image.cue, nullptr);
    ASSERT_TRUE(disc);
    // The image holds exactly the 525 sectors of both tracks, so sector n starts at byte n ×
    // kSectorBytes.
    ASSERT_EQ(image.bytes.size(), 525u * CdDisc::kSectorBytes);
    struct Case {
        int32_t first;
        uint32_t count;
    };
    // The first sector, a pair across the track boundary at 224/225, a run inside the second
    // track, and the last sector 524.
    for (Case c : {Case{0, 1}, Case{224, 2}, Case{300, 17}, Case{524, 1}}) {
        std::vector<uint8_t> got(c.count * CdDisc::kSectorBytes);
        ASSERT_TRUE(disc->ReadAudio(c.first, c.count, got.data())) << c.first;
        EXPECT_EQ(0, std::memcmp(got.data(), image.bytes.data() + c.first * CdDisc::kSectorBytes,
                                 got.size()))
            << c.first;
    }
    std::vector<uint8_t> buffer(2 * CdDisc::kSectorBytes);
    // 524 + 2 reaches sector 525, past the lead-out, and -1 lies before the disc; both reads fail.
    EXPECT_FALSE(disc->ReadAudio(524, 2, buffer.data()));
    EXPECT_FALSE(disc->ReadAudio(-1, 1, buffer.data()));
}

TEST(CdDisc, KnowsADataTrack) {
    // The last argument makes the first track a data track.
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
    // An empty sheet, a sheet naming an image that does not exist, and text that is no sheet at
    // all; each must fail with a message.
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
    // A missing sheet fails too, and a null error pointer is accepted.
    EXPECT_FALSE(CdDisc::Open(test::InHome("none.cue"), nullptr));
}

// The table of contents libcdio answers with is checked by Orvik itself:
// what makes no disc is refused, even where the numbers would overflow.
TEST(CdDisc, ChecksTheAnswersOfATableOfContents) {
    using Entry = CdDisc::TocAnswers::Entry;
    const int32_t invalid = -45301; // CDIO_INVALID_LSN
    struct Case {
        const char* name;
        CdDisc::TocAnswers answers;
        bool ok;
    } cases[] = {
        {"two tracks", {1, 2, 525, {Entry{0, 0}, Entry{225, 0}}}, true},
        {"no tracks", {1, 0, 525, {}}, false},
        {"an invalid first track", {-1, 2, 525, {Entry{0, 0}, Entry{225, 0}}}, false},
        {"beyond 99 tracks", {99, 2, 525, {Entry{0, 0}, Entry{225, 0}}}, false},
        {"no lead-out", {1, 1, invalid, {Entry{0, 0}}}, false},
        {"a start past the lead-out", {1, 2, 525, {Entry{0, 0}, Entry{600, 0}}}, false},
        {"starts out of order", {1, 2, 525, {Entry{300, 0}, Entry{225, 0}}}, false},
        {"an invalid start", {1, 2, 525, {Entry{0, 0}, Entry{invalid, 0}}}, false},
        {"fewer starts than tracks", {1, 3, 525, {Entry{0, 0}, Entry{225, 0}}}, false},
        {"the last sector of all", {1, 1, 0x7fffffff, {Entry{0x7ffffff0, 0}}}, true},
    };
    // On failure the track list must stay empty with a message set; on success there is one track
    // per start and the last track ends exactly at the lead-out, as in the final case where
    // 0x7ffffff0 + 15 sectors reaches 0x7fffffff.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CdDisc::Track> tracks;
        int32_t leadOut = -1;
        std::string error;
        EXPECT_EQ(CdDisc::ReadToc(c.answers, tracks, leadOut, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_TRUE(tracks.empty());
            continue;
        }
        ASSERT_EQ(tracks.size(), c.answers.tracks.size());
        EXPECT_EQ(leadOut, c.answers.leadOut);
        EXPECT_EQ(tracks.back().start + tracks.back().sectors, leadOut);
        CdDisc::IdentityOf(tracks, leadOut); // no overflow (UBSan)
    }
}

// The cue sheets' fuzz target, replayed, leaves nothing in the temporary
// folder (its folder for the sheets and their image goes when it ends).
TEST(CdDisc, TheCueSheetReplayLeavesNoFolderBehind) {
    // ORVIK_BIN_DIR is a build-time path; builds without the replay binary skip the test.
    const std::string replay = std::string(ORVIK_BIN_DIR) + "/replay_cue_sheet";
    if (!std::filesystem::exists(replay))
        GTEST_SKIP() << "no " << replay << " (a fuzzing or ThreadSanitizer build)";
    const std::string tmp = test::Home() + "/tmp";
    std::filesystem::create_directories(tmp);
    // TMPDIR points the replay at a private folder whose emptiness is checked afterwards; its
    // output is discarded.
    const std::string command = "TMPDIR=" + tmp + " " + replay + " " + ORVIK_TEST_DATA_DIR +
                                "/../../fuzz/corpus/cue_sheet >/dev/null";
    // Its folder once went to /tmp whatever TMPDIR said, and stayed there.
    auto cueFolders = [] {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/tmp", ec))
            if (e.path().filename().string().rfind("orvik-cue-", 0) == 0)
                names.insert(e.path().string());
        return names;
    };
    // Folders already in /tmp before the run are excluded, so only new leftovers fail the test.
    const std::set<std::string> before = cueFolders();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    for (const std::string& name : cueFolders())
        EXPECT_TRUE(before.count(name)) << name << " was left behind";
}

// The device is made for a sheet that does not exist yet; Refresh reports no disc, the mode is
// notReady and the identity is zero.
TEST(CdAudio, ADiscIsInsertedWhileItsImageExists) {
    const std::string folder = test::Home();
    CdAudio cd(folder + "/disc.cue");
    EXPECT_FALSE(cd.Refresh());
    EXPECT_EQ(cd.GetMode(), CdAudio::Mode::notReady);
    EXPECT_EQ(cd.Identity(), 0u);
    auto image = MakeCdTestImage(folder, "disc", {3, 4});
    EXPECT_TRUE(cd.Refresh());
    EXPECT_EQ(cd.Identity(), 0x07000702u);
    // 525 sectors at 75 a second is 7 s, so 7000 ms.
    EXPECT_EQ(cd.LengthMs(), 7000);
    std::filesystem::remove(image.cue);
    EXPECT_FALSE(cd.Refresh());
    EXPECT_TRUE(cd.Tracks().empty());
}

TEST(CdAudio, PlaysOnTheClockAndStops) {
    // SDL's dummy driver lets playback run on its clock without a sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto image = MakeCdTestImage(test::Home(), "disc", {3, 4});
    CdAudio cd(image.cue);
    ASSERT_TRUE(cd.Refresh());
    // 7000 ms is the lead-out, so nothing is left to play.
    EXPECT_FALSE(cd.Play(7000, -1)); // at the end: nothing to play
    // A stretch from 3000 to 3400 ms; once it stops on its own the position rests at its end.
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
    // A seek while paused moves the position and leaves the device stopped.
    EXPECT_TRUE(cd.Seek(5000));
    EXPECT_EQ(cd.PositionMs(), 5000);
    EXPECT_EQ(cd.GetMode(), CdAudio::Mode::stopped);
    // 8000 ms lies past the 7000 ms disc and is refused.
    EXPECT_FALSE(cd.Seek(8000));
    cd.SetVolume(150);
    // The volume set above 100 reads back as 100.
    EXPECT_EQ(cd.GetVolume(), 100);
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace orvik
