// The Help menu on the offscreen platform: the About box names the
// program's version and the libraries it runs with (FFmpeg's as ffmpeg
// itself reports them), and the help page opens from the menu and by F1,
// naming only menu items the window has.
#include "DesktopDriver.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopWindow.h"
#include "ui/HelpWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace orvik {

namespace {

using namespace test;

class HelpMenuTest : public DesktopFixture {};

// "59.37.100" of ffmpeg's line "libavcodec     59. 37.100 / 59. 37.100".
std::string FfmpegLibraryVersion(const std::string& library) {
    std::istringstream lines(Shell("ffmpeg -hide_banner -version"));
    std::string line;
    std::smatch m;
    const std::regex pattern(library + R"(\s+(\d+)\.\s*(\d+)\.\s*(\d+)\s*/)");
    while (std::getline(lines, line))
        if (std::regex_search(line, m, pattern))
            return m[1].str() + "." + m[2].str() + "." + m[3].str();
    return "(ffmpeg names no " + library + ")";
}

// Every "menu > item" of the main window's menu bar, as shown.
std::set<std::string> MenuPaths(QWidget* top) {
    std::set<std::string> paths;
    auto* main = qobject_cast<QMainWindow*>(top);
    if (!main)
        return paths;
    for (QAction* menu : main->menuBar()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                paths.insert(menu->text().remove('&').toStdString() + " > " +
                             item->text().remove('&').toStdString());
    return paths;
}

TEST_F(HelpMenuTest, AboutNamesTheVersionAndTheLibraries) {
    ASSERT_TRUE(Start(EmptyProject("help.orv")));
    std::string text, caption;
    auto about = AnswerNextDialog([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text().toStdString();
        caption = box->windowTitle().toStdString();
        box->accept();
    });
    ASSERT_TRUE(ChooseMenu("Help", "About Orvik"));
    ASSERT_TRUE(WaitAnswered(about));
    EXPECT_EQ(caption, "About Orvik");
    // The program's version, as `orvik --version` tells it.
    ProgramResult version = RunOrvik({"--version"});
    ASSERT_EQ(version.status, 0);
    const std::string named = version.out.substr(0, version.out.find('\n') + 1);
    EXPECT_EQ(named.rfind("Orvik ", 0), 0u) << version.out;
    EXPECT_EQ(text.rfind(named, 0), 0u) << text;
    for (const char* library : {"libavcodec", "libavformat", "libswscale"})
        EXPECT_NE(text.find(std::string("FFmpeg ") + library + " " + FfmpegLibraryVersion(library) +
                            "\n"),
                  std::string::npos)
            << library << " in\n"
            << text;
    EXPECT_NE(text.find(std::string("\nQt ") + qVersion() + "\n"), std::string::npos) << text;
    // And so does `orvik --version`.
    EXPECT_NE(version.out.find("  FFmpeg libavcodec " + FfmpegLibraryVersion("libavcodec") + "\n"),
              std::string::npos)
        << version.out;
}

TEST_F(HelpMenuTest, TheHelpPageOpensFromTheMenuAndByF1AndNamesRealMenus) {
    ASSERT_TRUE(Start(EmptyProject("help.orv")));
    ASSERT_TRUE(ChooseMenu("Help", "Orvik Help"));
    QWidget* help = Find("helpWindow");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(WaitFor([&] { return help->isVisible(); }));
    auto* text = qobject_cast<QLabel*>(Find("helpText"));
    ASSERT_NE(text, nullptr);
    const std::string page = text->text().toStdString();
    EXPECT_NE(page.find("Orvik: first steps"), std::string::npos) << page.substr(0, 200);
    EXPECT_EQ(page.find("PRODUCT_TOKEN"), std::string::npos);
    // Every "Menu > Item" the page names is a menu item of the window.
    const std::set<std::string> menus = MenuPaths(WindowWidget());
    const std::regex named(R"(<b>([A-Za-z ]+) &gt; ([A-Za-z .]+)</b>)");
    int paths = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), named), end; it != end; ++it, ++paths)
        EXPECT_TRUE(menus.count((*it)[1].str() + " > " + (*it)[2].str())) << it->str();
    EXPECT_GE(paths, 2);

    Click("helpClose");
    ASSERT_TRUE(WaitFor([&] { return !help->isVisible(); }));
    // F1 in the main window opens it again.
    WindowWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WindowWidget()));
    QTest::keyClick(WindowWidget(), Qt::Key_F1);
    EXPECT_TRUE(WaitFor([&] { return help->isVisible(); }));
}

} // namespace

} // namespace orvik
