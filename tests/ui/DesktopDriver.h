#pragma once

// Driving the desktop's Qt windows as a person would (QTest on the
// offscreen platform, or the display the environment names when
// screenshots are asked for): finding controls by name, clicks, drags,
// answering the next modal box, and a fixture that starts the desktop on a
// project with the demo's tape in the album.
#include "platform/gui/Toolkit.h"
#include "ui/Desktop.h"

#include <QMessageBox>
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace orvik {

class DesktopWindow;

namespace test {

// Where the screenshots go when asked for (scripts/screenshots), or null.
const char* ScreenshotFolder();
// The widget of that object name in any top-level window, or null.
QWidget* Find(const char* name);
void Click(const char* name);
// Presses in `from` at `a`, moves across to `b` in `to` and lets go there.
void Drag(QWidget* from, QPoint a, QWidget* to, QPoint b);
// Answers the next modal box or chooser with `answer` once it shows.
void AnswerNextDialog(std::function<void(QWidget*)> answer);
void PressButton(QWidget* box, QMessageBox::StandardButton which);
// The file chooser takes `path`.
void ChooseFile(const std::string& path);
// `orvik dump [--json] PROJECT`, and the plain dump without its path line.
std::string Dump(const std::string& project, bool json);
std::string DumpWithoutPath(const std::string& project);

struct DemoFiles {
    std::string folder, tape, title, sound;
};

// The demo made in the test's home, its tape the last captured one, the Qt
// toolkit up, and a watchdog that fails the test on a message box nobody
// answers.
class DesktopFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // An empty project file.
    std::string EmptyProject(const std::string& name);
    // Starts the desktop on `project` with the window at that size.
    bool Start(const std::string& project, int width = 1024, int height = 768);

    DemoFiles demo;
    std::unique_ptr<gui::Toolkit> toolkit;
    std::unique_ptr<Desktop> desktop;
    DesktopWindow* window = nullptr;
    int modalSince = 0;
};

} // namespace test

} // namespace orvik
