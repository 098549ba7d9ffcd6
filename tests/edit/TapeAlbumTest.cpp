// The scene album: loading a tape's scenes (from its scene file or by the
// "Scene detect" setting), the five scene operations and their commands, the
// scene file kept in step with the album, and undo that never writes one
// tape's scenes into another tape's scene file.
#include "edit/TapeAlbum.h"

#include "base/ResourceLibraries.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "edit/AlbumCommands.h"
#include "edit/EditorHooks.h"
#include "edit/Undoer.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Scene.h"
#include "model/SourceTape.h"
#include "platform/avi/MediaTestTools.h"
#include "platform/fs/Places.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {
namespace {

using Scenes = std::vector<std::pair<Time, Time>>; // start, duration

// A player that only knows the album's position.
class AlbumPlayer : public PlayerHooks {
public:
    bool Exists() const override { return true; }
    void SetAlbumItem(ClipList*, SourceTape*, Time at, bool makeCurrent) override {
        position = at;
        current = current || makeCurrent;
    }
    bool AlbumIsCurrent() const override { return current; }
    Time AlbumPosition() const override { return position; }
    bool current = false;
    Time position = 0;
};

class TapeAlbumTest : public testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<Settings>(test::InHome("settings"));
        ASSERT_TRUE(resources.Load("US", 0, 1024, 768));
        ResourceLibraries::SetCurrent(&resources);
        EditorHooks::Install(static_cast<PlayerHooks*>(&player));
        album.Install();
    }
    void TearDown() override {
        album.Uninstall();
        EditorHooks::Reset();
        ResourceLibraries::SetCurrent(nullptr);
    }

    // Three scenes of 30 frames at 15 frames a second, motion-JPEG: at the
    // NTSC time base (2 frames a sample) they lie at 0, 60 and 120.
    std::string ThreeScenes(const std::string& name) {
        std::string path = test::InHome(name);
        std::string cmd =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=2 "
            "-f lavfi -i smptebars=size=160x120:rate=15:duration=2 "
            "-f lavfi -i mandelbrot=size=160x120:rate=15 "
            "-filter_complex '[2]trim=end_frame=30,setpts=PTS-STARTPTS[m];[0][1][m]concat=n=3' "
            "-c:v mjpeg -q:v 3 " +
            path;
        return test::Run(cmd) ? path : std::string();
    }
    // One still scene of `seconds` at 25 frames a second.
    std::string Still(const std::string& name, int seconds) {
        return test::Ffmpeg(name, "-f lavfi -i color=c=gray:size=64x48:rate=25:duration=" +
                                      std::to_string(seconds) + " -c:v mjpeg");
    }

    Scenes Shown() const {
        Scenes out;
        for (const auto& clip : album.GetSceneList()->GetClips())
            out.emplace_back(clip->GetAsset()->GetStart(), clip->GetAsset()->GetDuration());
        return out;
    }
    // The scenes as the scene file beside the tape holds them.
    Scenes InFile(const std::string& video) const {
        RefPtr<SourceTape> tape = new SourceTape(video, 0);
        Scenes out;
        if (!tape->ReadSceneFile())
            return out;
        for (const auto& clip : tape->GetSceneList()->GetClips())
            out.emplace_back(clip->GetAsset()->GetStart(), clip->GetAsset()->GetDuration());
        return out;
    }
    void Select(std::vector<int> which) {
        int i = 0;
        for (auto& clip : album.GetSceneList()->GetClips()) {
            bool in = std::find(which.begin(), which.end(), i) != which.end();
            clip->SetSelected(in);
            clip->SetMarked(in);
            ++i;
        }
    }
    void AtPal(int framesPerSample) {
        Timecode::SetStandard(1);
        Timecode::SetFramesPerSample(framesPerSample);
    }

    std::unique_ptr<Settings> settings;
    ResourceLibraries resources;
    Undoer undoer;
    AlbumPlayer player;
    TapeAlbum album;
};

TEST_F(TapeAlbumTest, ATapeWithoutSceneFileIsDetectedWrittenAndReadBack) {
    std::string video = ThreeScenes("tape.avi");
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    ASSERT_TRUE(album.SelectTape(video, true));
    const Scenes expected{{0, 60}, {60, 60}, {120, 60}};
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(InFile(video), expected);
    EXPECT_EQ(album.GetTapeTitle(), "tape");
    EXPECT_EQ(settings->Text(SettingsBase::Key::capturedVideoFile), video);
    EXPECT_TRUE(player.current);

    // A second album reads the scene file rather than detecting again.
    std::vector<uint8_t> file = test::ReadBytes(album.GetTape()->SceneFilePath());
    TapeAlbum again;
    ASSERT_TRUE(again.SelectTape(video, false));
    ClipList* list = again.GetSceneList();
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetNth(2)->GetStart(), 120); // laid end to end
    EXPECT_EQ(test::ReadBytes(album.GetTape()->SceneFilePath()), file);
}

TEST_F(TapeAlbumTest, TheSceneDetectSettingChoosesHowScenesAreMade) {
    std::string video = Still("still.avi", 10);
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    AtPal(1);
    struct Case {
        int mode;
        int seconds;
        Scenes scenes;
    } cases[] = {
        {1, 4, {{0, 100}, {100, 100}, {200, 50}}}, // subdivide by the setting
        {2, 4, {{0, 250}}},                        // the whole file
        {1, 100000, {{0, 250}}},                   // a piece longer than the file
    };
    for (const Case& c : cases) {
        std::filesystem::remove(test::InHome("still.scn"));
        settings->SetNumber(SettingsBase::Key::sceneDetect, c.mode);
        settings->SetNumber(SettingsBase::Key::subdivideSeconds, c.seconds);
        ASSERT_TRUE(album.SelectTape(video, false));
        EXPECT_EQ(Shown(), c.scenes) << c.mode << " " << c.seconds;
        EXPECT_EQ(InFile(video), c.scenes);
    }
}

TEST_F(TapeAlbumTest, SubdivideLeavesTheRestInTheLastPiece) {
    std::string video = Still("still.avi", 10);
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    AtPal(1);
    settings->SetNumber(SettingsBase::Key::sceneDetect, 2);
    struct Case {
        Time piece;
        Scenes scenes;
    } cases[] = {
        {100, {{0, 100}, {100, 150}}},
        {125, {{0, 125}, {125, 125}}},
        {150, {{0, 250}}},
        {0x7FFFFFFF, {{0, 250}}}, // twice the piece passes 32 bits
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(album.SelectTape(video, false));
        Select({0});
        ASSERT_TRUE(SubdivideScenesCommand(c.piece).CanExecute());
        SubdivideScenesCommand(c.piece).Execute();
        EXPECT_EQ(Shown(), c.scenes) << c.piece;
        EXPECT_EQ(InFile(video), c.scenes);
        for (const auto& clip : album.GetSceneList()->GetClips())
            EXPECT_TRUE(clip->IsSelected() && clip->IsMarked());
        undoer.Undo();
        EXPECT_EQ(Shown(), Scenes({{0, 250}}));
        EXPECT_EQ(InFile(video), Scenes({{0, 250}}));
    }
}

TEST_F(TapeAlbumTest, CombineJoinsRunsOfSelectedScenesAndUndoRestoresThem) {
    std::string video = Still("still.avi", 10);
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    AtPal(1);
    settings->SetNumber(SettingsBase::Key::sceneDetect, 1);
    settings->SetNumber(SettingsBase::Key::subdivideSeconds, 2);
    ASSERT_TRUE(album.SelectTape(video, false));
    const Scenes five{{0, 50}, {50, 50}, {100, 50}, {150, 50}, {200, 50}};
    ASSERT_EQ(Shown(), five);
    std::vector<uint8_t> fileBefore = test::ReadBytes(album.GetTape()->SceneFilePath());

    Select({0, 1, 2, 4});
    ASSERT_TRUE(CombineScenesCommand().CanExecute());
    album.SetPage(1);
    CombineScenesCommand().Execute();
    EXPECT_EQ(Shown(), Scenes({{0, 150}, {150, 50}, {200, 50}}));
    EXPECT_EQ(InFile(video), Shown());
    EXPECT_EQ(album.GetPage(), 0);

    undoer.Undo();
    EXPECT_EQ(Shown(), five);
    EXPECT_EQ(test::ReadBytes(album.GetTape()->SceneFilePath()), fileBefore);
    EXPECT_EQ(album.GetPage(), 1);
    std::vector<bool> selected;
    for (const auto& clip : album.GetSceneList()->GetClips())
        selected.push_back(clip->IsSelected());
    EXPECT_EQ(selected, std::vector<bool>({true, true, true, false, true}));

    undoer.Redo();
    EXPECT_EQ(Shown(), Scenes({{0, 150}, {150, 50}, {200, 50}}));

    // Single selected scenes, or none next to each other: nothing to combine.
    Select({0, 2});
    EXPECT_FALSE(CombineScenesCommand().CanExecute());
}

TEST_F(TapeAlbumTest, SplitAndThumbnailWorkAtThePlayersPositionInsideTheScene) {
    std::string video = Still("still.avi", 10);
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    AtPal(1);
    settings->SetNumber(SettingsBase::Key::sceneDetect, 2);
    ASSERT_TRUE(album.SelectTape(video, true));
    Select({0});
    // At the scene's start or end there is nothing to split.
    for (Time at : {0, 250}) {
        player.position = at;
        EXPECT_FALSE(SplitSceneCommand().CanExecute()) << at;
    }
    player.position = 70;
    ASSERT_TRUE(SplitSceneCommand().CanExecute());
    SplitSceneCommand().Execute();
    EXPECT_EQ(Shown(), Scenes({{0, 70}, {70, 180}}));
    EXPECT_EQ(InFile(video), Shown());

    Select({1});
    player.position = 100; // 30 frames into the second scene
    ASSERT_TRUE(SetAlbumThumbnailCommand().CanExecute());
    SetAlbumThumbnailCommand().Execute();
    EXPECT_EQ(album.GetSceneList()->GetNth(1)->GetPiconOffset(), 30);
    EXPECT_FALSE(SetAlbumThumbnailCommand().CanExecute()); // already that frame
    undoer.Undo();
    EXPECT_EQ(album.GetSceneList()->GetNth(1)->GetPiconOffset(), 0);
    undoer.Undo();
    EXPECT_EQ(Shown(), Scenes({{0, 250}}));
    EXPECT_EQ(InFile(video), Shown());

    // Not the album playing: no split.
    player.current = false;
    player.position = 70;
    Select({0});
    EXPECT_FALSE(SplitSceneCommand().CanExecute());
}

TEST_F(TapeAlbumTest, DetectScenesCutsTheSelectedScenesAndACancelChangesNothing) {
    std::string video = ThreeScenes("tape.avi");
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    // Two scenes of three seconds: the cut at 4 s lies in the second.
    settings->SetNumber(SettingsBase::Key::sceneDetect, 1);
    settings->SetNumber(SettingsBase::Key::subdivideSeconds, 3);
    ASSERT_TRUE(album.SelectTape(video, false));
    const Scenes two{{0, 90}, {90, 90}};
    ASSERT_EQ(Shown(), two);
    std::vector<uint8_t> fileBefore = test::ReadBytes(album.GetTape()->SceneFilePath());
    Select({0, 1});

    // Cancelled in the second scene, after the first was cut up: the album
    // and its scene file stay as they were.
    // (Each scene is 45 pictures of the file: the 60th look is in the second.)
    int looks = 0;
    album.SetProgressWatcher([&looks](int64_t, int64_t) { return ++looks < 60; });
    ASSERT_TRUE(DetectScenesCommand().CanExecute());
    EXPECT_FALSE(album.DetectScenes());
    EXPECT_EQ(Shown(), two);
    EXPECT_EQ(test::ReadBytes(album.GetTape()->SceneFilePath()), fileBefore);

    album.SetProgressWatcher(nullptr);
    Select({0, 1});
    DetectScenesCommand().Execute();
    const Scenes cut{{0, 60}, {60, 30}, {90, 30}, {120, 60}};
    EXPECT_EQ(Shown(), cut);
    EXPECT_EQ(InFile(video), cut);
    undoer.Undo();
    EXPECT_EQ(Shown(), two);
    EXPECT_EQ(test::ReadBytes(album.GetTape()->SceneFilePath()), fileBefore);
    undoer.Redo();
    EXPECT_EQ(Shown(), cut);
}

TEST_F(TapeAlbumTest, FilterCutsKeepsScenesOfAtLeastASecond) {
    AtPal(1);
    EXPECT_EQ(TapeAlbum::FilterCuts({0, 10, 30, 80}), std::vector<int32_t>({0, 30, 80}));
    AtPal(2); // a sample is two frames: 13 samples are 26 frames, a second
    EXPECT_EQ(TapeAlbum::FilterCuts({0, 12, 13, 25, 40}), std::vector<int32_t>({0, 13, 40}));
    EXPECT_TRUE(TapeAlbum::FilterCuts({}).empty());
}

// A recording (or a tape chosen outside the history) moves the album to
// another tape: undoing an older scene operation must not write its scenes
// into the new tape's scene file.
TEST_F(TapeAlbumTest, UndoOnAnotherTapeLeavesThatTapesSceneFileAlone) {
    std::string first = Still("first.avi", 10);
    std::string second = Still("second.avi", 4);
    ASSERT_FALSE(first.empty() || second.empty()) << test::ToolLog();
    AtPal(1);
    settings->SetNumber(SettingsBase::Key::sceneDetect, 1);
    settings->SetNumber(SettingsBase::Key::subdivideSeconds, 2);
    ASSERT_TRUE(album.SelectTape(first, false));
    Select({0, 1});
    CombineScenesCommand().Execute();
    Scenes combined = Shown();

    ASSERT_TRUE(album.SelectTape(second, false)); // outside the history
    std::vector<uint8_t> secondFile = test::ReadBytes(album.GetTape()->SceneFilePath());
    undoer.Undo();
    EXPECT_EQ(test::ReadBytes(test::InHome("second.scn")), secondFile);
    // The undo went to the tape it belongs to.
    EXPECT_EQ(InFile(first), Scenes({{0, 50}, {50, 50}, {100, 50}, {150, 50}, {200, 50}}));
    EXPECT_NE(combined, InFile(first));
}

TEST_F(TapeAlbumTest, WithoutATapeNoSceneFileIsWritten) {
    std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(test::Home());
    album.OpenTape(std::string());
    EXPECT_FALSE(album.SaveSceneFile());
    EXPECT_FALSE(std::filesystem::exists(test::InHome(".scn")));
    EXPECT_EQ(album.GetTapeFiles().front(), album.GetTapeTitle()); // the no-tape entry
    std::filesystem::current_path(cwd);

    // A tape that does not open is not selected; with nothing captured
    // before, the album shows no tape.
    EXPECT_FALSE(album.SelectTape(test::InHome("missing.avi"), true));
    EXPECT_EQ(album.GetTape(), nullptr);
}

// Each scene operation, undone and redone: the album and its scene file
// come back byte for byte both ways.
TEST_F(TapeAlbumTest, EachOperationUndoesAndRedoesTheSceneFileExactly) {
    std::string video = ThreeScenes("tape.avi");
    ASSERT_FALSE(video.empty()) << test::ToolLog();
    settings->SetNumber(SettingsBase::Key::sceneDetect, 1);
    settings->SetNumber(SettingsBase::Key::subdivideSeconds, 3);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<std::unique_ptr<Command>()> make;
    } cases[] = {
        {"subdivide",
         [&] {
             Select({0, 1});
         },
         [] { return std::make_unique<SubdivideScenesCommand>(Time{30}); }},
        {"combine",
         [&] {
             Select({0, 1});
         },
         [] { return std::make_unique<CombineScenesCommand>(); }},
        {"split",
         [&] {
             Select({1});
             player.current = true;
             player.position = 100;
         },
         [] { return std::make_unique<SplitSceneCommand>(); }},
        {"detect",
         [&] {
             Select({0, 1});
         },
         [] { return std::make_unique<DetectScenesCommand>(); }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(test::InHome("tape.scn"));
        ASSERT_TRUE(album.SelectTape(video, false)) << c.what;
        ASSERT_EQ(Shown(), Scenes({{0, 90}, {90, 90}})) << c.what;
        const std::string file = album.GetTape()->SceneFilePath();
        const std::vector<uint8_t> before = test::ReadBytes(file);
        const Scenes shownBefore = Shown();
        c.prepare();
        std::unique_ptr<Command> command = c.make();
        ASSERT_TRUE(command->CanExecute()) << c.what;
        command->Execute();
        const std::vector<uint8_t> after = test::ReadBytes(file);
        const Scenes shownAfter = Shown();
        EXPECT_NE(after, before) << c.what;
        undoer.Undo();
        EXPECT_EQ(test::ReadBytes(file), before) << c.what;
        EXPECT_EQ(Shown(), shownBefore) << c.what;
        undoer.Redo();
        EXPECT_EQ(test::ReadBytes(file), after) << c.what;
        EXPECT_EQ(Shown(), shownAfter) << c.what;
        undoer.Clear();
    }
}

TEST(SceneSeconds, AcceptsWholeSecondsFromOneToAThousand) {
    struct Case {
        const char* text;
        bool ok;
        int32_t seconds;
    } cases[] = {{"", true, 1},      {" 7 ", true, 7},  {"1000", true, 1000}, {"0", false, 0},
                 {"1001", false, 0}, {"2.5", false, 0}, {"-3", false, 0},     {"x", false, 0}};
    for (const Case& c : cases) {
        int32_t seconds = 0;
        EXPECT_EQ(ParseSceneSeconds(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

} // namespace
} // namespace orvik
