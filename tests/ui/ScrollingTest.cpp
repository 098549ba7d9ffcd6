// The movie views scroll as a person scrolls them: a zoomed timeline by its
// scroll bar (a page beside the thumb, the thumb dragged) and by the mouse
// wheel, and on its own a page at a time to follow the play position; the
// storyboard and the text list bring the clip a key selects into view.
#include "DesktopDriver.h"
#include "base/Timecode.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/MoviePanes.h"
#include "ui/PlayerPane.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace orvik {

namespace {

using namespace test;

class ScrollingTest : public DesktopFixture {
protected:
    Movie& TheMovie() { return window->Editor().GetMovie(); }
    double ViewStart() { return TheMovie().GetViewStart(); }
    double ViewSpan() { return TheMovie().GetViewSpan(); }
    // The wheel turned over `w` at `at` (120 is one notch away from the
    // person, up the page).
    static void Turn(QWidget* w, QPoint at, int angle) {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    static std::string Shown(const char* button) {
        auto* b = qobject_cast<QPushButton*>(Find(button));
        return b ? b->text().remove('&').toStdString() : std::string();
    }
    // The timeline shown, zoomed to one second from the start.
    QWidget* ZoomedTimeline() {
        Click("timelineView");
        window->Timeline().Zoom(1);
        EXPECT_EQ(ViewStart(), 0);
        EXPECT_EQ(ViewSpan(), Timecode::GetFramesPerSecond());
        return Find("timeline");
    }
};

TEST_F(ScrollingTest, AZoomedTimelineScrollsByItsBarAndTheWheel) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    const double fps = Timecode::GetFramesPerSecond();
    ASSERT_GT(TheMovie().GetDuration(), 4 * fps) << "a movie of some seconds";
    QWidget* timeline = ZoomedTimeline();
    ASSERT_NE(timeline, nullptr);
    TimelinePane& pane = window->Timeline();
    const std::string zoomed = Shown("undo");
    const int w = timeline->width();
    const int bar = timeline->height() - TimelinePane::kScrollBarHeight / 2;
    // The movie does not fit: the range ends at twice the clips' end.
    const double limit = 2.0 * window->Editor().List().GetEnd();
    TimelineScale::Thumb thumb = pane.Thumb();
    EXPECT_EQ(thumb.x, 0);
    EXPECT_LT(thumb.w, w / 2);

    // A click on the bar beside the thumb turns a page.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(w - 3, bar));
    EXPECT_EQ(ViewStart(), fps);
    EXPECT_GT(pane.Thumb().x, 0);
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(1, bar));
    EXPECT_EQ(ViewStart(), 0);
    // The thumb dragged past the bar's end: the view at the range's end,
    // and back to the start.
    thumb = pane.Thumb();
    const QPoint grab(thumb.x + thumb.w / 2, bar);
    QTest::mousePress(timeline, Qt::LeftButton, {}, grab);
    QTest::mouseMove(timeline, QPoint(w / 2, bar));
    EXPECT_GT(ViewStart(), 0);
    QTest::mouseMove(timeline, QPoint(w + 50, bar));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(w + 50, bar));
    EXPECT_EQ(ViewStart(), limit - ViewSpan());
    thumb = pane.Thumb();
    EXPECT_EQ(thumb.x + thumb.w, w);
    EXPECT_EQ(ViewSpan(), fps) << "scrolling keeps the zoom";
    // The scrolls are one step of the history: one undo goes back to the
    // view from before them.
    EXPECT_EQ(Shown("undo"), "Undo Scroll Timeline");
    Click("undo");
    EXPECT_EQ(ViewStart(), 0);
    EXPECT_EQ(Shown("undo"), zoomed);

    // The wheel: a notch towards the person is a tenth of the view later,
    // two away go back (not before the start).
    const QPoint over(w / 2, TimelinePane::kRulerHeight + 10);
    Turn(timeline, over, -120);
    EXPECT_EQ(ViewStart(), std::round(fps / 10));
    Turn(timeline, over, 240);
    EXPECT_EQ(ViewStart(), 0);
}

// Playing, the zoomed view turns a page when the position leaves it, and
// the turns are no steps of the history.
TEST_F(ScrollingTest, TheTimelineFollowsThePlayPosition) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    const double fps = Timecode::GetFramesPerSecond();
    ASSERT_GT(TheMovie().GetDuration(), 3 * fps);
    ASSERT_NE(ZoomedTimeline(), nullptr);
    const std::string zoomed = Shown("undo");
    PlayerPane& player = window->Player();
    Click("play");
    ASSERT_TRUE(WaitFor(
        [&] {
            const Time at = player.Position();
            return ViewStart() >= fps && at >= ViewStart() && at < ViewStart() + ViewSpan();
        },
        60000))
        << "start " << ViewStart() << ", position " << player.Position();
    Click("stop");
    ASSERT_TRUE(WaitFor([&] { return !player.IsPlaying(); }, 5000));
    EXPECT_EQ(std::fmod(ViewStart(), ViewSpan()), 0) << "whole pages";
    EXPECT_EQ(ViewSpan(), fps);
    EXPECT_EQ(Shown("undo"), zoomed);
}

// 44 scenes: End selects the last and the storyboard and the text list
// show it; Home brings the first back; the wheel scrolls them.
TEST_F(ScrollingTest, TheStoryboardAndTheTextListShowTheSelectedClip) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    DesktopEditor& editor = window->Editor();
    editor.SelectAll();
    editor.Delete();
    for (int i = 0; i < 44; ++i)
        ASSERT_TRUE(editor.Drop("scene 0", editor.VideoEnd(), -1)) << editor.LastError();
    ASSERT_EQ(editor.List().GetCount(), 44);
    struct View {
        const char* button;
        const char* pane;
        int (*first)(DesktopWindow&);
        int (*inView)(DesktopWindow&);
        int (*itemOf)(DesktopWindow&, int clip); // the row the clip is on
    };
    const View views[] = {
        {"storyboardView", "storyboard", [](DesktopWindow& d) { return d.Storyboard().FirstRow(); },
         [](DesktopWindow& d) { return d.Storyboard().RowsInView(); },
         [](DesktopWindow& d, int clip) { return clip / d.Storyboard().CellsPerRow(); }},
        {"textListView", "textlist", [](DesktopWindow& d) { return d.TextList().FirstRow(); },
         [](DesktopWindow& d) { return d.TextList().RowsInView(); },
         [](DesktopWindow&, int clip) { return clip; }},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.button);
        Click(v.button);
        QWidget* pane = Find(v.pane);
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(WaitFor([&] { return pane->isVisible(); }));
        DesktopWindow& d = *window;
        const int lastRow = v.itemOf(d, 43);
        ASSERT_GT(lastRow, v.inView(d)) << "the last clip starts out of view";
        EXPECT_EQ(v.first(d), 0);
        QTest::keyClick(pane, Qt::Key_End);
        ASSERT_TRUE(editor.List().GetNth(43)->IsSelected());
        EXPECT_LE(v.first(d), lastRow);
        EXPECT_GT(v.first(d) + v.inView(d), lastRow) << "the last clip is in view";
        QTest::keyClick(pane, Qt::Key_Home);
        ASSERT_TRUE(editor.List().GetNth(0)->IsSelected());
        EXPECT_EQ(v.first(d), 0);
        // Two notches of the wheel towards the person: two rows on.
        Turn(pane, QPoint(pane->width() / 2, pane->height() / 2), -240);
        EXPECT_EQ(v.first(d), 2);
        Turn(pane, QPoint(pane->width() / 2, pane->height() / 2), 360);
        EXPECT_EQ(v.first(d), 0);
    }
}

} // namespace

} // namespace orvik
