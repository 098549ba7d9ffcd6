// The volume commands: every envelope command executed, undone and redone
// gives the movie's bytes back exactly, with the clips' envelopes worked out
// by hand; merging of consecutive changes; the device levels; the edge cases.
#include "edit/VolumeCommands.h"

#include "base/Settings.h"
#include "base/Subscriber.h"
#include "edit/VolumeHooks.h"
#include "edit/VolumeTestSupport.h"
#include "model/VolumeList.h"
#include "platform/audio/SystemMixer.h"

#include <functional>
#include <memory>

namespace orvik {

namespace {

using test::Bytes;
using test::ClipPoints;
using test::EditTest;
using test::MovieBuilder;
using test::VolumeTest;

// One row per envelope command: the class name and Undo-menu text it must report, a factory that
// builds a fresh command for each run, and track 3's expected points afterwards in ClipPoints
// form, each clip bracketed and each point written level@time relative to that clip's start.
struct Case {
    const char* name;     // the command's class
    const char* menuName; // its name in the Undo menu
    std::function<std::unique_ptr<Command>()> make;
    const char* track3; // the track-3 clips' points after the command
};

// Expectations are worked from track 3's envelope in movie time, 500@0 500@50 300@80 300@110
// 800@130, with S1 at 50 and S2 at 110; indices count that whole list, the start point included.
// Adding 1000@95 lands in S1 at 95−50=45; deleting index 2 drops 300@80; changing index 3 moves
// 300@110 to 900@140, so S2 loses its point at 0. The 433 is 500+(300−500)×10/30, and 550 and 525
// lie on the line from 300@110 to 800@130 at 120 and 119.
const Case kCases[] = {
    {"AddVolumeSettingCommand", "Add Volume Point",
     [] { return std::make_unique<AddVolumeSettingCommand>(3, VolumeSetting(1000, 95)); },
     "[500@0 300@30 1000@45][300@0 800@20]"},
    {"DeleteVolumeSettingCommand", "Delete Volume Point",
     [] { return std::make_unique<DeleteVolumeSettingCommand>(3, 2); }, "[500@0][300@0 800@20]"},
    {"ChangeVolumeSettingCommand", "Change Volume",
     [] { return std::make_unique<ChangeVolumeSettingCommand>(3, 3, VolumeSetting(900, 140)); },
     "[500@0 300@30][800@20 900@30]"},
    // Glide from 433 (the level at 60) to 700 at 100, held until just
    // before the next point.
    {"SlideVolumeCommand", "Change Volume",
     [] { return std::make_unique<SlideVolumeCommand>(3, VolumeSetting(700, 100), 60); },
     "[500@0 433@10 700@50 700@59][300@0 800@20]"},
    // In at 120 (was 550) from silence to 800 at 140; 525 holds at 119.
    {"FadeVolumeCommand", "Volume Fade",
     [] { return std::make_unique<FadeVolumeCommand>(3, 120, 20, true); },
     "[500@0 300@30][300@0 525@9 0@10 800@30]"},
    {"RemoveVolumeSettingsCommand", "Remove Volume Points",
     [] { return std::make_unique<RemoveVolumeSettingsCommand>(3, 110, 40); },
     "[500@0 300@30][none]"},
};

// VolumeTest rebuilds the movie for each instance, so every row starts from the same bytes.
class EveryVolumeCommand : public VolumeTest, public testing::WithParamInterface<Case> {};

// Execute, check clips and bytes, then undo, redo and undo again; each undo must reproduce the
// bytes exactly.
TEST_P(EveryVolumeCommand, ChangesTheClipsAsWorkedOutAndUndoesByteForByte) {
    const Case& c = GetParam();
    // The playhead sits inside S2 on track 3 while the stop count below must stay at 0.
    editor.player.position = 130;
    // A selection that the first undo must leave in place.
    Select({2});
    Bytes before = MovieBytes();
    // Track 0 as text, to show a command on track 3 leaves the other tracks' points alone.
    std::string track0 = ClipPoints(List(), 0);
    // The rows' expected strings are worked from exactly these points.
    ASSERT_EQ(ClipPoints(List(), 3), "[500@0 300@30][300@0 800@20]");

    std::unique_ptr<Command> command = c.make();
    EXPECT_STREQ(command->GetRuntimeClass()->className, c.name);
    EXPECT_EQ(command->GetName(), c.menuName);
    ASSERT_TRUE(command->CanExecute());
    command->Execute();
    EXPECT_EQ(ClipPoints(List(), 3), c.track3);
    EXPECT_EQ(ClipPoints(List(), 0), track0); // other tracks stay
    EXPECT_TRUE(movie->IsModified());
    EXPECT_EQ(editor.player.stops, 0); // volume commands never stop the player
    Bytes after = MovieBytes();
    // Every row changes something, so unchanged bytes mean the command did nothing.
    ASSERT_NE(after, before);
    // Execute itself put exactly one entry on the undo history.
    ASSERT_EQ(undoer.UndoCount(), 1u);

    // Undo must restore every byte and clear the modified flag that Execute set.
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before);
    EXPECT_FALSE(movie->IsModified());
    EXPECT_EQ(Selected(), std::vector<int32_t>{2});
    // Redo must reproduce the executed bytes, and the undo after it shows the entry still inverts
    // after a redo.
    undoer.Redo();
    EXPECT_EQ(MovieBytes(), after);
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before);
}

// Each instance is named after its row's command class, which must stay a valid test identifier.
INSTANTIATE_TEST_SUITE_P(Envelope, EveryVolumeCommand, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Cutting a track envelope into clips gives a point in the overlap of two
// clips to the earlier clip; undo still gives each clip its own points back.
TEST_F(VolumeTest, UndoGivesEveryClipItsOwnPointsBackUnderATransition) {
    Bytes before = MovieBytes();
    AddVolumeSettingCommand(0, VolumeSetting(700, 150)).Execute();
    // 500@0 200@80 500@90 200@99 700@150: V1 takes all up to 99, V2 the rest.
    EXPECT_EQ(ClipPoints(List(), 0), "[500@0 200@80 500@90 200@99][none][700@70]");
    undoer.Undo();
    // V2 gets back 200@0 500@10, points a fresh cut of the track envelope would hand to V1, so
    // undo restores each clip's own list.
    EXPECT_EQ(ClipPoints(List(), 0), "[500@0 200@99][none][200@0 500@10]");
    EXPECT_EQ(MovieBytes(), before);
}

// Undo data fields are little-endian 32-bit integers.
TEST_F(VolumeTest, UndoDataOfThePointCommandsIsTheirInverse) {
    AddVolumeSettingCommand(3, VolumeSetting(1000, 95)).Execute();
    Bytes data = UndoData();
    ASSERT_GE(data.size(), 8u);
    // 1000@95 becomes index 3 after 500@0 500@50 300@80, and the add's undo data begins with that
    // index.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{3, 0, 0, 0})); // the index
    // Deleting index 1 (500@50) stores the point itself, time then level, so undo can put it back;
    // 0xF4,1 is 500.
    DeleteVolumeSettingCommand(3, 1).Execute();
    data = UndoData();
    // The removed point: time 50, level 500.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), (Bytes{50, 0, 0, 0, 0xF4, 1, 0, 0}));
}

// Fields in the checkpoint: the point (time, level), track, index, then each
// class's own.
TEST(VolumeCommandClasses, FieldsAreWrittenInOrder) {
    // Five commands go into one in-memory archive, and the exact stream is compared: every field a
    // little-endian 32-bit integer, the fade's bool included.
    XMemFile file;
    {
        Archive ar(file, Archive::store);
        ChangeVolumeSettingCommand change(3, 2, VolumeSetting(600, 40));
        change.Serialize(ar);
        SlideVolumeCommand slide(4, VolumeSetting(700, 9), 5);
        slide.Serialize(ar);
        FadeVolumeCommand fade(0, 12, 60, true);
        fade.Serialize(ar);
        RemoveVolumeSettingsCommand remove(3, 7, 8);
        remove.Serialize(ar);
        MasterVolumeCommand master(650);
        master.Serialize(ar);
        ar.Close();
    }
    // The change writes 40, 600 (0x258), track 3, index 2; the slide adds its 5 after index −1;
    // the fade and the removal, given no point, write the default 500@0 and index −1 before their
    // own fields; the master command writes only 650 (0x28A).
    const Bytes expected = {
        40, 0, 0, 0, 0x58, 2, 0, 0, 3, 0, 0, 0, 2,    0,    0,    0,                // change
        9,  0, 0, 0, 0xBC, 2, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, // slide
        0,  0, 0, 0, 0xF4, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,             // fade base
        12, 0, 0, 0, 60,   0, 0, 0, 1, 0, 0, 0,                                     // fade
        0,  0, 0, 0, 0xF4, 1, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0,
        8,  0, 0, 0, 0x8A, 2, 0, 0, // master volume
    };
    EXPECT_EQ(file.Bytes(), expected);
}

// Each class must be found by name with the listed base and schema kVersionableSchema|1, be
// creatable without arguments, and report CanMerge only if listed in merging.
TEST(VolumeCommandClasses, AreRegisteredWithTheirBasesAndAnswers) {
    const std::pair<const char*, const char*> classes[] = {
        {"VolumeCommand", "ClipListCommand"},
        {"AddVolumeSettingCommand", "VolumeCommand"},
        {"DeleteVolumeSettingCommand", "VolumeCommand"},
        {"ChangeVolumeSettingCommand", "VolumeCommand"},
        {"SlideVolumeCommand", "VolumeCommand"},
        {"FadeVolumeCommand", "VolumeCommand"},
        {"RemoveVolumeSettingsCommand", "VolumeCommand"},
        {"MasterVolumeCommand", "Command"},
        {"VoiceoverVolumeCommand", "Command"},
    };
    const char* merging[] = {"ChangeVolumeSettingCommand", "FadeVolumeCommand",
                             "RemoveVolumeSettingsCommand", "MasterVolumeCommand",
                             "VoiceoverVolumeCommand"};
    for (auto [name, base] : classes) {
        const RuntimeClass* cls = RuntimeClass::FromName(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_STREQ(cls->base->className, base) << name;
        EXPECT_EQ(cls->schema, kVersionableSchema | 1) << name;
        std::unique_ptr<Command> made(static_cast<Command*>(cls->CreateObject()));
        // Compared as std::string because the two name pointers come from different literals.
        bool merges = std::find_if(std::begin(merging), std::end(merging), [&](const char* m) {
                          return std::string(m) == name;
                      }) != std::end(merging);
        EXPECT_EQ(made->CanMerge(), merges) << name;
        // Envelope commands default to track and index −1 and the point 500@0, the values seen in
        // the serialized bytes above.
        if (auto* v = DynamicCast<VolumeCommand>(made.get())) {
            EXPECT_FALSE(v->StopsPlayer()) << name;
            EXPECT_EQ(v->track, -1);
            EXPECT_EQ(v->index, -1);
            EXPECT_EQ(v->setting, VolumeSetting(500, 0));
        }
    }
    // Both device-level commands also default to 500.
    EXPECT_EQ(MasterVolumeCommand().volume, 500);
    EXPECT_EQ(VoiceoverVolumeCommand().volume, 500);
}

// Fade-ins at 60 and 120 on track 3 merge into one entry; undoing it once restores the bytes from
// before both.
TEST_F(VolumeTest, TwoFadeInsInARowAreOneEntryThatUndoesBoth) {
    Bytes before = MovieBytes();
    FadeVolumeCommand(3, 60, 10, true).Execute();
    FadeVolumeCommand(3, 120, 10, true).Execute();
    EXPECT_EQ(undoer.UndoCount(), 1u);
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before);
    EXPECT_EQ(undoer.UndoCount(), 0u);
}

// Changes of index 2 and then index 4 on track 3 merge though they touch different points; a
// change on track 0 opens a second entry, and undo removes them in reverse order.
TEST_F(VolumeTest, ChangesOfPointsOnOneTrackMergeButNotAcrossTracks) {
    Bytes before = MovieBytes();
    ChangeVolumeSettingCommand(3, 2, VolumeSetting(100, 70)).Execute();
    ChangeVolumeSettingCommand(3, 4, VolumeSetting(900, 135)).Execute();
    EXPECT_EQ(undoer.UndoCount(), 1u);
    Bytes bothOnThree = MovieBytes();
    ChangeVolumeSettingCommand(0, 1, VolumeSetting(100, 50)).Execute();
    EXPECT_EQ(undoer.UndoCount(), 2u);
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), bothOnThree);
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before);
}

// One no-op case: whether it still enters the undo history and whether it writes undo data;
// undoBytes is only tested for being non-zero.
struct Idle {
    const char* what;
    std::function<std::unique_ptr<Command>()> make;
    bool entersHistory;
    size_t undoBytes; // 0: none written
};

// Commands that find nothing to change leave the movie's bytes alone.
TEST_F(VolumeTest, CommandsThatFindNothingToChangeLeaveTheClipsAlone) {
    // Track 3 ends at 150 and holds five points, indices 0 to 4. Every row still enters the
    // history, and only those marked 1 write undo data.
    const Idle cases[] = {
        {"a point after the end is refused and recorded as -1",
         [] { return std::make_unique<AddVolumeSettingCommand>(3, VolumeSetting(400, 151)); }, true,
         1},
        {"deleting an index that names no point",
         [] { return std::make_unique<DeleteVolumeSettingCommand>(3, 5); }, true, 0},
        {"changing index -1",
         [] { return std::make_unique<ChangeVolumeSettingCommand>(3, -1, VolumeSetting(400, 20)); },
         true, 0},
        {"moving a point past the end",
         [] { return std::make_unique<ChangeVolumeSettingCommand>(3, 2, VolumeSetting(400, 500)); },
         true, 0},
        {"a slide at the end of the track",
         [] { return std::make_unique<SlideVolumeCommand>(3, VolumeSetting(0, 150), 100); }, true,
         1},
        {"a fade starting in the last frame",
         [] { return std::make_unique<FadeVolumeCommand>(3, 149, 30, true); }, true, 1},
        {"a track without sound",
         [] { return std::make_unique<AddVolumeSettingCommand>(2, VolumeSetting(400, 20)); }, true,
         0},
        {"no track", [] { return std::make_unique<FadeVolumeCommand>(-1, 0, 30, true); }, true, 0},
        {"a fade of no length", [] { return std::make_unique<FadeVolumeCommand>(3, 60, 0, true); },
         true, 0},
        {"a fade before the movie's start",
         [] { return std::make_unique<FadeVolumeCommand>(3, -10, 30, true); }, true, 0},
        {"a slide to a time before the start",
         [] { return std::make_unique<SlideVolumeCommand>(3, VolumeSetting(700, -5), 0); }, true,
         0},
    };
    for (const Idle& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each pass so UndoCount counts only this case's entry.
        undoer.Clear();
        Bytes before = MovieBytes();
        std::unique_ptr<Command> command = c.make();
        command->Execute();
        EXPECT_EQ(MovieBytes(), before);
        EXPECT_EQ(undoer.UndoCount(), c.entersHistory ? 1u : 0u);
        EXPECT_EQ(!UndoData().empty(), c.undoBytes != 0);
        // Undoing a no-op entry must also leave the bytes alone.
        undoer.Undo();
        EXPECT_EQ(MovieBytes(), before);
    }
    // The refused point's undo data begins with the index -1.
    undoer.Clear();
    AddVolumeSettingCommand(3, VolumeSetting(400, 151)).Execute();
    Bytes data = UndoData();
    ASSERT_GE(data.size(), 4u);
    // −1 as four little-endian bytes is FF FF FF FF.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Out-of-range levels are clamped on the way in: 5000 at 95 becomes 1000@45 in S1, −40 at 120
// becomes 0@10 in S2, and kDefaultMarker at 60 reads back as 500@10.
TEST_F(VolumeTest, LevelsBeyondTheScaleAreTakenAsItsEnds) {
    AddVolumeSettingCommand(3, VolumeSetting(5000, 95)).Execute();
    AddVolumeSettingCommand(3, VolumeSetting(-40, 120)).Execute();
    AddVolumeSettingCommand(3, VolumeSetting(VolumeSetting::kDefaultMarker, 60)).Execute();
    EXPECT_EQ(ClipPoints(List(), 3), "[500@0 500@10 300@30 1000@45][300@0 0@10 800@20]");
    // Index 1 is 500@50, S1's first point; moved to 55 with level 2000 it becomes 1000@5, so S1 no
    // longer has a point at its own 0.
    ChangeVolumeSettingCommand(3, 1, VolumeSetting(2000, 55)).Execute();
    EXPECT_EQ(ClipPoints(List(), 3), "[1000@5 500@10 300@30 1000@45][300@0 0@10 800@20]");
}

// CanExecute needs a point within the range other than the track's default start point, worked on
// 500@0 500@50 300@80 300@110 800@130.
TEST_F(VolumeTest, RemovingPointsIsOfferedOnlyWhereAPointLies) {
    struct Range {
        Time start, length;
        bool can;
    } ranges[] = {
        {110, 40, true},  // S2: 300@110 and 800@130
        {50, 60, true},   // the segment ending at 110 starts at 300@80
        {0, 40, false},   // only the default start point
        {135, 14, false}, // the segment's point 800@130 lies before the start
    };
    for (const Range& r : ranges)
        EXPECT_EQ(RemoveVolumeSettingsCommand(3, r.start, r.length).CanExecute(), r.can)
            << r.start << "+" << r.length;
    // Track −1 is refused whatever the range.
    EXPECT_FALSE(RemoveVolumeSettingsCommand(-1, 0, 500).CanExecute());

    // The menu's command takes the selected run of the track.
    Select({3}); // S1
    // FromSelection takes the selected clip's run on the given track: S1 gives start 50, length
    // 60.
    std::unique_ptr<RemoveVolumeSettingsCommand> fromMenu =
        RemoveVolumeSettingsCommand::FromSelection(3);
    ASSERT_NE(fromMenu, nullptr);
    EXPECT_EQ(fromMenu->start, 50);
    EXPECT_EQ(fromMenu->length, 60);
    // With clip 0 selected instead there is no run on track 3 and no command.
    Select({0});
    EXPECT_EQ(RemoveVolumeSettingsCommand::FromSelection(3), nullptr);
}

// A graph that keeps what it is handed.
class FakeGraph : public EnvelopeGraphHooks {
public:
    bool HoldsGraph() const override { return holds; }
    void SetVolumeList(int32_t track, VolumeList* list) override {
        handed.emplace_back(track, list);
    }
    bool holds = true;
    std::vector<std::pair<int32_t, RefPtr<VolumeList>>> handed;
};

// Counts the notifications the clip list sends.
class CountingSubscriber : public Subscriber {
public:
    void Update(Notifier*) override { ++updates; }
    int updates = 0;
};

// While a graph is held, the command hands it a fresh envelope for the track instead of notifying
// subscribers.
TEST_F(VolumeTest, APlayingGraphGetsANewEnvelopeInsteadOfTheNotification) {
    FakeGraph graph;
    VolumeHooks::Install(&graph);
    CountingSubscriber subscriber;
    List().Subscribe(&subscriber);
    AddVolumeSettingCommand(3, VolumeSetting(1000, 95)).Execute();
    EXPECT_EQ(subscriber.updates, 0);
    ASSERT_EQ(graph.handed.size(), 1u);
    EXPECT_EQ(graph.handed[0].first, 3);
    // 1000+(300−1000)×5/15 ≈ 766.7, between 1000@95 and 300@110, read back as 766.
    EXPECT_EQ(graph.handed[0].second->GetLevelAt(100), 766); // 1000@95 to 300@110
    // A fresh object each time.
    AddVolumeSettingCommand(3, VolumeSetting(0, 20)).Execute();
    ASSERT_EQ(graph.handed.size(), 2u);
    EXPECT_NE(graph.handed[0].second.get(), graph.handed[1].second.get());
    // The first list still holds its 6 points (500@0 500@50 300@80 1000@95 300@110 800@130), so
    // the second add left it unchanged.
    EXPECT_EQ(graph.handed[0].second->GetCount(), 6);

    // With no graph held the command notifies the list's subscribers instead.
    graph.holds = false;
    AddVolumeSettingCommand(3, VolumeSetting(0, 25)).Execute();
    EXPECT_EQ(subscriber.updates, 1);
    List().Unsubscribe(&subscriber);
}

// --- Device levels ---------------------------------------------------------------

class DeviceLevelTest : public VolumeTest {
public:
    // Each test gets a settings file in the test home made current, with VolumeHooks reset after
    // it, so the default checks read these settings.
    void SetUp() override {
        VolumeTest::SetUp();
        settings = std::make_unique<Settings>(test::InHome("settings"));
        settings->MakeCurrent();
        VolumeHooks::Reset();
    }
    // The settings go before the base fixture tears down.
    void TearDown() override {
        settings.reset();
        VolumeTest::TearDown();
    }
    std::unique_ptr<Settings> settings;
};

// Three slider steps merge into one entry named Master Volume. The mixer gets tenths of the scale,
// 555 giving 55 percent, while the setting keeps 555.
TEST_F(DeviceLevelTest, MovingTheMasterSliderInStepsIsUndoneAtOnce) {
    EXPECT_EQ(VolumeHooks::MasterVolume().GetMasterVolume(), 700); // "Master volume" default
    for (int32_t v : {650, 600, 555})
        MasterVolumeCommand(v).Execute();
    EXPECT_EQ(undoer.UndoCount(), 1u);
    int32_t percent = 0;
    ASSERT_TRUE(mixer.GetMasterVolume(percent));
    EXPECT_EQ(percent, 55);
    EXPECT_EQ(settings->Number(SettingsBase::Key::makeVideoMasterVolume), 555);
    EXPECT_EQ(undoer.UndoMenuText(), "&Undo Master Volume\tCtrl+Z");

    // One undo goes back past all three steps to 700 on the hook, the mixer and the setting.
    undoer.Undo();
    EXPECT_EQ(VolumeHooks::MasterVolume().GetMasterVolume(), 700);
    ASSERT_TRUE(mixer.GetMasterVolume(percent));
    EXPECT_EQ(percent, 70);
    EXPECT_EQ(settings->Number(SettingsBase::Key::makeVideoMasterVolume), 700);
    undoer.Redo();
    EXPECT_EQ(VolumeHooks::MasterVolume().GetMasterVolume(), 555);
}

// Two record-level changes merge; 333 reaches the Mic line as 33 on both channels and the setting
// as 33.
TEST_F(DeviceLevelTest, TheRecordLevelGoesToTheMicrophoneLineAndItsSetting) {
    EXPECT_EQ(VolumeHooks::RecordLevel().GetRecordLevel(), 1000); // 100 × 10
    VoiceoverVolumeCommand(455).Execute();
    VoiceoverVolumeCommand(333).Execute();
    EXPECT_EQ(undoer.UndoCount(), 1u);
    int32_t left = 0, right = 0;
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::recording, "Mic", left, right));
    EXPECT_EQ(left, 33);
    EXPECT_EQ(right, 33);
    EXPECT_EQ(settings->GetMicrophoneRecordLevel(), 33);
    // The exact level is kept, not the setting's tenth.
    EXPECT_EQ(VolumeHooks::RecordLevel().GetRecordLevel(), 333);
    // Undo returns to 1000, which the mixer shows as 100.
    undoer.Undo();
    EXPECT_EQ(VolumeHooks::RecordLevel().GetRecordLevel(), 1000);
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::recording, "Mic", left, right));
    EXPECT_EQ(left, 100);
}

// The Mic line is replaced by one named Mike at 10; 800 must still reach it as 80.
TEST_F(DeviceLevelTest, TheMicrophoneIsFoundUnderItsSecondName) {
    mixer.RemoveLine(SystemMixer::Destination::recording, "Mic");
    mixer.AddLine(SystemMixer::Destination::recording, "Mike", 10);
    VoiceoverVolumeCommand(800).Execute();
    int32_t left = 0, right = 0;
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::recording, "Mike", left, right));
    EXPECT_EQ(left, 80);
}

// 5000 is clamped to 1000 (mixer 100) and −20 to 0 for both the hook and the setting.
TEST_F(DeviceLevelTest, LevelsOutsideTheScaleAreTakenAsItsEnds) {
    MasterVolumeCommand(5000).Execute();
    EXPECT_EQ(VolumeHooks::MasterVolume().GetMasterVolume(), 1000);
    int32_t percent = 0;
    ASSERT_TRUE(mixer.GetMasterVolume(percent));
    EXPECT_EQ(percent, 100);
    VoiceoverVolumeCommand(-20).Execute();
    EXPECT_EQ(VolumeHooks::RecordLevel().GetRecordLevel(), 0);
    EXPECT_EQ(settings->GetMicrophoneRecordLevel(), 0);
}

} // namespace

} // namespace orvik
