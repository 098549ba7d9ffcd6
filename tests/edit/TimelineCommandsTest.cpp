// The timeline's view commands: zooming and scrolling as undoable steps, and
// the editing language's zoom line.
#include "edit/TimelineCommands.h"
#include "base/ResourceLibraries.h"
#include "edit/EditScript.h"
#include "edit/EditScriptRunner.h"
#include "edit/EditTestSupport.h"
#include "edit/Undoer.h"
#include "model/Movie.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvik {

namespace {

// The product's texts, for the steps' names on the Undo button.
class Texts {
public:
    Texts() {
        EXPECT_TRUE(resources_.Load("US", 0, 1024, 768));
        ResourceLibraries::SetCurrent(&resources_);
    }
    ~Texts() { ResourceLibraries::SetCurrent(nullptr); }

private:
    ResourceLibraries resources_;
};

// Undo after a redo lands on the view the zoom left, even when the view
// changed in between (a ruler drag applies its span live before its own
// command runs).
TEST(TimelineCommandsTest, UndoAfterRedoGoesBackToTheViewTheZoomLeft) {
    Texts texts;
    Undoer undoer;
    test::FakeTimeline timeline;
    EditorHooks::Install(&timeline);
    timeline.SetView(0, 600);
    ChangeTimeScaleCommand(0, 100, 0, 600).Execute();
    EXPECT_EQ(timeline.span, 100);
    EXPECT_EQ(undoer.UndoMenuText(), "&Undo Zoom Timeline\tCtrl+Z");
    undoer.Undo();
    EXPECT_EQ(timeline.span, 600);
    undoer.Redo();
    EXPECT_EQ(timeline.span, 100);
    timeline.SetView(40, 250);
    undoer.Undo();
    EXPECT_EQ(timeline.start, 0);
    EXPECT_EQ(timeline.span, 600);
    undoer.Redo();
    EXPECT_EQ(timeline.start, 0);
    EXPECT_EQ(timeline.span, 100);
    EditorHooks::Install(static_cast<TimelineHooks*>(nullptr));
}

TEST(TimelineCommandsTest, ScrollingIsUndone) {
    Texts texts;
    Undoer undoer;
    test::FakeTimeline timeline;
    EditorHooks::Install(&timeline);
    timeline.SetView(30, 600);
    ScrollTimelineCommand(90).Execute();
    EXPECT_EQ(timeline.start, 90);
    EXPECT_EQ(undoer.UndoMenuText(), "&Undo Scroll Timeline\tCtrl+Z");
    EXPECT_EQ(timeline.span, 600);
    undoer.Undo();
    EXPECT_EQ(timeline.start, 30);
    EditorHooks::Install(static_cast<TimelineHooks*>(nullptr));
}

// "Whole movie" on an empty movie asks for a span of 0: the movie keeps the
// smallest span, and the step is undone like any other.
TEST(TimelineCommandsTest, WholeMovieOfAnEmptyMovieKeepsTheSmallestSpan) {
    Undoer undoer;
    RefPtr<Movie> movie = new Movie;
    movie->MakeCurrent();
    EditScriptRunner runner(*movie, undoer, std::string());
    EditScript script;
    std::string error;
    ASSERT_TRUE(ParseEditScript("zoom whole\n", script, error)) << error;
    ASSERT_TRUE(runner.Run(script, error)) << error;
    EXPECT_EQ(movie->GetViewStart(), 0);
    EXPECT_EQ(movie->GetViewSpan(), Movie::kMinViewSpan);
    undoer.Undo();
    EXPECT_EQ(movie->GetViewSpan(), Movie::kNewViewSpan);
    // The same view again is refused.
    ASSERT_TRUE(ParseEditScript("zoom 3600\n", script, error)) << error;
    EXPECT_FALSE(runner.Run(script, error));
    EXPECT_NE(error.find("already"), std::string::npos) << error;
}

TEST(TimelineCommandsTest, TheZoomLineIsRead) {
    struct Case {
        const char* text;
        bool ok;
        Time amount;
    };
    for (const Case& c :
         {Case{"zoom whole", true, 0}, Case{"zoom 300", true, 300}, Case{"zoom 10.00", true, 300},
          Case{"zoom 0", false, 0}, Case{"zoom", false, 0}, Case{"zoom whole 3", false, 0}}) {
        EditScript script;
        std::string error;
        EXPECT_EQ(ParseEditScript(std::string(c.text) + "\n", script, error), c.ok) << c.text;
        if (c.ok) {
            ASSERT_EQ(script.steps.size(), 1u);
            EXPECT_EQ(script.steps[0].verb, EditStep::Verb::Zoom);
            EXPECT_EQ(script.steps[0].amount, c.amount) << c.text;
        }
    }
}

} // namespace

} // namespace orvik
