// Adding and changing generated background music: the sound is generated
// before the movie changes; executing, undoing and redoing give the movie's
// bytes back exactly; without sound or without a music clip nothing changes.
#include "edit/SonicCommands.h"

#include "audio/SonicDesktop.h"
#include "base/Settings.h"
#include "model/AssetManager.h"
#include "model/SonicAsset.h"
#include "platform/archive/Archive.h"
#include "platform/gui/UserInterface.h"
#include "platform/music/LibraryDrives.h"
#include "platform/music/SPresto.h"

#include "edit/EditTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orvik {

namespace {

namespace fs = std::filesystem;

using test::Bytes;

// Runs `soxi -s` on the file and returns its printed sample count as text, with trailing newlines
// stripped. If the pipe cannot be opened it returns an empty string, so the caller's comparison
// fails instead of crashing.
std::string SoxiSamples(const std::string& path) {
    std::string out;
    FILE* p = popen(("soxi -s '" + path + "'").c_str(), "r");
    char buf[128];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Five request strings for the music. `GetRequest` counts from one: `GetRequest(1)` yields the
// first entry. The failure cases below label the first entry as the style and the second as the
// song.
const std::array<std::string, 5> kRock = {"Easy Rock", "Open Road", "Full", "HardDisk", ""};
const std::array<std::string, 5> kAmbient = {"Ambient", "Slow Tide", "Pads", "HardDisk", ""};

class SonicCommandsTest : public test::EditTest {
public:
    // Settings and the SmartSound folder live in the test home. Library drives point at a folder
    // that does not exist, so no real volume is found. The movie holds two video clips and one
    // sound clip, with its modified flag cleared.
    void SetUp() override {
        EditTest::SetUp();
        settings = std::make_unique<Settings>(test::InHome("settings"));
        settings->SetSmartSoundFolder(test::InHome("SmartSound"));
        desktop = std::make_unique<SonicDesktop>(settings.get());
        SetLibraryDriveRoots({test::InHome("no-drive")});
        test::MovieBuilder m;
        m.Video(100, 10);
        m.Video(150, 30);
        m.Sound(50, 60, 0, 300);
        Take(*m.list);
        movie->SetModifiedFlag(false);
    }
    // Tears down in the reverse order of SetUp: the desktop goes before the drive roots are
    // cleared and before the base fixture ends.
    void TearDown() override {
        desktop.reset();
        SetLibraryDriveRoots({});
        EditTest::TearDown();
    }
    // Returns the first clip on track 4, where the added music lands, or nullptr when there is
    // none.
    Clip* MusicClip() {
        for (auto& c : List().GetClips())
            if (c->GetTrack() == 4)
                return c.get();
        return nullptr;
    }

    // Executes `command`, then undoes, redoes and undoes it, checking the
    // movie's bytes each time; the bytes after the first run.
    Bytes RoundTrip(Command& command) {
        Bytes before = MovieBytes();
        command.Execute();
        Bytes after = MovieBytes();
        EXPECT_NE(after, before);
        // This expects exactly one entry, so the undoer must be empty before the command runs.
        EXPECT_EQ(undoer.UndoCount(), 1u);
        undoer.Undo();
        EXPECT_EQ(MovieBytes(), before) << Describe();
        undoer.Redo();
        EXPECT_EQ(MovieBytes(), after) << Describe();
        undoer.Undo();
        EXPECT_EQ(MovieBytes(), before);
        // The final redo leaves the command applied, so callers inspect the executed state.
        undoer.Redo();
        return after;
    }

    AssetManager assets{test::InHome("work"), test::InHome("captured")};
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SonicDesktop> desktop;
};

TEST_F(SonicCommandsTest, AddingMusicPutsASoundingClipOnTheMusicTrack) {
    NewSonicCommand add(kRock, 90, 40);
    RoundTrip(add);
    // The three clips from SetUp plus the new music clip.
    ASSERT_EQ(List().GetCount(), 4);
    Clip* clip = List().GetFirstSelected(false);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetTrack(), 4);
    EXPECT_EQ(clip->GetStart(), 40);
    EXPECT_EQ(clip->GetDuration(), 90);
    auto* music = dynamic_cast<SonicAsset*>(clip->GetAsset());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetRequest(2), "Open Road");
    ASSERT_NE(music->GetAudioFile(), nullptr);
    // At 1470 samples per unit of duration, 90 units render as 132300 samples.
    EXPECT_EQ(SoxiSamples(music->GetRenderedFileName()), std::to_string(90 * 1470));
}

TEST_F(SonicCommandsTest, ChangingMusicReplacesTheSelectedPieceKeepingItsComment) {
    NewSonicCommand add(kRock, 90, 40);
    add.Execute();
    Clip* clip = List().GetFirstSelected(false);
    ASSERT_NE(clip, nullptr);
    clip->SetComment("opening");
    // Kept so the check below can show that changing the music renders a new file.
    std::string oldFile = dynamic_cast<SonicAsset*>(clip->GetAsset())->GetRenderedFileName();
    // RoundTrip expects only the change's own entry in the history.
    undoer.Clear();

    // The change takes no start time and keeps the clip's place; 120 units render as 176400
    // samples.
    EditSonicCommand change(kAmbient, 120);
    RoundTrip(change);
    clip = List().GetFirstSelected(false);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetComment(), "opening");
    EXPECT_EQ(clip->GetDuration(), 120);
    auto* music = dynamic_cast<SonicAsset*>(clip->GetAsset());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetRequest(1), "Ambient");
    EXPECT_EQ(music->GetRequest(3), "Pads");
    ASSERT_NE(music->GetAudioFile(), nullptr);
    EXPECT_NE(music->GetRenderedFileName(), oldFile);
    EXPECT_EQ(SoxiSamples(music->GetRenderedFileName()), std::to_string(120 * 1470));
}

TEST_F(SonicCommandsTest, ChangingWhenTheSelectedClipIsNotMusicDoesNothing) {
    NewSonicCommand add(kRock, 90, 40);
    add.Execute();
    undoer.Clear();
    // With {0, 3} the first selected clip is a scene, so the music at index 3 is not changed. The
    // empty selection has nothing to change.
    for (std::vector<int32_t> selection : {std::vector<int32_t>{0, 3}, std::vector<int32_t>{}}) {
        Select(selection); // a scene first, then the music; or nothing
        Bytes before = MovieBytes();
        EditSonicCommand change(kAmbient, 120);
        change.Execute();
        EXPECT_EQ(MovieBytes(), before);
        EXPECT_TRUE(UndoData().empty()); // an entry that undoes nothing
        EXPECT_EQ(dynamic_cast<SonicAsset*>(MusicClip()->GetAsset())->GetRequest(1), "Easy Rock");
    }
}

TEST_F(SonicCommandsTest, WithoutSoundNothingIsAdded) {
    struct Case {
        const char* why;
        std::array<std::string, 5> requests;
        Time duration;
    } cases[] = {
        {"no such style", {"Polka", "Open Road", "Full", "HardDisk", ""}, 90},
        {"no such song", {"Easy Rock", "Nowhere", "Full", "HardDisk", ""}, 90},
        {"too long a piece", kRock, 3000000},
    };
    Bytes before = MovieBytes();
    for (const Case& c : cases) {
        NewSonicCommand add(c.requests, c.duration, 40);
        add.Execute();
        EXPECT_EQ(MovieBytes(), before) << c.why;
        EXPECT_TRUE(UndoData().empty()) << c.why;
    }
    // A failed render leaves no file in the asset folder.
    EXPECT_EQ(fs::directory_iterator(assets.Folder()), fs::directory_iterator());
}

// The Jazz library is registered and then its drive is removed, so its volume cannot be found and
// the user is prompted for it.
TEST_F(SonicCommandsTest, CancellingTheVolumePromptLeavesTheMovieUnchanged) {
    std::string drive = test::InHome("media/JAZZ_CD");
    fs::create_directories(drive);
    std::ofstream(drive + "/Jazz.sdi")
        << "library Jazz\nvolume JAZZ_CD\nstyle Jazz\nsong Blue Hour\nversion Full\n";
    ASSERT_TRUE(desktop->GetLibrary()->AddLibrary(drive + "/Jazz.sdi"));
    fs::remove_all(drive);
    // `HeadlessUserInterface` answers the prompt with Cancel, as the comment on this line states.
    // The MessageCount check below confirms exactly one prompt was shown.
    HeadlessUserInterface ui; // answers Cancel
    UserInterface::Install(&ui);
    Bytes before = MovieBytes();
    NewSonicCommand add({"Jazz", "Blue Hour", "Full", "JAZZ_CD", "Jazz"}, 90, 40);
    add.Execute();
    // Uninstalled before the checks, so a failing assertion does not leave the fixture's interface
    // installed.
    UserInterface::Install(nullptr);
    EXPECT_EQ(ui.MessageCount(), 1);
    EXPECT_EQ(MovieBytes(), before);
    EXPECT_TRUE(UndoData().empty());
    EXPECT_EQ(fs::directory_iterator(assets.Folder()), fs::directory_iterator());
}

TEST_F(SonicCommandsTest, CommandsSerializeTheirFieldsInOrder) {
    // Arguments are requests, duration 0x11, start 0x22 and a further 4.
    NewSonicCommand add({"a", "b", "c", "d", "e"}, 0x11, 0x22, 4);
    XMemFile file;
    {
        Archive ar(file, Archive::store);
        add.Serialize(ar);
        EditSonicCommand change({"v", "w", "x", "y", "z"}, 0x33);
        change.Serialize(ar);
        ar.Close();
    }
    // The start is written first, then the duration, then the 4, each as four little-endian bytes.
    // Each request follows as a length byte and its character. The edit command writes only its
    // duration and its requests.
    Bytes expected = {0x22, 0,   0, 0,   0x11, 0, 0, 0, 4, 0,   0, 0,   1, 'a', 1, 'b', 1, 'c',
                      1,    'd', 1, 'e', 0x33, 0, 0, 0, 1, 'v', 1, 'w', 1, 'x', 1, 'y', 1, 'z'};
    EXPECT_EQ(file.Bytes(), expected);
}

} // namespace

} // namespace orvik
