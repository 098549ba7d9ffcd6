// The desktop in its Qt windows, driven as a person would with the mouse and
// keys (QTest) on the offscreen platform: the demo's tape in the album,
// scenes dragged onto the storyboard, a dissolve, a title, a sound effect,
// a trim on the timeline, undo and redo by name, playing, and closing with
// the save prompt. What the desktop saved must be what `orvik edit` makes of
// the same steps.
#include "ui/Desktop.h"
#include "DesktopDriver.h"
#include "app/OrvikApp.h"
#include "edit/TapeAlbum.h"
#include "edit/Undoer.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Toolkit.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/LibraryPanes.h"
#include "ui/MoviePanes.h"
#include "ui/PlayerPane.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvik {

namespace {

using Json = nlohmann::json;
using namespace test;

class DesktopTest : public DesktopFixture {};

// The left edge of a cell boundary and the middle of a cell of a view.
QPoint BoundaryPoint(int boundary) {
    return {StoryboardPane::kMargin + boundary * StoryboardPane::kCellWidth,
            StoryboardPane::kMargin + StoryboardPane::kCellHeight / 2};
}

// The pixel of time t as the timeline's rule gives it, worked out here.
int TimeToX(double t, double start, double span, int width) {
    return static_cast<int>(std::lround((t - start) * width / span));
}

// Whether the timeline image shows every clip edge of the video track and
// the scrubber at the pixels of `dump`'s times, shifted by `shift` pixels.
bool EdgesAt(const QImage& image, const Json& dump, Time scrubber, int shift) {
    const double start = dump["viewStart"], span = dump["viewSpan"];
    const int width = image.width();
    const int y = TimelinePane::kRulerHeight + TimelinePane::kRowHeight / 2;
    bool any = false;
    for (const Json& clip : dump["clips"]) {
        if (clip["track"] != 0 || clip["asset"].is_null())
            continue;
        const Json& asset = dump["assets"][clip["asset"].get<int>()];
        if (asset["kind"] == 1)
            continue;
        int x = TimeToX(clip["start"].get<double>(), start, span, width) + shift;
        if (x < 0 || x >= width || QColor(image.pixel(x, y)) != QColor(0, 0, 0))
            return false;
        any = true;
    }
    int x = TimeToX(scrubber, start, span, width) + shift;
    const int below = TimelinePane::kRulerHeight + 4 * TimelinePane::kRowHeight + 10;
    return any && x >= 0 && x < width && QColor(image.pixel(x, below)) == QColor(230, 0, 0);
}

TEST_F(DesktopTest, AnEditByMouseAndKeysSavesWhatTheEditLanguageMakes) {
    const std::string project = EmptyProject("desk.orv");
    const std::string scripted = EmptyProject("script.orv");
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    std::ostringstream script;

    // The demo's tape is in the album from the start, as the last captured
    // one (the editing language's album opens it the same way).
    ASSERT_NE(editor.Album().GetTape(), nullptr);
    ClipList* scenes = editor.Album().GetSceneList();
    ASSERT_GE(scenes->GetCount(), 3);

    // Three scenes, each dragged after the last on the storyboard.
    QWidget* album = Find("album");
    QWidget* storyboard = Find("storyboard");
    ASSERT_TRUE(album && storyboard);
    Time end = 0;
    std::vector<Time> sceneStart;
    for (int i = 0; i < 3; ++i) {
        gui::Rect cell{LibraryPane::kMargin + i * (LibraryPane::kCellWidth + LibraryPane::kMargin),
                       LibraryPane::kMargin, LibraryPane::kCellWidth, LibraryPane::kCellHeight};
        Drag(album, {cell.x + cell.w / 2, cell.y + cell.h / 2}, storyboard, BoundaryPoint(i));
        script << "album insert " << i + 1 << " at " << end << "\n";
        sceneStart.push_back(end);
        end += scenes->GetNth(i)->GetDuration();
        ASSERT_EQ(editor.TrackClips(0, false).size(), size_t(i + 1)) << editor.LastError();
    }

    // A dissolve between the first two.
    Click("transitionsPage");
    int dissolve = -1, number = 0;
    std::vector<RefPtr<Transition>> effects = Transition::AlbumEffects();
    for (size_t i = 0; i < effects.size() && dissolve < 0; ++i)
        if (effects[i]->GetEffect() == Transition::effectDissolve) {
            dissolve = static_cast<int>(i);
            number = effects[i]->GetEffectNumber();
        }
    ASSERT_GE(dissolve, 0);
    QWidget* transitions = Find("transitions");
    auto* transitionsPane = dynamic_cast<TransitionsPane*>(window->Transitions());
    ASSERT_NE(transitionsPane, nullptr);
    gui::Rect cell = transitionsPane->CellRect(dissolve);
    Drag(transitions, {cell.x + 20, cell.y + 20}, storyboard, BoundaryPoint(1));
    script << "insert transition 1 " << number << " " << DesktopEditor::kTransitionDuration
           << " at " << sceneStart[1] << "\n";
    ASSERT_EQ(editor.TrackClips(0, true).size(), 4u) << editor.LastError();

    // A title over the first scene.
    Click("graphicsPage");
    Drag(Find("graphics"), {40, 30}, storyboard,
         {StoryboardPane::kMargin + 40, StoryboardPane::kMargin + 40});
    script << "insert graphic " << demo.title << " " << DesktopEditor::kGraphicDuration
           << " at 0 track 1\n";
    ASSERT_EQ(editor.TrackClips(1, false).size(), 1u) << editor.LastError();

    // The timeline, zoomed to the whole movie.
    Click("timelineView");
    Click("wholeMovie");
    script << "zoom whole\n";
    QWidget* timeline = Find("timeline");
    ASSERT_NE(timeline, nullptr);
    const int width = timeline->width();
    Movie& movie = editor.GetMovie();
    ASSERT_EQ(movie.GetViewSpan(), static_cast<double>(editor.List().GetEnd()));

    // A sound effect dropped on its row.
    Click("soundsPage");
    const int soundX = width / 3;
    const int soundRowY = TimelinePane::kRulerHeight + 3 * TimelinePane::kRowHeight + 15;
    Drag(Find("sounds"), {40, 30}, timeline, {soundX, soundRowY});
    Time soundAt =
        static_cast<Time>(std::trunc(movie.GetViewStart() + movie.GetViewSpan() * soundX / width));
    script << "insert sound " << demo.sound << " at " << soundAt << " track 3\n";
    ASSERT_EQ(editor.TrackClips(3, false).size(), 1u) << editor.LastError();

    // The third scene: a click selects it, a drag of its end trims 10
    // frames off.
    Clip* third = editor.TrackClips(0, false)[2];
    const int32_t thirdPosition = editor.PositionOf(third);
    const double span = movie.GetViewSpan(), start = movie.GetViewStart();
    const int videoY = TimelinePane::kRulerHeight + TimelinePane::kRowHeight / 2;
    const int thirdStart = TimeToX(third->GetStart(), start, span, width);
    const int thirdEnd = TimeToX(third->GetEnd(), start, span, width);
    const Time thirdDuration = third->GetDuration();
    QTest::mouseClick(timeline, Qt::LeftButton, {}, {(thirdStart + thirdEnd) / 2, videoY});
    script << "select " << thirdPosition + 1 << "\n";
    ASSERT_TRUE(third->IsSelected());
    const int pixels = static_cast<int>(std::lround(10.0 * width / span));
    ASSERT_GE(pixels, 10) << "a frame must be a pixel or more wide";
    QTest::mousePress(timeline, Qt::LeftButton, {}, {thirdEnd, videoY});
    QTest::mouseMove(timeline, {thirdEnd - pixels / 2, videoY});
    QTest::mouseMove(timeline, {thirdEnd - pixels, videoY});
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, {thirdEnd - pixels, videoY});
    script << "trim end -10\n";
    ASSERT_EQ(third->GetDuration(), thirdDuration - 10) << editor.LastError();

    // Undo and redo, by name.
    auto* undo = qobject_cast<QPushButton*>(Find("undo"));
    auto* redo = qobject_cast<QPushButton*>(Find("redo"));
    ASSERT_TRUE(undo && redo);
    // The button's text without its mnemonic mark.
    auto shown = [](QPushButton* b) { return b->text().remove('&').toStdString(); };
    const std::string undoText = shown(undo);
    EXPECT_EQ(undoText.rfind("Undo ", 0), 0u) << undoText;
    EXPECT_NE(undoText.find("Trim"), std::string::npos) << undoText;
    QTest::mouseClick(undo, Qt::LeftButton);
    script << "undo\n";
    EXPECT_EQ(third->GetDuration(), thirdDuration);
    const std::string redoText = shown(redo);
    EXPECT_EQ(redoText, "Redo " + undoText.substr(5));
    QTest::mouseClick(redo, Qt::LeftButton);
    script << "redo\n";
    EXPECT_EQ(third->GetDuration(), thirdDuration - 10);

    // Playing: the video window shows the movie's pictures.
    PlayerPane& player = window->Player();
    Click("play");
    EXPECT_TRUE(test::WaitFor([&] { return player.FramesShown() >= 5; }, 20000));
    Click("stop");
    EXPECT_TRUE(test::WaitFor([&] { return !player.IsPlaying(); }, 5000));
    int frameWidth = 0, frameHeight = 0;
    double brightness = 0;
    ASSERT_TRUE(player.LastFrame(frameWidth, frameHeight, brightness));
    EXPECT_GT(frameWidth, 0);
    EXPECT_GT(brightness, 8) << "the demo's scenes are not black";
    QImage video = Find("video")->grab().toImage();
    QColor middle = video.pixelColor(video.width() / 2, video.height() / 2);
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 24);

    // Closing asks about the changes: Cancel keeps the window, Yes saves.
    auto cancel = AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::Cancel); });
    window->GetFrame().Close();
    ASSERT_TRUE(test::WaitAnswered(cancel));
    ASSERT_TRUE(test::RunPosted(*toolkit));
    EXPECT_TRUE(Find("timeline") && Find("timeline")->isVisible());
    AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::Yes); });
    window->GetFrame().Close();
    script << "save\n";
    EXPECT_FALSE(movie.IsModified());
    desktop->Finish();

    // The same steps through the editing language.
    std::string scriptPath = test::InHome("steps.txt");
    std::ofstream(scriptPath) << script.str();
    test::ProgramResult edited = test::RunOrvik({"edit", scripted, scriptPath});
    ASSERT_EQ(edited.status, 0) << edited.err << "\n" << script.str();
    EXPECT_EQ(DumpWithoutPath(project), DumpWithoutPath(scripted)) << script.str();
}

// The timeline draws each clip's first frame and the scrubber at TimeToX of
// the times the project holds; the same check three pixels off fails.
TEST_F(DesktopTest, TheTimelineDrawsClipsAndTheScrubberAtTheirTimes) {
    const std::string project = demo.folder + "/demo.orv";
    ASSERT_TRUE(Start(project));
    Click("timelineView");
    Click("wholeMovie");
    DesktopEditor& editor = window->Editor();
    ASSERT_TRUE(editor.Save(""));
    Json dump = Json::parse(Dump(project, true));
    ASSERT_EQ(dump["viewSpan"].get<double>(), dump["duration"].get<double>());

    // A click on the second scene puts the scrubber on its start.
    QWidget* timeline = Find("timeline");
    Clip* second = editor.TrackClips(0, false)[1];
    const double start = dump["viewStart"], span = dump["viewSpan"];
    const int width = timeline->width();
    int x = (TimeToX(second->GetStart(), start, span, width) +
             TimeToX(second->GetEnd(), start, span, width)) /
            2;
    QTest::mouseClick(timeline, Qt::LeftButton, {},
                      {x, TimelinePane::kRulerHeight + TimelinePane::kRowHeight / 2});
    ASSERT_TRUE(
        test::WaitFor([&] { return window->Player().Position() == second->GetStart(); }, 5000));
    // One frame on, so that the scrubber does not cover the scene's edge.
    Click("stepForward");
    const Time scrubber = second->GetStart() + 1;
    ASSERT_TRUE(test::WaitFor([&] { return window->Player().Position() == scrubber; }, 5000));
    // The timeline drawn with the scrubber there.
    ASSERT_TRUE(test::RunPosted(*toolkit));
    ASSERT_TRUE(test::PaintCounter(timeline).Repainted());
    QImage image = timeline->grab().toImage();
    image.save(QString::fromStdString(test::InHome("timeline.png")));
    EXPECT_TRUE(EdgesAt(image, dump, scrubber, 0));
    EXPECT_FALSE(EdgesAt(image, dump, scrubber, 3));
    EXPECT_FALSE(EdgesAt(image, dump, scrubber, -3));
}

// A key no view takes goes to the main window once and does not come back.
TEST_F(DesktopTest, AKeyNoViewTakesReachesTheWindowOnce) {
    ASSERT_TRUE(Start(EmptyProject("keys.orv")));
    int seen = 0;
    auto previous = window->GetFrame().onKey;
    window->GetFrame().onKey = [&](int key, uint32_t modifiers) {
        ++seen;
        return previous(key, modifiers);
    };
    QWidget* storyboard = Find("storyboard");
    QTest::keyClick(storyboard, Qt::Key_Q);
    EXPECT_EQ(seen, 1);
    QTest::keyClick(storyboard, Qt::Key_Space); // play and stop: the window's
    EXPECT_EQ(seen, 2);
    window->GetFrame().onKey = previous;
}

// Ending the desktop (a stop signal) while it asks whether to save a changed
// movie closes the question unanswered: the project file stays as it was,
// and the end asks nothing more.
TEST_F(DesktopTest, EndingWhileItAsksToSaveLeavesTheProjectAsItWas) {
    const std::string project = EmptyProject("changed.orv");
    const std::string before = test::ReadFile(project);
    ASSERT_TRUE(Start(project));
    desktop->App()->GetDocument()->SetModifiedFlag(true);
    auto ended = AnswerNextDialog([this](QWidget*) { toolkit->End(130); });
    window->GetFrame().Close();
    ASSERT_TRUE(test::WaitAnswered(ended));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(toolkit->Run(), 130);
    desktop->Finish();
    EXPECT_EQ(test::ReadFile(project), before);
}

// Closing the main window closes every tool window, and the event loop
// (the run) ends: no window stays to keep it going.
TEST_F(DesktopTest, ClosingTheMainWindowClosesTheToolWindowsAndEndsTheRun) {
    ASSERT_TRUE(Start(EmptyProject("tools.orv")));
    Click("audioTool");
    Click("trimmerTool");
    Click("volumeToolButton");
    auto shown = [] {
        std::vector<std::string> names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                names.push_back(w->objectName().toStdString());
        return names;
    };
    ASSERT_GE(shown().size(), 4u) << "the window and three tools";
    // The close box, pressed while the loop runs; a deadline ends a loop
    // that would not end on its own.
    toolkit->Post([this] { window->GetFrame().Close(); });
    bool deadlinePassed = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        deadlinePassed = true;
        toolkit->Quit();
    });
    deadline.start(30000);
    toolkit->Run();
    EXPECT_FALSE(deadlinePassed) << "the run went on after its window closed";
    const std::vector<std::string> left = shown();
    EXPECT_TRUE(left.empty()) << left.front();
    desktop->Finish();
}

// Open Tape asks for a captured video and shows its scenes in the album.
TEST_F(DesktopTest, TheTapeChooserShowsATapeInTheAlbum) {
#if defined(__SANITIZE_THREAD__)
    // Qt's file dialog reads folders on a thread of its own, synchronised
    // inside Qt's library, which ThreadSanitizer does not see.
    GTEST_SKIP() << "the file dialog's own thread is not instrumented";
#endif
    ASSERT_EQ(test::RunOrvik({"settings", "Preferences/Captured video file", ""}).status, 0);
    ASSERT_TRUE(Start(EmptyProject("tape.orv")));
    DesktopEditor& editor = window->Editor();
    ASSERT_EQ(editor.Album().GetTape(), nullptr);
    ChooseFile(demo.tape);
    Click("openTape");
    ASSERT_TRUE(test::WaitFor([&] { return editor.Album().GetTape() != nullptr; }, 10000));
    EXPECT_EQ(editor.Album().GetSceneList()->GetCount(), 4);
    auto* undo = qobject_cast<QPushButton*>(Find("undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
}

// Clips copied here reach the system's clipboard under the clip list's
// format, and clips that arrive there from another program paste here.
TEST_F(DesktopTest, CopiedClipsTravelThroughTheSystemClipboard) {
    const std::string project = demo.folder + "/demo.orv";
    ASSERT_TRUE(Start(project));
    QWidget* storyboard = Find("storyboard");
    QTest::mouseClick(storyboard, Qt::LeftButton, {},
                      {StoryboardPane::kMargin + 30, StoryboardPane::kMargin + 30});
    ASSERT_NE(window->Editor().List().GetFirstSelected(false), nullptr);
    QTest::keyClick(storyboard, Qt::Key_C, Qt::ControlModifier);
    const uint32_t format = ClipList::MovieClipListFormat();
    std::vector<uint8_t> copied;
    ASSERT_TRUE(Clipboard::Get().GetData(format, copied));
    const QString mimeName =
        QString::fromStdString("application/x-orvik-" + Clipboard::FormatName(format));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            return mime && mime->hasFormat(mimeName);
        },
        5000));
    QByteArray offered = QGuiApplication::clipboard()->mimeData()->data(mimeName);
    EXPECT_EQ(std::vector<uint8_t>(offered.begin(), offered.end()), copied);

    // Another program's copy (the same bytes, offered anew) replaces ours.
    Clipboard::Get().Empty();
    auto* mime = new QMimeData;
    mime->setData(mimeName, offered);
    QGuiApplication::clipboard()->setMimeData(mime);
    if (QGuiApplication::clipboard()->ownsClipboard())
        GTEST_SKIP() << "this platform's clipboard belongs to this process alone";
    bool ours = true;
    std::vector<uint8_t> arrived;
    ASSERT_TRUE(
        test::WaitFor([&] { return Clipboard::Get().GetData(format, arrived, &ours); }, 5000));
    EXPECT_EQ(arrived, copied);
    EXPECT_FALSE(ours);
}

// Edit mode with each of the movie's views at the two layouts, as PNG files
// (in the screenshot folder when one is given).
TEST_F(DesktopTest, ScreenshotsOfEachViewAtBothLayouts) {
    const std::string project = demo.folder + "/demo.orv";
    std::string folder = ScreenshotFolder() ? ScreenshotFolder() : test::InHome("shots");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(Start(project));
    ASSERT_NE(window->Editor().Album().GetTape(), nullptr);
    struct Size {
        int w, h;
    };
    for (Size size : {Size{1024, 768}, Size{800, 600}}) {
        ASSERT_TRUE(ResizeTo(size.w, size.h));
        for (const char* view : {"storyboard", "timeline", "textlist"}) {
            Click((std::string(view) == "textlist" ? "textListView" : std::string(view) + "View")
                      .c_str());
            if (std::string(view) == "timeline" &&
                window->Editor().GetMovie().GetViewSpan() != window->Editor().List().GetEnd())
                Click("wholeMovie");
            QWidget* shown = Find(view);
            ASSERT_NE(shown, nullptr) << view;
            ASSERT_TRUE(test::WaitFor([&] { return shown->isVisible(); })) << view;
            // The waveforms drawn once the waveform thread has them.
            EXPECT_TRUE(test::WaitFor([&] { return !window->Timeline().WaveformsBusy(); }, 5000));
            ASSERT_TRUE(test::RunPosted(*toolkit));
            ASSERT_TRUE(test::PaintCounter(WindowWidget()).Repainted());
            std::string path = folder + "/edit-" + view + "-" + std::to_string(size.w) + "x" +
                               std::to_string(size.h) + ".png";
            ASSERT_TRUE(window->GetFrame().SaveScreenshot(path)) << path;
            // The view's clips are drawn in it.
            EXPECT_TRUE(test::ShotShows(path, WindowWidget(), shown, size.w, size.h));
        }
    }
}

} // namespace

} // namespace orvik
