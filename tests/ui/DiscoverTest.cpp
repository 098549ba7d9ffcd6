// What a person finds without being told: a start that asks nothing on a
// machine without sound, a tip on every button and tool, names that fit,
// and the player's keys.
#include "DesktopDriver.h"
#include "app/OrvikApp.h"
#include "base/Settings.h"
#include "platform/sys/SystemProbe.h"
#include "support/TestHome.h"
#include "ui/Desktop.h"
#include "ui/DesktopWindow.h"
#include "ui/ToolTips.h"

#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik {

namespace {

using namespace test;

class DiscoverTest : public DesktopFixture {
protected:
    // The buttons of the main window a person can see now.
    std::vector<QPushButton*> ShownButtons() {
        std::vector<QPushButton*> shown;
        QWidget* top = WindowWidget();
        for (QPushButton* b : top->findChildren<QPushButton*>())
            if (b->isVisibleTo(top))
                shown.push_back(b);
        return shown;
    }
};

// A machine without a sound device (the fixture's driver warning is on, as
// in a fresh home) starts without a question; the status line says once
// what is missing.
TEST_F(DiscoverTest, AStartWithoutSoundAsksNothingAndSaysSoInTheStatusLine) {
    ASSERT_TRUE(Start(EmptyProject("nosound.orv")));
    auto* main = qobject_cast<QMainWindow*>(WindowWidget());
    ASSERT_NE(main, nullptr);
    const std::string note = desktop->App()->StartNote();
    EXPECT_EQ(main->statusBar()->currentMessage().toStdString(), note);
    if (!SystemProbe::Read().hasSoundDevice) {
        EXPECT_NE(note.find("No sound device"), std::string::npos) << note;
    }
}

// Every button of the main window in each mode, the tools among them, has a
// tip from the program's texts; with "Tool tips" off none has.
TEST_F(DiscoverTest, EveryButtonHasATipUnlessTipsAreOff) {
    ASSERT_TRUE(Start(EmptyProject("tips.orv")));
    size_t seen = 0;
    for (const char* mode : {"makeMovieMode", "captureMode", "editMode"}) {
        SCOPED_TRACE(mode);
        Click(mode);
        for (QPushButton* b : ShownButtons()) {
            const std::string name = b->objectName().toStdString();
            EXPECT_FALSE(b->toolTip().isEmpty()) << name << " (" << b->text().toStdString() << ")";
            EXPECT_EQ(b->toolTip().toStdString(), ToolTips::For(name)) << name;
            ++seen;
        }
    }
    EXPECT_GT(seen, 30u);
    EXPECT_EQ(Find("play")->toolTip().toStdString(), "Play the movie from here (L or Space)");

    Settings* settings = desktop->App()->GetSettings();
    ASSERT_TRUE(settings->SetNumber(Settings::Key::toolTips, 0));
    ToolTips::Apply(*toolkit, settings);
    for (QPushButton* b : ShownButtons())
        EXPECT_TRUE(b->toolTip().isEmpty()) << b->objectName().toStdString();
}

} // namespace

} // namespace orvik
