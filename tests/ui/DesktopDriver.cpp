#include "DesktopDriver.h"

#include "model/Movie.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <sstream>

namespace orvik::test {

// Where the screenshots go when asked for (scripts/screenshots); the tests
// then run on the display the environment names.
const char* ScreenshotFolder() {
    const char* dir = getenv("ORVIK_SCREENSHOT_DIR");
    return dir && *dir ? dir : nullptr;
}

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
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton);
}

// Presses in `from` at `a`, moves across to `b` in `to` and lets go there.
void Drag(QWidget* from, QPoint a, QWidget* to, QPoint b) {
    QTest::mousePress(from, Qt::LeftButton, {}, a);
    QPoint end = from->mapFromGlobal(to->mapToGlobal(b));
    QPoint mid = (a + end) / 2;
    QTest::mouseMove(from, mid);
    QTest::mouseMove(from, end);
    QTest::mouseRelease(from, Qt::LeftButton, {}, end);
}

// Answers the next modal box or chooser with `answer` once it shows.
void AnswerNextDialog(std::function<void(QWidget*)> answer) {
    // Owned by the application, so that it goes with it at the latest.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

void PressButton(QWidget* box, QMessageBox::StandardButton which) {
    auto* message = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(message, nullptr);
    message->button(which)->click();
}

// The file chooser takes `path`.
void ChooseFile(const std::string& path) {
    AnswerNextDialog([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The whole path typed into the name field: the chooser takes it as
        // it is, whatever folder it is still loading in the background
        // (choosing it in the list raced with that loading).
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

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
    while (std::getline(in, line))
        if (line.rfind("Path:", 0) != 0)
            out += line + "\n";
    return out;
}

void DesktopFixture::SetUp() {
    if (!ScreenshotFolder())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No sound device here: the start-up warning would wait for a person.
    ASSERT_EQ(test::RunOrvik({"settings", "Install/Warn DirectX Certified", "0"}).status, 0);
    demo.folder = test::InHome("demo");
    test::ProgramResult made = test::RunOrvik({"demo", demo.folder});
    ASSERT_EQ(made.status, 0) << made.err;
    demo.tape = demo.folder + "/tape1.avi";
    demo.title = demo.folder + "/title.bmp";
    demo.sound = demo.folder + "/whoosh.wav";
    // The demo's tape is the last one captured: the album shows it.
    ASSERT_EQ(test::RunOrvik({"settings", "Preferences/Captured video file", demo.tape}).status, 0);
    toolkit = gui::Toolkit::CreateQt();
    ASSERT_NE(toolkit, nullptr);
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
        if (++modalSince < 40)
            return;
        ADD_FAILURE() << "an unexpected message: " << box->text().toStdString();
        box->reject();
        modalSince = 0;
    });
    watchdog->start();
}

void DesktopFixture::TearDown() {
    desktop.reset();
    toolkit.reset();
}

std::string DesktopFixture::EmptyProject(const std::string& name) {
    RefPtr<Movie> movie = new Movie;
    std::string path = test::InHome(name);
    EXPECT_TRUE(movie->SaveToFile(path)) << movie->LastError();
    return path;
}

bool DesktopFixture::Start(const std::string& project, int width, int height) {
    desktop = std::make_unique<Desktop>(*toolkit);
    if (!desktop->Start(project))
        return false;
    window = desktop->Window();
    window->GetFrame().Resize(width, height);
    QTest::qWait(50);
    return true;
}

} // namespace orvik::test
