/*
 * Drives the desktop program's Qt widgets in tests the way a person would: widgets are found by
 * object name across the top-level windows, then clicked, dragged, chosen from menus or read.
 * Modal boxes are answered by polling timers. Screenshots are checked for real content. When
 * ORVIK_TEST_PACE_MS is set, the cursor glides visibly and steps wait, so a watcher can follow.
 * DesktopFixture::SetUp builds the demo project, stores settings, creates the Qt toolkit, makes
 * RunQtEvents the pump for WaitFor and starts a watchdog for stray message boxes. TearDown checks
 * that every dialog answer set up with AnswerNextDialog ran. Start must run before any use of
 * `window` or ResizeTo.
 */
#include "DesktopDriver.h"

#include "base/SettingsBase.h"
#include "base/WorkerLatch.h"
#include "model/Movie.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopWindow.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace orvik::test {

// Where the screenshots go when asked for (scripts/screenshots); the tests
// then run on the display the environment names.
const char* ScreenshotFolder() {
    // An empty variable counts as unset, so no screenshots are taken.
    const char* dir = getenv("ORVIK_SCREENSHOT_DIR");
    return dir && *dir ? dir : nullptr;
}

int PaceMs() {
    const char* pace = getenv("ORVIK_TEST_PACE_MS");
    // A negative value clamps to 0, and atoi gives 0 for text that is not a number, so pacing
    // stays off in both cases.
    return pace && *pace ? std::max(0, atoi(pace)) : 0;
}

void Pace(double steps) {
    // `steps` is a fraction or multiple of the pace: with a pace of 500 ms, Pace(0.5) waits 250
    // ms. The wait goes through WaitFor so Qt events keep running, and the extra 1000 ms in the
    // timeout only guards against a stalled clock.
    const int ms = static_cast<int>(PaceMs() * steps);
    if (ms <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    WaitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

void PointAt(QWidget* widget, QPoint at) {
    // The real cursor is moved only when pacing, so unpaced runs never touch it.
    if (!PaceMs() || !widget)
        return;
    const QPoint from = QCursor::pos(), to = widget->mapToGlobal(at);
    const int moves = 12;
    // Twelve even steps from the current cursor position to the target, taking 0.4 of the pace in
    // all: with a 500 ms pace each step waits int(500 × 0.4 / 12) = 16 ms.
    for (int i = 1; i <= moves; ++i) {
        QCursor::setPos(from + (to - from) * i / moves);
        Pace(0.4 / moves);
    }
}

// The first match wins, in top-level order, and each top-level is checked before its children.
// findChild searches recursively, so when a name appears twice the first one found is returned.
QWidget* Find(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            return top;
        if (auto* w = top->findChild<QWidget*>(name))
            return w;
    }
    return nullptr;
}

void Click(const char* name) {
    QWidget* w = Find(name);
    // A failed ASSERT here only returns from Click; the calling test still records the failure but
    // goes on.
    ASSERT_NE(w, nullptr) << name;
    PointAt(w, w->rect().center());
    // With no position given, the click lands at the widget's centre.
    QTest::mouseClick(w, Qt::LeftButton);
}

namespace {
// As shown, without the & marks and the shortcut after a tab.
std::string Shown(const QAction* action) {
    // "&Save\tCtrl+S" becomes "Save". With no tab, indexOf gives -1 and left(-1) keeps the whole
    // text.
    QString text = action->text().remove('&');
    return text.left(text.indexOf('\t')).toStdString();
}

// The last visible main window in top-level order is returned, whereas WindowWidget returns the
// first.
QMainWindow* ShownMainWindow() {
    QMainWindow* main = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(top); m && m->isVisible())
            main = m;
    return main;
}
} // namespace

std::vector<std::string> MenuTitles() {
    std::vector<std::string> titles;
    if (QMainWindow* main = ShownMainWindow())
        for (QAction* a : main->menuBar()->actions())
            if (a->menu())
                titles.push_back(Shown(a));
    return titles;
}

// findChildren is recursive, so actions in submenus are searched too. Separators and submenu
// entries are skipped, and several actions can carry the same command in their data.
std::vector<QAction*> MenuItems(uint32_t command) {
    std::vector<QAction*> items;
    if (QMainWindow* main = ShownMainWindow())
        for (QMenu* popup : main->menuBar()->findChildren<QMenu*>())
            for (QAction* a : popup->actions())
                if (!a->isSeparator() && !a->menu() && a->data().toUInt() == command)
                    items.push_back(a);
    return items;
}

testing::AssertionResult ChooseMenu(const std::string& menu, const std::string& item) {
    QMainWindow* main = ShownMainWindow();
    if (!main)
        return testing::AssertionFailure() << "no main window is shown";
    QMenuBar* bar = main->menuBar();
    QAction* title = nullptr;
    // If two titles match, the later one is used.
    for (QAction* a : bar->actions())
        if (a->menu() && Shown(a) == menu)
            title = a;
    if (!title)
        return testing::AssertionFailure() << "no menu " << menu;
    QMenu* popup = title->menu();
    PointAt(bar, bar->actionGeometry(title).center());
    // The menu is opened by a click at the centre of its title in the bar, not through its QMenu
    // directly.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    if (!WaitFor([&] { return popup->isVisible(); }))
        return testing::AssertionFailure() << "the menu " << menu << " did not open";
    Pace(0.5);
    std::string items;
    // The names of the visible items are collected as the loop goes, so a missing item's failure
    // lists what was there.
    for (QAction* a : popup->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        items += " \"" + Shown(a) + "\"";
        if (Shown(a) != item)
            continue;
        // The popup is closed before failing, so a disabled item does not leave the menu open for
        // the next step.
        if (!a->isEnabled()) {
            popup->close();
            return testing::AssertionFailure() << menu << " > " << item << " is not enabled";
        }
        PointAt(popup, popup->actionGeometry(a).center());
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
        return testing::AssertionSuccess();
    }
    popup->close();
    return testing::AssertionFailure() << "the menu " << menu << " has no " << item << ":" << items;
}

// A missing widget, or any type other than a label or a line edit, gives an empty string.
std::string TextOf(const char* name) {
    QWidget* w = Find(name);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text().toStdString();
    return std::string();
}

// Presses in `from` at `a`, moves across to `b` in `to` and lets go there.
void Drag(QWidget* from, QPoint a, QWidget* to, QPoint b) {
    PointAt(from, a);
    QTest::mousePress(from, Qt::LeftButton, {}, a);
    // The end point is mapped into `from`'s coordinates because every move and the release are
    // sent to `from`, the widget that took the press.
    QPoint end = from->mapFromGlobal(to->mapToGlobal(b));
    // Paced, the carried thing is seen on its way.
    const int moves = PaceMs() ? 12 : 2;
    for (int i = 1; i <= moves; ++i) {
        // Unpaced there are two moves, to the midpoint and then to the end.
        QPoint at = a + (end - a) * i / moves;
        if (PaceMs()) {
            QCursor::setPos(from->mapToGlobal(at));
            Pace(0.6 / moves);
        }
        QTest::mouseMove(from, at);
    }
    QTest::mouseRelease(from, Qt::LeftButton, {}, end);
}

namespace {
// The answers set up and not yet run (the fixture's tear-down looks).
std::vector<std::shared_ptr<DialogAnswer>> pendingAnswers;

// WaitFor's pump in the desktop's tests: the Qt events run while waiting.
} // namespace

// Each call runs events for at most 5 ms. Deferred deletions are sent explicitly, so objects given
// to deleteLater, such as a finished answer timer, are deleted while a test waits.
void RunQtEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal box or chooser with `answer` once it shows.
std::shared_ptr<DialogAnswer> AnswerNextDialog(std::function<void(QWidget*)> answer) {
    // The counter is shared by the caller, the timer's lambda and pendingAnswers, so TearDown can
    // report an answer that never ran.
    auto done = std::make_shared<DialogAnswer>();
    pendingAnswers.push_back(done);
    // Owned by the application, so that it goes with it at the latest.
    auto* timer = new QTimer(qApp);
    // Every 20 ms the timer checks for any active modal widget. The first one to show is answered,
    // whichever it is. The timer stops before `answer` runs, so a box that the answer itself opens
    // is not taken by the same timer.
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, done] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            ++done->answered;
            answer(modal);
        }
    });
    timer->start();
    return done;
}

bool WaitAnswered(const std::shared_ptr<DialogAnswer>& answer, int timeoutMs) {
    return WaitFor([&] { return answer->answered > 0; }, timeoutMs);
}

// The counter is parented to the widget, so it goes with it. The filter returns false, so paints
// still reach the widget.
PaintCounter::PaintCounter(QWidget* widget) : QObject(widget), widget_(widget) {
    widget->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Paint)
        ++count_;
    return false;
}

// Counts only paints that come after this call's update request.
bool PaintCounter::Repainted(int timeoutMs) {
    const int before = count_;
    widget_->update();
    return WaitFor([&] { return count_ > before; }, timeoutMs);
}

// Shows that the toolkit's posted tasks run. The flag is shared so a task that runs after the
// timeout still writes to live memory.
bool RunPosted(gui::Toolkit& toolkit, int timeoutMs) {
    auto ran = std::make_shared<bool>(false);
    toolkit.Post([ran] { *ran = true; });
    return WaitFor([&] { return *ran; }, timeoutMs);
}

// Waits up to 60 s for a worker to stop at the named latch. It then requires that the
// user-interface thread still runs a posted task, gets three 10 ms timer ticks and, when a widget
// is given, repaints it, all while the worker stays held.
testing::AssertionResult AnswersWhileHeld(gui::Toolkit& toolkit, const std::string& latch,
                                          QWidget* widget) {
    if (!WaitFor([&] { return WorkerLatch::Held(latch); }, 60000))
        return testing::AssertionFailure()
               << "no worker reached \"" << latch << "\" (" << WorkerLatch::Passes(latch)
               << " passes on this thread)";
    auto posted = std::make_shared<bool>(false);
    int ticks = 0;
    toolkit.Post([posted] { *posted = true; });
    int timer = toolkit.StartTimer(10, [&] { ++ticks; });
    // Deleted before returning, so it never outlives this call.
    PaintCounter* paints = widget ? new PaintCounter(widget) : nullptr;
    const bool answered = WaitFor([&] { return *posted && ticks >= 3; }, 30000);
    const bool repainted = !paints || paints->Repainted(30000);
    toolkit.StopTimer(timer);
    delete paints;
    if (!answered)
        return testing::AssertionFailure()
               << "the user-interface thread did not answer while " << latch
               << " was held (posted message ran: " << *posted << ", timer ticks: " << ticks << ")";
    if (!repainted)
        return testing::AssertionFailure() << "no repaint while " << latch << " was held";
    if (!WorkerLatch::Held(latch))
        return testing::AssertionFailure() << "the worker left " << latch << " while closed";
    return testing::AssertionSuccess();
}

testing::AssertionResult ShotShows(const std::string& path, QWidget* top, QWidget* part, int w,
                                   int h) {
    QImage shot(QString::fromStdString(path));
    if (shot.isNull())
        return testing::AssertionFailure() << path << " does not read";
    if (shot.width() != w || shot.height() != h)
        return testing::AssertionFailure() << path << " is " << shot.width() << "x" << shot.height()
                                           << ", not " << w << "x" << h;
    // Fewer than 8 distinct colours in the whole shot is taken as a blank or unpainted window.
    std::map<QRgb, int> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++colours[shot.pixel(x, y)];
    if (colours.size() < 8)
        return testing::AssertionFailure() << path << " has " << colours.size() << " colours";
    // The most frequent colour is taken as the background. On a tie, the lowest QRgb in map order
    // wins, because the test is a strict `>`.
    QRgb background = 0;
    int most = 0;
    for (auto [colour, n] : colours)
        if (n > most) {
            most = n;
            background = colour;
        }
    if (!part || !part->isVisible())
        return testing::AssertionFailure() << "the part to look at is not shown";
    if (part != top && !top->isAncestorOf(part))
        return testing::AssertionFailure() << part->objectName().toStdString() << " is not inside "
                                           << top->objectName().toStdString();
    // The part's rectangle is placed in `top`'s coordinates, which the check treats as the shot's,
    // then clipped to the image.
    QRect area(part == top ? QPoint(0, 0) : part->mapTo(top, QPoint(0, 0)), part->size());
    area = area.intersected(shot.rect());
    if (area.width() < 4 || area.height() < 4)
        return testing::AssertionFailure()
               << part->objectName().toStdString() << " is not in the picture";
    int differ = 0;
    std::set<QRgb> inside;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb p = shot.pixel(x, y);
            inside.insert(p);
            differ += p != background;
        }
    const int pixels = area.width() * area.height();
    // The part must hold at least two colours, and at least 1% of its pixels must differ from the
    // background: a 200×150 part needs 300.
    if (inside.size() < 2 || differ * 100 < pixels)
        return testing::AssertionFailure()
               << part->objectName().toStdString() << " in " << path << ": " << inside.size()
               << " colours, " << differ << " of " << pixels << " pixels not the background";
    return testing::AssertionSuccess();
}

void PressButton(QWidget* box, QMessageBox::StandardButton which) {
    auto* message = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(message, nullptr);
    message->button(which)->click();
}

// The file chooser takes `path`.
std::shared_ptr<DialogAnswer> ChooseFile(const std::string& path) {
    return AnswerNextDialog([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The whole path typed into the name field: the chooser takes it as
        // it is, whatever folder it is still loading in the background
        // (choosing it in the list raced with that loading).
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path));
        // The accept is invoked directly and synchronously, so the chooser closes within this
        // answer.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// Runs the program's dump command. A failed status is recorded as a non-fatal expectation, and its
// output is still returned.
std::string Dump(const std::string& project, bool json) {
    std::vector<std::string> args{"dump"};
    if (json)
        args.push_back("--json");
    args.push_back(project);
    test::ProgramResult r = test::RunOrvik(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The dump without the line that names the file.
std::string DumpWithoutPath(const std::string& project) {
    std::istringstream in(Dump(project, false));
    std::string line, out;
    // rfind with position 0 is a prefix test: only lines starting with "Path:" are dropped.
    while (std::getline(in, line))
        if (line.rfind("Path:", 0) != 0)
            out += line + "\n";
    return out;
}

void DesktopFixture::SetUp() {
    // Offscreen unless screenshots or pacing ask for a real display to watch or capture.
    if (!ScreenshotFolder() && !PaceMs())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    demo.folder = test::InHome("demo");
    test::ProgramResult made = test::SmallDemo(demo.folder);
    ASSERT_EQ(made.status, 0) << made.err;
    demo.tape = demo.folder + "/tape1.avi";
    demo.title = demo.folder + "/title.bmp";
    demo.sound = demo.folder + "/whoosh.wav";
    {
        // Stored as `orvik settings` stores them, without a run of the
        // program for each.
        SettingsBase settings;
        // Stored before any Desktop starts, so the program reads them at its start.
        settings.Load();
        // The driver warning stays on, as in a fresh home: a machine without
        // a sound device starts without a question (the watchdog below fails
        // a test on one).
        // The demo's tape is the last one captured: the album shows it.
        ASSERT_TRUE(settings.SetText(SettingsBase::Key::capturedVideoFile, demo.tape));
    }
    toolkit = gui::Toolkit::CreateQt();
    ASSERT_NE(toolkit, nullptr);
    // WaitFor polls while running Qt events, so the widgets stay live during waits.
    SetWaitPump(&RunQtEvents);
    // A message nobody expected would wait for a person for ever: it
    // fails the test with its text and is closed.
    auto* watchdog = new QTimer(qApp);
    watchdog->setInterval(500);
    QObject::connect(watchdog, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            modalSince = 0;
            return;
        }
        // A message box must stay for 40 ticks of 500 ms, about 20 s, before it fails the test.
        // Other modal kinds, such as file choosers, reset the count.
        if (++modalSince < 40)
            return;
        ADD_FAILURE() << "an unexpected message: " << box->text().toStdString();
        box->reject();
        modalSince = 0;
    });
    watchdog->start();
}

void DesktopFixture::TearDown() {
    // Any answer whose counter is still 0 fails the test.
    for (const auto& answer : pendingAnswers)
        EXPECT_GT(answer->answered, 0) << "an answer to a dialog was set up and never ran";
    pendingAnswers.clear();
    // The desktop is destroyed before the toolkit it was built with.
    desktop.reset();
    toolkit.reset();
    SetWaitPump(nullptr);
}

std::string DesktopFixture::EmptyProject(const std::string& name) {
    // The path is returned even if saving fails; that failure is only a non-fatal expectation.
    RefPtr<Movie> movie = new Movie;
    std::string path = test::InHome(name);
    EXPECT_TRUE(movie->SaveToFile(path)) << movie->LastError();
    return path;
}

bool DesktopFixture::Start(const std::string& project, int width, int height) {
    // Replaces any earlier desktop. `window` is set only when the start succeeds.
    desktop = std::make_unique<Desktop>(*toolkit);
    if (!desktop->Start(project))
        return false;
    window = desktop->Window();
    return ResizeTo(width, height);
}

bool DesktopFixture::ResizeTo(int width, int height) {
    QWidget* top = WindowWidget();
    if (!top)
        return false;
    // At its size once it has been painted at that size.
    PaintCounter paints(top);
    // Done only when the window has its new size and has been painted at least once since the
    // resize.
    window->GetFrame().Resize(width, height);
    top->update();
    return WaitFor([&] { return top->size() == QSize(width, height) && paints.Count() > 0; });
}

// Returns the first visible main window, unlike ShownMainWindow, which takes the last.
QWidget* DesktopFixture::WindowWidget() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) && top->isVisible())
            return top;
    return nullptr;
}

} // namespace orvik::test
