// The tape's command: switching the tape constraints lays the movie out
// again, and undo and redo give back the movie and the setting byte for
// byte.
#include "output/MakeTapeConstraintsCommand.h"

#include "base/Settings.h"
#include "edit/EditTestSupport.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

class TapeCommandsTest : public test::EditTest {
protected:
    void SetUp() override {
        test::EditTest::SetUp();
        settings = std::make_unique<Settings>(test::InHome("settings"));
        settings->SetMakeTapeConstraints(0);
    }
    void TearDown() override {
        settings.reset();
        test::EditTest::TearDown();
    }
    std::unique_ptr<Settings> settings;
};

TEST_F(TapeCommandsTest, MakeTapeConstraintsLaysTheMovieOutAndUndoesExactly) {
    // Two scenes joined by a dissolve: without the constraints the dissolve
    // overlaps the scenes; with them it keeps to the tape's limits.
    test::MovieBuilder m;
    m.Video(100);
    m.Transition(60);
    m.Video(100, 0, 200);
    Take(*m.list);
    const test::Bytes before = MovieBytes();
    const std::string shownBefore = Describe();

    MakeTapeConstraintsCommand on(1);
    ASSERT_TRUE(on.CanExecute());
    on.Execute();
    ASSERT_EQ(undoer.UndoCount(), 1u);
    EXPECT_EQ(settings->GetMakeTapeConstraints(), 1);
    const test::Bytes after = MovieBytes();
    EXPECT_NE(after, before) << Describe();
    EXPECT_GE(editor.window.refreshes, 1);
    EXPECT_GE(editor.album.refreshes, 1);

    undoer.Undo();
    EXPECT_EQ(settings->GetMakeTapeConstraints(), 0);
    EXPECT_EQ(MovieBytes(), before) << shownBefore << "\n" << Describe();
    undoer.Redo();
    EXPECT_EQ(settings->GetMakeTapeConstraints(), 1);
    EXPECT_EQ(MovieBytes(), after) << Describe();
    undoer.Undo();
    EXPECT_EQ(MovieBytes(), before);

    // Its name follows what it switches to.
    EXPECT_EQ(MakeTapeConstraintsCommand(1).GetNameId(), 51069u);
    EXPECT_EQ(MakeTapeConstraintsCommand(0).GetNameId(), 51070u);
}

} // namespace
} // namespace orvik
