// The main window opens where it was when it last closed: the rule worked
// out by hand for a table of screens and kept places, and the desktop on
// the offscreen platform keeping a place a person gave it across a close
// and a start (read back with `orvik settings`).
#include "ui/WindowPlacement.h"
#include "DesktopDriver.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvik {

namespace {

using namespace test;
using Placement = gui::Frame::Placement;

TEST(WindowPlacementRule, TheKeptPlaceTheLayoutOrTwoThirdsOfTheScreen) {
    const WindowRect none, kept{40, 30, 940, 680}, offScreen{3000, 2000, 3900, 2650};
    struct Case {
        int force, screenW, screenH;
        bool maximized;
        WindowRect kept;
        Placement placement;
    } cases[] = {
        // Nothing kept: two thirds of the screen, at least 800 x 600.
        {0, 1920, 1080, false, none, {0, 0, 1280, 720, false}},
        {0, 1024, 768, false, none, {0, 0, 800, 600, false}},
        // Maximised on a screen 800 or more wide, with its normal place.
        {0, 1920, 1080, true, none, {0, 0, 1280, 720, true}},
        {0, 1920, 1080, true, kept, {40, 30, 900, 650, true}},
        {0, 640, 480, true, none, {0, 0, 800, 600, false}},
        // The kept place; one off the screen is not used.
        {0, 1920, 1080, false, kept, {40, 30, 900, 650, false}},
        {0, 1920, 1080, false, offScreen, {0, 0, 1280, 720, false}},
        // A forced layout has its size, at the kept place, never maximised.
        {1, 1920, 1080, true, kept, {40, 30, 800, 600, false}},
        {2, 1920, 1080, false, none, {0, 0, 1024, 768, false}},
    };
    for (const Case& c : cases) {
        const Placement p =
            WindowPlacement::AtStart(c.force, c.screenW, c.screenH, c.maximized, c.kept);
        EXPECT_EQ(p, c.placement) << c.force << " " << c.screenW << "x" << c.screenH << " "
                                  << c.maximized << " " << c.kept.left << "," << c.kept.top << " → "
                                  << p.x << "," << p.y << " " << p.w << "x" << p.h << " "
                                  << p.maximized;
    }
}

class WindowPlacementTest : public DesktopFixture {
protected:
    // Starts the desktop as the program does, at the place it opens at.
    bool StartAsIs(const std::string& project) {
        desktop = std::make_unique<Desktop>(*toolkit);
        if (!desktop->Start(project))
            return false;
        window = desktop->Window();
        return WaitFor([&] { return WindowWidget() && WindowWidget()->isVisible(); });
    }
    static std::string Setting(const std::string& key) {
        ProgramResult r = RunOrvik({"settings", "Preferences/" + key});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    bool CloseWindow() {
        if (!ChooseMenu("File", "Close"))
            return false;
        const bool closed = WaitFor([&] { return WindowWidget() == nullptr; });
        desktop.reset();
        return closed;
    }
};

TEST_F(WindowPlacementTest, TheWindowOpensWhereItWasLeft) {
    const std::string project = EmptyProject("placed.orv");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_GE(screen.width(), 800);
    // The first start: maximised, and its normal place is kept at once.
    ASSERT_TRUE(StartAsIs(project));
    Placement first = window->GetFrame().GetPlacement();
    EXPECT_TRUE(first.maximized);
    EXPECT_NE(Setting("Window position"), "None\n");

    // The person makes it smaller (above the window's least width) and moves
    // it; closed, that is kept.
    QWidget* top = WindowWidget();
    top->showNormal();
    top->setGeometry(10, 30, 780, 560);
    ASSERT_TRUE(WaitFor([&] { return top->geometry() == QRect(10, 30, 780, 560); }))
        << "at " << top->x() << "," << top->y() << ", " << top->width() << " x " << top->height();
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(Setting("Window position"), "10 30 780 560\n");
    EXPECT_EQ(Setting("Maximized"), "0\n");

    // The next start opens there.
    ASSERT_TRUE(StartAsIs(project));
    EXPECT_EQ(window->GetFrame().GetPlacement(), (Placement{10, 30, 780, 560, false}));
    EXPECT_EQ(WindowWidget()->geometry(), QRect(10, 30, 780, 560));

    // Maximised again as it closes: the next start is maximised, with the
    // same normal place.
    WindowWidget()->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return WindowWidget()->isMaximized(); }));
    ASSERT_TRUE(CloseWindow());
    EXPECT_EQ(Setting("Maximized"), "1\n");
    EXPECT_EQ(Setting("Window position"), "10 30 780 560\n");
    ASSERT_TRUE(StartAsIs(project));
    EXPECT_EQ(window->GetFrame().GetPlacement(), (Placement{10, 30, 780, 560, true}));
}

} // namespace

} // namespace orvik
