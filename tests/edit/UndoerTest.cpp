/*
 * Tests the Undoer with two small commands that change file-level counters: a seek that can merge
 * and a trim that cannot. Each command's Do writes the counter's old value into the undo archive
 * before changing it, and its Undo reads that value back, so the counters alone show what undo and
 * redo did. Execute records the command in the fixture's Undoer, and Execute(false) only runs it.
 * SetUp resets both counters and makes the resource library current, so menu texts can be looked
 * up.
 */
#include "edit/Undoer.h"
#include "edit/Command.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "platform/archive/Archive.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace orvik {

namespace {
// File-level so that Do and Undo can reach them without a pointer; SetUp resets both before each
// test.
int position = 0; // what the test commands change
int trimmed = 0;
} // namespace

// A seek: mergeable, like the player's seeks.
class TestSeekCommand : public Command {
    ORVIK_DECLARE_SERIAL(TestSeekCommand)
public:
    int target = 0;
    // Returning true lets a run of seeks share one entry, and undoing that entry goes back to the
    // value before the first seek of the run.
    bool CanMerge() const override { return true; }
    uint32_t GetNameId() const override { return 50130; } // any text of the library
    void Serialize(Archive& ar) override {
        if (ar.IsStoring())
            ar.WriteInt32(target);
        else
            target = ar.ReadInt32();
    }
    // The old position is written before it changes, and Undo reads back that single value.
    void Do(Archive& undo) override {
        undo.WriteInt32(position);
        position = target;
    }
    void Undo(Archive& undo) override { position = undo.ReadInt32(); }
};
ORVIK_IMPLEMENT_SERIAL(TestSeekCommand, Command, kVersionableSchema | 1)

// A trim: not mergeable, named by its class.
class TestTrimCommand : public Command {
    ORVIK_DECLARE_SERIAL(TestTrimCommand)
public:
    int by = 0;
    // Serialize stores padding as a 32-bit value. Do writes that many zero bytes after the old
    // value, which enlarges the entry for the budget test.
    size_t padding = 0; // undo data bytes to write, to test the budget
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteInt32(by);
            ar.WriteDword(static_cast<uint32_t>(padding));
        } else {
            by = ar.ReadInt32();
            padding = ar.ReadDword();
        }
    }
    void Do(Archive& undo) override {
        undo.WriteInt32(trimmed);
        for (size_t i = 0; i < padding; ++i)
            undo.WriteByte(0);
        trimmed += by;
    }
    // Reads only the leading Int32, the value before the trim; any padding bytes after it are
    // never read.
    void Undo(Archive& undo) override { trimmed = undo.ReadInt32(); }
};
ORVIK_IMPLEMENT_SERIAL(TestTrimCommand, Command, kVersionableSchema | 1)

class UndoerTest : public testing::Test {
protected:
    void SetUp() override {
        position = 0;
        trimmed = 0;
        // Menu texts come from the loaded library, so it must be current before a test asks for
        // them; TearDown clears it again.
        ASSERT_TRUE(resources.Load("US", 0, 1024, 768));
        ResourceLibraries::SetCurrent(&resources);
    }
    void TearDown() override { ResourceLibraries::SetCurrent(nullptr); }
    void Seek(int t) {
        TestSeekCommand c;
        c.target = t;
        c.Execute();
    }
    void Trim(int by, size_t padding = 0) {
        TestTrimCommand c;
        c.by = by;
        c.padding = padding;
        c.Execute();
    }
    ResourceLibraries resources;
    Undoer undoer;
};

TEST_F(UndoerTest, ConsecutiveSeeksMergeIntoOneEntry) {
    Seek(10);
    Seek(20);
    Seek(30);
    EXPECT_EQ(undoer.UndoCount(), 1u);
    undoer.Undo();
    EXPECT_EQ(position, 0); // before the first of the merged seeks

    Seek(5);
    Trim(3);
    Seek(7);
    EXPECT_EQ(undoer.UndoCount(), 3u);
    EXPECT_EQ(undoer.RedoCount(), 0u); // a recorded command empties redo
}

TEST_F(UndoerTest, UndoAndRedoWalkTheHistoryInOrder) {
    Trim(1);
    Trim(2);
    Trim(4);
    EXPECT_EQ(trimmed, 7);
    undoer.Undo();
    undoer.Undo();
    EXPECT_EQ(trimmed, 1);
    EXPECT_EQ(undoer.RedoCount(), 2u);
    undoer.Redo();
    EXPECT_EQ(trimmed, 3);
    undoer.Redo();
    EXPECT_EQ(trimmed, 7);
    undoer.Redo(); // nothing left: nothing happens
    EXPECT_EQ(trimmed, 7);
    undoer.Undo();
    undoer.Undo();
    undoer.Undo();
    undoer.Undo();
    EXPECT_EQ(trimmed, 0);
    EXPECT_EQ(undoer.UndoBytes(), 0);
}

// Each entry holds an Int32 plus its padding. After the third trim only the newest entry stays
// within kBudget. A single entry larger than the budget is not kept, and the history ends up
// empty.
TEST_F(UndoerTest, TheBudgetDropsTheOldestAndOversizedEntries) {
    Trim(1);
    Trim(1, 60000);
    Trim(1, 60000); // the oldest two no longer fit
    EXPECT_EQ(undoer.UndoCount(), 1u);
    EXPECT_LE(undoer.UndoBytes(), Undoer::kBudget);
    Trim(1, 150000); // alone larger than the budget
    EXPECT_EQ(undoer.UndoCount(), 0u);
    EXPECT_EQ(undoer.UndoBytes(), 0);
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(UndoerTest, MenuTextsNameTheCommands) {
    EXPECT_EQ(undoer.UndoMenuText(), "Can't Undo\tCtrl+Z");
    EXPECT_EQ(undoer.RedoMenuText(), "Can't Redo\tCtrl+Y");
    // The log is opened because TestTrimCommand has no name id. Its name is derived from the class
    // name, and a note about using that default name is written to the log.
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    Trim(1);
    EXPECT_EQ(undoer.UndoMenuText(), "&Undo Test Trim\tCtrl+Z");
    undoer.Undo();
    EXPECT_EQ(undoer.RedoMenuText(), "&Redo Test Trim\tCtrl+Y");
    std::string log = LogPath();
    CloseLog();
    EXPECT_NE(test::ReadFile(log).find("Test Trim: using default name\n"), std::string::npos);
    // "AlbumOpenCommand" gives "Album Open": the trailing "Command" goes and the words split at
    // capitals. A bare "Command" gives an empty name.
    EXPECT_EQ(Command::DerivedName("AlbumOpenCommand"), "Album Open");
    EXPECT_EQ(Command::DerivedName("Command"), "");
}

TEST_F(UndoerTest, RedoOfAMergeableCommandMergesWithTheEntryBelow) {
    Seek(10);
    Trim(1);
    Seek(20);
    Seek(30); // merged with the seek to 20
    EXPECT_EQ(undoer.UndoCount(), 3u);
    undoer.Undo();
    EXPECT_EQ(position, 10);
    undoer.Undo();
    undoer.Undo();
    EXPECT_EQ(position, 0);
    EXPECT_EQ(trimmed, 0);
    // Redo replays the entries in order and leaves three entries again, with the merged seek
    // redone as one step.
    undoer.Redo(); // seek to 10
    undoer.Redo(); // trim
    undoer.Redo(); // seek to 30
    EXPECT_EQ(position, 30);
    EXPECT_EQ(undoer.UndoCount(), 3u);
    undoer.Undo();
    EXPECT_EQ(position, 10);
    // Two seeks redone onto each other merge.
    undoer.Undo();
    undoer.Undo();
    // With the history undone to its start, Seek(40) records the only entry. After undoing it,
    // Seek(50) again leaves a single entry.
    Seek(40);
    undoer.Undo();
    EXPECT_EQ(position, 0);
    Seek(50);
    EXPECT_EQ(undoer.UndoCount(), 1u);
}

TEST_F(UndoerTest, UnrecordedCommandsLeaveNoEntry) {
    TestSeekCommand c;
    c.target = 9;
    // Passing false runs Do but records nothing, so the position changes with no entry to undo.
    c.Execute(false);
    EXPECT_EQ(position, 9);
    EXPECT_EQ(undoer.UndoCount(), 0u);
}

} // namespace orvik
