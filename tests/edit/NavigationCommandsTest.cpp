/*
 * Tests the undoable storyboard navigation commands: keyboard, mouse, rubber-band selection, page
 * turns and scrolling. They run on a headless view of four cells to a page, with timeline and
 * album hooks installed. Each case runs a command, checks the selection, marks, first visible
 * cell, page and position it leaves, and then walks the undo stack. State captures the serialised
 * movie alongside the view, so an undo must give back every byte, not only the selection. The
 * album selection is part of State because a movie command clears it and undo must restore it.
 */
#include "edit/NavigationCommands.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/XMemFile.h"
#include "edit/HeadlessMovieView.h"
#include "edit/SelectionMap.h"
#include "edit/Undoer.h"
#include "model/ClipTestSupport.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace orvik {

namespace {

using Indices = std::vector<int32_t>;
using Bytes = std::vector<uint8_t>;
// Modifier bits as SelectionMap reads them.
constexpr uint32_t kShift = SelectionMap::kShiftKey;
constexpr uint32_t kCtrl = SelectionMap::kControlKey;
using Nav = MovieNavigationHooks;

// Timeline hook whose visible range is plain fields. The default 0 to 1000 covers the whole movie;
// ClickKeepsOrTakesThePosition narrows it.
class TestTimeline : public TimelineHooks {
public:
    double GetViewStart() const override { return start; }
    double GetViewSpan() const override { return span; }
    void SetView(double s, double w) override {
        start = s;
        span = w;
    }
    double start = 0;
    double span = 1000;
};

// Album hook; its three clips let tests see the album selection cleared and restored.
class TestAlbum : public AlbumHooks {
public:
    ClipList* GetList() override { return list.get(); }
    RefPtr<ClipList> list = new ClipList;
};

// Everything a navigation command may change, and undo must give back.
struct State {
    Bytes movie; // the serialised document: clips with their selection and
                 // mark bits, and the position
    Indices selected;
    Indices marked;
    Indices albumSelected;
    int32_t first = 0;
    int32_t page = 0;
    Time position = 0;
    // The defaulted comparison checks every field, the serialised bytes included.
    bool operator==(const State&) const = default;
};

// A movie of ten 30-frame scenes, a title over the second and third and a
// sound over the third, shown in a storyboard of 4 cells to a page.
class NavigationTest : public testing::Test {
protected:
    // Resources are made current before the movie is built. The view is attached and the hooks
    // installed before any command runs, since the commands reach the view, timeline and album
    // through them.
    void SetUp() override {
        ASSERT_TRUE(resources.Load("US", 0, 1024, 768));
        ResourceLibraries::SetCurrent(&resources);
        movie = new Movie;
        movie->MakeCurrent();
        movie->ResetMovie();
        view.Attach(movie.get());
        EditorHooks::Install(&timeline);
        EditorHooks::Install(&album);

        // Ten videos take list positions 0 to 9; the title and sound are added after them, giving
        // 12 clips, so "End" selects 11.
        test::MovieBuilder b;
        for (int i = 0; i < 10; ++i)
            b.Video(30);
        b.Title(45, 30);
        b.Sound(65, 20);
        for (auto& c : b.list->GetClips())
            List().Add(c.get());
        // Clip times are fixed once, after every clip is added and before any test reads a start.
        List().FixTimes(nullptr, true, false, false);
        ASSERT_EQ(List().GetCount(), 12);
        for (int i = 0; i < 3; ++i) {
            RefPtr<Clip> c = new Clip(new GraphicAsset("/p/album.bmp", 30), 0, 1);
            album.list->Add(c.get());
        }
    }
    // The view is detached and the hooks reset before the movie and resources go, since both hold
    // pointers into this fixture.
    void TearDown() override {
        view.Detach();
        EditorHooks::Reset();
        movie = nullptr;
        ResourceLibraries::SetCurrent(nullptr);
    }

    ClipList& List() { return *movie->GetClipList(); }
    Time StartOf(int32_t position) { return List().GetNth(position)->GetStart(); }

    // Serialising to memory gives the bytes that Now compares, so a change to any clip, selection
    // bit or mark bit shows up.
    Bytes MovieBytes() {
        XMemFile file;
        Archive ar(file, Archive::store);
        ar.SetPurpose(Archive::ownMemory);
        movie->Serialize(ar);
        ar.Close();
        return file.Bytes();
    }
    State Now() {
        State s;
        s.movie = MovieBytes();
        List().GetSelectedIndices(s.selected);
        List().GetMarkedIndices(s.marked);
        album.list->GetSelectedIndices(s.albumSelected);
        s.first = view.GetFirstVisible();
        s.page = view.GetPage();
        s.position = view.GetPosition();
        return s;
    }
    // Starts from a selection (and marks) made by a plain click.
    void Start(int32_t clicked) {
        List().SetSelected({clicked});
        List().MarkSelected();
        // The anchor lives on the view's map, so a Shift key or click ranges from the clicked
        // clip: Shift+Right from 2 gives {2, 3}.
        view.Map().SetAnchor(clicked);
        view.SetPosition(StartOf(clicked));
    }

    ResourceLibraries resources;
    Undoer undoer;
    RefPtr<Movie> movie;
    // Four cells to a page: with 12 clips the pages start at 0, 4 and 8.
    HeadlessMovieView view{4};
    TestTimeline timeline;
    TestAlbum album;
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<ClipListCommand>()> make;
    Indices selected; // after the command
    int32_t first;    // first visible cell after it
    int32_t page;
    int32_t positionOf; // the clip whose start the position shows, -1 unchanged
};

// The arguments are captured by value, so each call builds a fresh command.
template <class C, class... A> std::function<std::unique_ptr<ClipListCommand>()> Make(A... args) {
    return [=] { return std::unique_ptr<ClipListCommand>(new C(args...)); };
}

TEST_F(NavigationTest, ExecuteUndoRedoRestoreEverything) {
    // Worked examples from clip 2. "end scrolls" selects 11 and shows the last page, first 8 and
    // page 2. "shift click" ranges from anchor 2 to 9 and puts 9 in the last cell, first 6 and
    // page 1. "control click off" toggles off the only selected clip, so nothing is selected and
    // the position stays. Scrolling to 9 stops at 8 because the last page ends with the last clip.
    const Case kCases[] = {
        {"right", Make<MovieSelectViaKeyboardCommand>(Nav::kKeyRight, 0u), {3}, 0, 0, 3},
        {"shift right",
         Make<MovieSelectViaKeyboardCommand>(Nav::kKeyRight, kShift),
         {2, 3},
         0,
         0,
         3},
        {"up", Make<MovieSelectViaKeyboardCommand>(Nav::kKeyUp, 0u), {1}, 0, 0, 1},
        {"end scrolls", Make<MovieSelectViaKeyboardCommand>(Nav::kKeyEnd, 0u), {11}, 8, 2, 11},
        {"shift home",
         Make<MovieSelectViaKeyboardCommand>(Nav::kKeyHome, kShift),
         {0, 1, 2},
         0,
         0,
         0},
        {"page down", Make<MovieSelectViaKeyboardCommand>(Nav::kKeyPageDown, 0u), {6}, 3, 0, 6},
        {"control a",
         Make<MovieSelectViaKeyboardCommand>(Nav::kKeyA, kCtrl),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         0,
         0,
         0},
        {"click", Make<MovieSelectViaMouseCommand>(5, 0u, -1), {5}, 2, 0, 5},
        {"shift click",
         Make<MovieSelectViaMouseCommand>(9, kShift, -1),
         {2, 3, 4, 5, 6, 7, 8, 9},
         6,
         1,
         9},
        {"control click off", Make<MovieSelectViaMouseCommand>(2, kCtrl, -1), {}, 0, 0, -1},
        {"rubber band",
         Make<MovieSelectViaTrackerRectCommand>(TrackerRect{150, 10, 350, 20}, 0u),
         {1, 2, 3},
         0,
         0,
         1},
        {"shift rubber band",
         Make<MovieSelectViaTrackerRectCommand>(TrackerRect{799, 90, 710, 5}, kShift),
         {2, 7},
         0,
         0,
         -1},
        {"next page", Make<MovieNextPageCommand>(), {2}, 4, 1, -1},
        {"scroll stops at the last page", Make<MovieScrollCommand>(9), {2}, 8, 2, -1},
    };
    // Every case starts from a plain click on clip 2 with an empty undo stack, so exactly one
    // entry is expected.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Start(2);
        undoer.Clear();
        State before = Now();

        c.make()->Execute();
        State after = Now();
        EXPECT_EQ(after.selected, c.selected);
        // Commands mark exactly what they select.
        EXPECT_EQ(after.marked, c.selected);
        EXPECT_EQ(after.first, c.first);
        EXPECT_EQ(after.page, c.page);
        EXPECT_EQ(after.position, c.positionOf < 0 ? before.position : StartOf(c.positionOf));
        EXPECT_TRUE(after.albumSelected.empty());
        EXPECT_EQ(undoer.UndoCount(), 1u);

        undoer.Undo();
        EXPECT_TRUE(Now() == before);
        // Repeats the selection alone so that a failure of the full comparison says what differs.
        EXPECT_EQ(Now().selected, before.selected);
        undoer.Redo();
        EXPECT_TRUE(Now() == after);
        EXPECT_EQ(Now().selected, after.selected);
        undoer.Undo();
        EXPECT_TRUE(Now() == before);
    }
}

// A page back from the first page stays at 0, and a third page forward stays at 8. A page back
// from first 5 moves four cells, to 1.
TEST_F(NavigationTest, PagesGoBackAndStopAtTheEnds) {
    Start(2);
    MoviePrevPageCommand().Execute();
    EXPECT_EQ(view.GetFirstVisible(), 0);
    MovieNextPageCommand().Execute();
    MovieNextPageCommand().Execute();
    EXPECT_EQ(view.GetFirstVisible(), 8);
    EXPECT_EQ(view.GetPage(), 2);
    MovieNextPageCommand().Execute(); // the last page ends with the last clip
    EXPECT_EQ(view.GetFirstVisible(), 8);
    MovieScrollCommand(5).Execute();
    EXPECT_EQ(view.GetFirstVisible(), 5);
    MoviePrevPageCommand().Execute();
    EXPECT_EQ(view.GetFirstVisible(), 1);
    EXPECT_EQ(view.GetPage(), 0);
    // Each page turn is an entry; undoing them walks back through the pages.
    ASSERT_EQ(undoer.UndoCount(), 6u);
    // All six turns are entries, the two that changed nothing included. Undoing walks back from 1:
    // the page back gives 5, the scroll 8, the empty turn 8, then 4, 0 and the empty first turn 0.
    const int32_t firsts[] = {5, 8, 8, 4, 0, 0};
    for (int32_t want : firsts) {
        undoer.Undo();
        EXPECT_EQ(view.GetFirstVisible(), want);
    }
}

TEST_F(NavigationTest, TwoClicksAreTwoEntries) {
    Start(0);
    // The second click, with Shift, ranges from anchor 4, which the first click set.
    MovieSelectViaMouseCommand(4, 0).Execute();
    MovieSelectViaMouseCommand(6, kShift).Execute();
    ASSERT_EQ(undoer.UndoCount(), 2u);
    EXPECT_EQ(Now().selected, (Indices{4, 5, 6}));
    undoer.Undo();
    EXPECT_EQ(Now().selected, (Indices{4}));
    EXPECT_EQ(view.GetPosition(), StartOf(4));
    undoer.Undo();
    EXPECT_EQ(Now().selected, (Indices{0}));
    EXPECT_EQ(view.GetPosition(), StartOf(0));
}

TEST_F(NavigationTest, ClickKeepsOrTakesThePosition) {
    // The clicked clip already plays at the position: the position stays.
    Start(5);
    // The position is inside clip 5 but not at its start.
    view.SetPosition(StartOf(5) + 10);
    MovieSelectViaMouseCommand(5, 0).Execute();
    EXPECT_EQ(view.GetPosition(), StartOf(5) + 10);

    // Another clip: its start.
    MovieSelectViaMouseCommand(6, 0).Execute();
    EXPECT_EQ(view.GetPosition(), StartOf(6));

    // Outside the timeline's visible range the click time is taken, when a
    // selected clip plays there.
    timeline.start = 0;
    timeline.span = 100;
    MovieSelectViaMouseCommand(7, 0, StartOf(7) + 12).Execute();
    EXPECT_EQ(view.GetPosition(), StartOf(7) + 12);
    // ... and not when no selected clip plays at the click time.
    MovieSelectViaMouseCommand(8, 0, StartOf(1)).Execute();
    EXPECT_EQ(view.GetPosition(), StartOf(8));
    // Inside the visible range the clip's start stands.
    MovieSelectViaMouseCommand(1, 0, StartOf(1) + 3).Execute();
    EXPECT_EQ(view.GetPosition(), StartOf(1));
}

// The movie command clears the album selection, and undo brings both selections back.
TEST_F(NavigationTest, AlbumSelectionGivesWayAndComesBack) {
    Start(2);
    album.list->SetSelected({0, 2});
    MovieSelectViaKeyboardCommand(Nav::kKeyLeft, 0).Execute();
    EXPECT_EQ(Now().selected, (Indices{1}));
    EXPECT_TRUE(Now().albumSelected.empty());
    undoer.Undo();
    EXPECT_EQ(Now().albumSelected, (Indices{0, 2}));
    EXPECT_EQ(Now().selected, (Indices{2}));
}

TEST_F(NavigationTest, SelectionOnlyUndoDataHoldsTheSelection) {
    Start(2);
    view.SetPosition(StartOf(3)); // the key moves to clip 3: no seek
    MovieSelectViaKeyboardCommand(Nav::kKeyRight, 0).Execute();
    // The undo data after the command object: flags 0x2 and the array
    // {count 1, 2}.
    Checkpoint* checkpoint = undoer.PeekUndo();
    ASSERT_NE(checkpoint, nullptr);
    XMemFile& f = checkpoint->GetFile();
    Archive ar(f, Archive::load);
    ar.SetPurpose(Archive::ownMemory);
    std::unique_ptr<Command> command = Command::ReadFrom(ar);
    ASSERT_NE(command, nullptr);
    auto* keys = dynamic_cast<MovieSelectViaKeyboardCommand*>(command.get());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->key, Nav::kKeyRight);
    Bytes all = f.Bytes();
    // The undo data is whatever the archive has not read after the command's own record.
    Bytes undo(all.end() - static_cast<std::ptrdiff_t>(ar.BytesLeft()), all.end());
    EXPECT_EQ(undo, (Bytes{0x02, 0, 0, 0, 0x01, 0, 0x02, 0, 0, 0}));
}

// Each of these commands leaves the state byte-for-byte as it was.
TEST_F(NavigationTest, KeysOutsideTheStoryboardChangeNothing) {
    Start(2);
    State before = Now();
    MovieSelectViaKeyboardCommand(0x41, 0).Execute(); // A without Control
    MovieSelectViaKeyboardCommand(0x70, 0).Execute(); // F1
    MovieSelectViaMouseCommand(12, 0).Execute();      // past the last clip
    EXPECT_TRUE(Now() == before);
}

// Every command needs a nonzero name id and a non-empty name, and no two names may match. The log
// must not show that any command fell back to a default name.
TEST_F(NavigationTest, EveryCommandHasItsOwnName) {
    OpenLog(test::Home(), 0);
    std::vector<std::unique_ptr<Command>> commands;
    commands.emplace_back(new MovieSelectViaKeyboardCommand);
    commands.emplace_back(new MovieSelectViaMouseCommand);
    commands.emplace_back(new MovieSelectViaTrackerRectCommand);
    commands.emplace_back(new MovieNextPageCommand);
    commands.emplace_back(new MoviePrevPageCommand);
    commands.emplace_back(new MovieScrollCommand);
    std::set<std::string> names;
    for (auto& c : commands) {
        EXPECT_NE(c->GetNameId(), 0u);
        std::string name = c->GetName();
        EXPECT_FALSE(name.empty());
        names.insert(name);
    }
    EXPECT_EQ(names.size(), commands.size());
    std::string path = LogPath();
    CloseLog();
    EXPECT_EQ(test::ReadFile(path).find("using default name"), std::string::npos);
}

} // namespace

} // namespace orvik
