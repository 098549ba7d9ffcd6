// CD clips: the tool registers a new disc with its title, track count and
// lengths; adds and edits clips through the CD commands, which undo and redo
// to the movie's bytes; a track without a stored length adds nothing.
#include "edit/CdCommands.h"
#include "edit/CdTool.h"

#include "base/Settings.h"
#include "edit/Checkpoint.h"
#include "media/CdDevice.h"
#include "model/AssetManager.h"
#include "model/CdAsset.h"
#include "platform/archive/Archive.h"
#include "support/CdTestImage.h"
#include "support/ImagingTestSupport.h"

#include "edit/EditTestSupport.h"

#include <cstdio>

namespace orvik {
namespace {

// Each test starts from a disc image with two audio tracks of 3 and 4 seconds, a CdDevice reading
// its cue sheet, settings kept in the test home, and a movie of one video clip; each test makes
// its own tool through MakeTool.
class CdCommandsTest : public test::EditTest {
public:
    void SetUp() override {
        EditTest::SetUp();
        test::OpenTestLog();
        // SDL reads SDL_AUDIODRIVER when it opens audio, so the dummy driver lets the device run
        // without sound hardware; TearDown unsets it again.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        settings = std::make_unique<Settings>(test::InHome("settings"));
        image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
        ASSERT_FALSE(image.cue.empty());
        cd = std::make_unique<CdDevice>(image.cue);
        test::MovieBuilder m;
        m.Video(100, 10);
        Take(*m.list);
        movie->SetModifiedFlag(false);
    }
    void TearDown() override {
        // The tool holds raw pointers to the device and the settings, so it is destroyed before
        // either of them.
        tool.reset();
        cd.reset();
        settings.reset();
        unsetenv("SDL_AUDIODRIVER");
        EditTest::TearDown();
    }
    // A tool whose title dialog answers `title` (empty: cancelled), counting
    // the times it is asked.
    void MakeTool(const std::string& title) {
        // The callback counts into `asked`, which outlives any one tool, so a second MakeTool in a
        // test adds to the same count; it reports success only for a non-empty title.
        tool = std::make_unique<CdTool>(cd.get(), settings.get(), [this, title](CdTitleDlg& d) {
            ++asked;
            // A tick while the dialog is open does not ask again.
            tool->Poll();
            d.SetText(title);
            return !title.empty();
        });
    }
    // The first clip of the CD kind in list order, or nullptr when the movie has none.
    Clip* CdClip() {
        for (auto& c : List().GetClips())
            if (c->GetKind() == Asset::kindCd)
                return c.get();
        return nullptr;
    }

    AssetManager assets{test::InHome("work"), test::InHome("captured")};
    std::unique_ptr<Settings> settings;
    test::CdTestImage image;
    std::unique_ptr<CdDevice> cd;
    std::unique_ptr<CdTool> tool;
    int asked = 0;
};

// The first Poll on an unknown disc asks for a title once and stores it with the track count and
// the lengths in milliseconds under the disc's id. Later polls, even from a new tool, find the id
// in the settings and do not ask.
TEST_F(CdCommandsTest, ANewDiscIsRegisteredOnce) {
    MakeTool("Road Songs");
    tool->Poll();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(settings->GetCdTitle("7000702"), "Road Songs");
    EXPECT_EQ(settings->GetTrackCount("7000702"), 2);
    std::vector<int32_t> lengths;
    settings->GetTrackValues("7000702", lengths);
    EXPECT_EQ(lengths, (std::vector<int32_t>{3000, 4000}));
    EXPECT_EQ(tool->Tracks(), (std::vector<std::string>{"Track 1", "Track 2"}));
    EXPECT_EQ(tool->SelectedTrack(), 0);
    EXPECT_TRUE(tool->IsCdSelected());
    EXPECT_EQ(settings->GetCdName(), "Road Songs");
    // The same disc again, and a new tool seeing it: nothing is asked.
    tool->Poll();
    MakeTool("Other");
    tool->Poll();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(settings->GetCdTitle("7000702"), "Road Songs");
}

// With the dialog cancelled the tool stays in kNoTitle with nothing selected; once the cue file is
// gone the next Poll finds no disc and forgets the last id.
TEST_F(CdCommandsTest, ACancelledTitleStoresNothing) {
    MakeTool("");
    tool->Poll();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(tool->GetState(), CdTool::kNoTitle);
    EXPECT_EQ(settings->GetCdTitle("7000702"), "");
    EXPECT_FALSE(tool->IsCdSelected());
    std::remove(image.cue.c_str());
    tool->Poll();
    EXPECT_EQ(tool->GetState(), CdTool::kNoCd);
    EXPECT_EQ(tool->GetLastId(), "");
}

TEST_F(CdCommandsTest, ADataDiscIsNoCd) {
    // The last argument makes a data disc; the tool reaches kNoCd without opening the title
    // dialog.
    image = test::MakeCdTestImage(test::Home(), "disc", {3, 4}, true);
    cd = std::make_unique<CdDevice>(image.cue);
    MakeTool("Data");
    tool->Poll();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(tool->GetState(), CdTool::kNoCd);
}

TEST_F(CdCommandsTest, AddingATrackPutsItOnTheMusicTrackAndUndoes) {
    MakeTool("Road Songs");
    tool->Poll();
    // SelectTrack is zero-based: 1 is the second track, 4 s long, so AddClip(40) makes a 120-frame
    // clip at frame 40 on track 4, whose asset keeps the disc title as its file name.
    ASSERT_TRUE(tool->SelectTrack(1));
    test::Bytes before = MovieBytes();
    ASSERT_TRUE(tool->AddClip(40));
    test::Bytes after = MovieBytes();
    Clip* clip = CdClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetTrack(), 4);
    EXPECT_EQ(clip->GetStart(), 40);
    EXPECT_EQ(clip->GetDuration(), 120); // 4 s at 30 frames
    auto* asset = dynamic_cast<CdAsset*>(clip->GetAsset());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetCdName(), "7000702");
    EXPECT_EQ(asset->GetTrackNumber(), 1);
    EXPECT_EQ(asset->GetTrackText(), "Track 2");
    EXPECT_EQ(asset->GetFileName(), "Road Songs");
    EXPECT_TRUE(tool->ShowClip(*clip));
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before) << Describe();
    undoer.Redo();
    EXPECT_EQ(MovieBytes(), after) << Describe();

    // Choosing track 1 while the clip is selected edits it.
    ASSERT_TRUE(tool->SelectTrack(0));
    // With the clip still selected, switching to the first track rewrites it to 3 s, 90 frames;
    // one Undo goes back to the bytes after the add.
    tool->ApplySelectionToClip();
    clip = CdClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetDuration(), 90);
    EXPECT_EQ(dynamic_cast<CdAsset*>(clip->GetAsset())->GetTrackNumber(), 0);
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), after) << Describe();
}

// Settings that list fewer lengths than the disc has tracks, or a length of
// nothing: the add is refused and logged, the movie unchanged.
TEST_F(CdCommandsTest, ATrackWithoutALengthAddsNothing) {
    MakeTool("Road Songs");
    tool->Poll();
    // Each case stores a disc under its own id: Short claims 3 tracks with one length, Zero gives
    // track 2 a length of 0. In both, adding track 2 is refused and the movie's bytes stay the
    // same.
    struct Case {
        const char* name;
        std::vector<int32_t> lengths;
        int32_t count;
    };
    for (const Case& c : {Case{"Short", {3000}, 3}, Case{"Zero", {3000, 0}, 2}}) {
        const std::string id = std::string("d") + c.name;
        settings->SetCdTitle(id, c.name);
        settings->SetTrackCount(id, c.count);
        settings->SetTrackValues(id, c.lengths);
        tool->SelectTitle(c.name);
        ASSERT_TRUE(tool->IsCdSelected()) << c.name;
        test::Bytes before = MovieBytes();
        ASSERT_TRUE(tool->SelectTrack(1)) << c.name;
        EXPECT_FALSE(tool->AddClip(0)) << c.name;
        EXPECT_EQ(MovieBytes(), before) << c.name;
    }
    // The log counts tracks from one, so SelectTrack(1) appears as track 2.
    EXPECT_TRUE(test::LogHas("CdTool: no length stored for track 2 of \"Short\"\n"));
    EXPECT_TRUE(test::LogHas("CdTool: no length stored for track 2 of \"Zero\"\n"));
    // A NewCdCommand run directly with nothing but a disc id also leaves the movie as it was.
    CdClipData empty;
    empty.cdId = "7000702";
    NewCdCommand add(empty, 0);
    test::Bytes before = MovieBytes();
    add.Execute();
    EXPECT_EQ(MovieBytes(), before);
}

// Reading the checkpoint back with Command::ReadFrom must give a NewCdCommand with every clip
// field and the position it was given; the clip in the movie takes its trim start and duration
// from the data, not from the track length.
TEST_F(CdCommandsTest, TheCommandsKeepTheirFieldsInTheirCheckpoint) {
    CdClipData d;
    d.title = "T";
    d.cdId = "abc";
    d.trackNumber = 3;
    d.trackText = "Four";
    d.trackLength = 300;
    d.trimStart = 10;
    d.clipDuration = 50;
    NewCdCommand add(d, 60, 4);
    add.Execute();
    Checkpoint* checkpoint = undoer.PeekUndo();
    ASSERT_NE(checkpoint, nullptr);
    Archive ar(checkpoint->GetFile(), Archive::load);
    ar.SetPurpose(Archive::ownMemory);
    std::unique_ptr<Command> back = Command::ReadFrom(ar);
    auto* cmd = dynamic_cast<NewCdCommand*>(back.get());
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->data.title, "T");
    EXPECT_EQ(cmd->data.cdId, "abc");
    EXPECT_EQ(cmd->data.trackNumber, 3);
    EXPECT_EQ(cmd->data.trackText, "Four");
    EXPECT_EQ(cmd->data.trackLength, 300);
    EXPECT_EQ(cmd->data.trimStart, 10);
    EXPECT_EQ(cmd->data.clipDuration, 50);
    EXPECT_EQ(cmd->position, 60);
    EXPECT_EQ(cmd->GetNameId(), 51000u);
    Clip* clip = CdClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetTrimStart(), 10);
    EXPECT_EQ(clip->GetDuration(), 50);
}

} // namespace
} // namespace orvik
