#pragma once

// Driving the desktop's Qt windows as a person would (QTest on the
// offscreen platform, or the display the environment names when
// screenshots are asked for): finding controls by name, clicks, drags,
// answering the next modal box, and a fixture that starts the desktop on a
// project with the demo's tape in the album.
#include "platform/gui/Toolkit.h"
#include "ui/Desktop.h"

#include <QAction>
#include <QImage>
#include <QMessageBox>
#include <QPoint>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class DesktopWindow;

namespace test {

// What test::WaitFor runs between its looks in the desktop's tests: the Qt
// events that came meanwhile.
void RunQtEvents();

// Where the screenshots go when asked for (scripts/screenshots), or null.
const char* ScreenshotFolder();
// The pause between a scenario's steps when it is recorded for people to
// watch (scripts/screen-recording sets ORVIK_TEST_PACE_MS), else 0. The
// scenario runs on the display the environment names then.
int PaceMs();
// With a pace set: the Qt events run for `steps` paces, so that the screen
// shows the step just taken; at once otherwise (no test waits for time).
void Pace(double steps = 1);
// With a pace set: the screen's pointer glides to `at` in `widget`.
void PointAt(QWidget* widget, QPoint at);
// The widget of that object name in any top-level window, or null.
QWidget* Find(const char* name);
void Click(const char* name);
// The text of the label or text field of that name (empty: neither).
std::string TextOf(const char* name);
// Opens `menu` of the main window's menu bar with a click and clicks its
// item `item` (both as shown, without the & marks): fails when the menu or
// a shown, enabled item of that text is not there. A dialog the item opens
// is answered by an AnswerNextDialog set up before.
testing::AssertionResult ChooseMenu(const std::string& menu, const std::string& item);
// The titles of the main window's menu bar, in order, as shown.
std::vector<std::string> MenuTitles();
// The menu items of `command` in the main window's popups, in the bar or
// out of it.
std::vector<QAction*> MenuItems(uint32_t command);
// Presses in `from` at `a`, moves across to `b` in `to` and lets go there.
void Drag(QWidget* from, QPoint a, QWidget* to, QPoint b);
// Answers the next modal box or chooser with `answer` once it shows. The
// fixture fails the test when an answer set up never ran; WaitAnswered
// waits for this one.
struct DialogAnswer {
    int answered = 0;
};
std::shared_ptr<DialogAnswer> AnswerNextDialog(std::function<void(QWidget*)> answer);
bool WaitAnswered(const std::shared_ptr<DialogAnswer>& answer, int timeoutMs = 10000);
void PressButton(QWidget* box, QMessageBox::StandardButton which);
// The file chooser takes `path`.
std::shared_ptr<DialogAnswer> ChooseFile(const std::string& path);
// `orvik dump [--json] PROJECT`, and the plain dump without its path line.
std::string Dump(const std::string& project, bool json);
std::string DumpWithoutPath(const std::string& project);

// Counts the paint events a widget gets (and goes with it).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget);
    int Count() const { return count_; }
    // Asks for a repaint and waits until one more paint came.
    bool Repainted(int timeoutMs = 10000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
    int count_ = 0;
};

// Every message posted to the user-interface thread before this call has
// run (a message posted now runs after them): false when it never ran.
bool RunPosted(gui::Toolkit& toolkit, int timeoutMs = 10000);

// With a worker waiting at the latch `latch` (closed by the caller before
// the work started), the user-interface thread answers: a message posted
// to it runs, a timer of the toolkit ticks, and `widget` is repainted; the
// worker is still held when all that has happened. Fails when the worker
// never reaches the latch (the work ran on this thread, or never began).
testing::AssertionResult AnswersWhileHeld(gui::Toolkit& toolkit, const std::string& latch,
                                          QWidget* widget);

// A screenshot shows something: it is `w` x `h`, not one colour, and the
// part of it where `part` (a widget inside `top`) lies is not the
// window's background (the colour most of the picture has).
testing::AssertionResult ShotShows(const std::string& path, QWidget* top, QWidget* part, int w,
                                   int h);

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
    // Resizes the window and waits until it was painted at that size.
    bool ResizeTo(int width, int height);
    // The desktop's main window (its Qt widget), or null before Start.
    QWidget* WindowWidget();

    DemoFiles demo;
    std::unique_ptr<gui::Toolkit> toolkit;
    std::unique_ptr<Desktop> desktop;
    DesktopWindow* window = nullptr;
    int modalSince = 0;
};

} // namespace test

} // namespace orvik
