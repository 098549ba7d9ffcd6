// A new person's first hour with the desktop, through its menus, buttons
// and drags on the offscreen platform: a fresh home, File New, a tape of
// their own opened in the album, two scenes dragged onto the storyboard, a
// title over the first, Save As into a folder that is not there yet, the
// program closed and started again, the project reopened from File's
// recent list, and the movie made into an MP4 file that ffprobe reads with
// its pictures and its sound, as long as the movie.
#include "DesktopDriver.h"
#include "app/ProjectFiles.h"
#include "base/SettingsBase.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/AlbumTasks.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/LibraryPanes.h"
#include "ui/MoviePanes.h"
#include "ui/PlayerPane.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace orvik {

namespace {

using namespace test;
namespace fs = std::filesystem;

// A tape of the person's own: two scenes of moving pictures (ffmpeg's
// testsrc2, then the same mirrored, in other colours and darker) of `seconds` each
// at 30 pictures a second, motion-JPEG with a 440 Hz tone.
std::string MakeTape(const std::string& name, int seconds) {
    const std::string path = InHome(name);
    fs::create_directories(fs::path(path).parent_path());
    const std::string d = std::to_string(seconds), total = std::to_string(2 * seconds);
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=30:d=" + d +
        " -f lavfi -i testsrc2=s=320x240:r=30:d=" + d +
        " -f lavfi -i sine=f=440:r=22050:d=" + total +
        " -filter_complex "
        "\"[1]hflip,hue=h=180,eq=brightness=-0.25[b];[0][b]concat=n=2:v=1:a=0[v]\"" +
        " -map \"[v]\" -map 2 -ac 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le '" + path + "' 2>&1";
    const std::string said = Shell(command);
    EXPECT_TRUE(said.empty()) << command << "\n" << said;
    return path;
}

// What ffprobe tells of `entries` of the file (of its streams of `kind`
// only, when given), one value a line.
std::string Probe(const std::string& path, const std::string& entries,
                  const std::string& kind = std::string()) {
    return Shell("ffprobe -v error -count_frames" +
                 (kind.empty() ? std::string() : " -select_streams " + kind) + " -show_entries " +
                 entries + " -of csv=p=0 '" + path + "'");
}

class FirstHourTest : public DesktopFixture {
protected:
    // A fresh home: nothing captured or saved yet (the demo made here is
    // no one's), so the album starts empty and movies go to the videos
    // folder.
    void FreshHome() {
        SettingsBase settings;
        settings.Load();
        ASSERT_TRUE(settings.SetText(SettingsBase::Key::capturedVideoFile, std::string()));
        ASSERT_TRUE(settings.SetText(SettingsBase::Key::movieFile, std::string()));
    }
    DesktopEditor& Editor() { return window->Editor(); }
    Movie& TheMovie() { return Editor().GetMovie(); }
    // The album's scene `scene` dragged to the storyboard's cell boundary
    // `boundary`.
    void DropScene(int scene, int boundary) {
        QWidget* album = Find("album");
        QWidget* storyboard = Find("storyboard");
        ASSERT_TRUE(album && storyboard);
        const size_t before = Editor().TrackClips(0, false).size();
        const int x =
            LibraryPane::kMargin + scene * (LibraryPane::kCellWidth + LibraryPane::kMargin);
        Drag(album,
             {x + LibraryPane::kCellWidth / 2, LibraryPane::kMargin + LibraryPane::kCellHeight / 2},
             storyboard, StoryboardPoint(boundary, 0));
        ASSERT_EQ(Editor().TrackClips(0, false).size(), before + 1) << Editor().LastError();
        Pace();
    }
    // A point of the storyboard: `dx` right of the left edge of cell `cell`.
    static QPoint StoryboardPoint(int cell, int dx) {
        return {StoryboardPane::kMargin + cell * StoryboardPane::kCellWidth + dx,
                StoryboardPane::kMargin + StoryboardPane::kCellHeight / 2};
    }
    // Clip `cell` of the storyboard clicked, and a title typed over it in
    // the title tool.
    void AddTitle(int cell, const std::string& words) {
        QWidget* storyboard = Find("storyboard");
        ASSERT_NE(storyboard, nullptr);
        const QPoint at = StoryboardPoint(cell, StoryboardPane::kCellWidth / 2);
        PointAt(storyboard, at);
        QTest::mouseClick(storyboard, Qt::LeftButton, {}, at);
        ASSERT_TRUE(Editor().TrackClips(0, false).at(size_t(cell))->IsSelected());
        const size_t before = Editor().TrackClips(1, false).size();
        auto titled = AnswerNextDialog([words](QWidget* dialog) {
            if (PaceMs())
                dialog->move(60, 40);
            Pace();
            auto* text = qobject_cast<QLineEdit*>(Find("titleText"));
            ASSERT_NE(text, nullptr);
            text->selectAll();
            QTest::keyClicks(text, QString::fromStdString(words), Qt::NoModifier,
                             PaceMs() ? 70 : -1);
            QTest::keyClick(text, Qt::Key_Return);
            Pace(2);
            Click("titleOk");
        });
        Click("titleTool");
        ASSERT_TRUE(WaitAnswered(titled));
        ASSERT_EQ(Editor().TrackClips(1, false).size(), before + 1) << Editor().LastError();
    }
    // Make Movie mode, to a file: `typed` into the file name (a name goes
    // into the folder the panel shows), made; `made` is the file.
    void MakeMovie(const std::string& typed, std::string& made) {
        Click("makeMovieMode");
        ASSERT_TRUE(WaitFor([] { return Find("makeMovie") && Find("makeMovie")->isVisible(); }));
        auto* target = qobject_cast<QComboBox*>(Find("target"));
        ASSERT_NE(target, nullptr);
        target->setCurrentIndex(0);
        ASSERT_TRUE(WaitFor([] { return Find("make")->isVisible(); }));
        Pace();
        auto* name = qobject_cast<QLineEdit*>(Find("fileName"));
        ASSERT_NE(name, nullptr);
        PointAt(name, name->rect().center());
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(typed), Qt::NoModifier, PaceMs() ? 70 : -1);
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_EQ(TextOf("fileName"), fs::path(typed).filename().string());
        made = (fs::path(TextOf("folder")) / TextOf("fileName")).string();
        EXPECT_FALSE(fs::exists(made)) << made;
        Pace();
        Click("make");
        ASSERT_TRUE(WaitFor([] { return TextOf("status").rfind("Made ", 0) == 0; }, 300000))
            << TextOf("status");
        Pace(3);
    }
};

TEST_F(FirstHourTest, FromAFreshHomeToAnMp4ThatPlays) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the file dialog's own thread is not instrumented";
#endif
    ASSERT_NO_FATAL_FAILURE(FreshHome());
    const int seconds = 3;
    const std::string tape = MakeTape("footage/beach.avi", seconds);
    ASSERT_TRUE(Start(std::string()));
    EXPECT_TRUE(RecentProjects::Load().empty());

    // File New, and the tape opened in the album: its scenes are found.
    ASSERT_TRUE(ChooseMenu("File", "New"));
    EXPECT_TRUE(TheMovie().GetClipList()->IsEmpty());
    ChooseFile(tape);
    ASSERT_TRUE(ChooseMenu("Album", "Open Tape..."));
    ASSERT_TRUE(WaitFor([&] { return !window->AlbumWork().Busy(); }, 120000));
    ClipList* scenes = Editor().Album().GetSceneList();
    ASSERT_EQ(scenes->GetCount(), 2) << "the tape's cut is found";

    // Both scenes dragged after each other onto the storyboard, and a
    // title over the first.
    ASSERT_NO_FATAL_FAILURE(DropScene(0, 0));
    ASSERT_NO_FATAL_FAILURE(DropScene(1, 1));
    const Time end = TheMovie().GetClipList()->GetEnd();
    EXPECT_EQ(end, scenes->GetNth(0)->GetDuration() + scenes->GetNth(1)->GetDuration());
    ASSERT_NO_FATAL_FAILURE(AddTitle(0, "A day at the beach"));
    EXPECT_EQ(Editor().TrackClips(1, false)[0]->GetLabel(), "A day at the beach");
    EXPECT_TRUE(TheMovie().IsModified());

    // Save As (by its keys) into a folder that is not there yet.
    const std::string project = InHome("My movies/first hour/beach.orv");
    auto named = ChooseFile(InHome("My movies/first hour/beach"));
    // The main window is the active one again, as a click into it makes
    // it (no window manager hands it back here when the dialog closes).
    WindowWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WindowWidget()));
    QTest::keyClick(WindowWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitAnswered(named));
    ASSERT_TRUE(fs::exists(project));
    EXPECT_EQ(TheMovie().GetPathName(), project);
    EXPECT_FALSE(TheMovie().IsModified());
    EXPECT_EQ(WindowWidget()->windowTitle().toStdString(), "Orvik - beach.orv");

    // Closed: nothing is asked, the window goes.
    ASSERT_TRUE(ChooseMenu("File", "Close"));
    ASSERT_TRUE(WaitFor([&] { return WindowWidget() == nullptr; }));
    desktop.reset();

    // Started again on nothing, the project is the first of File's recent
    // list, and opens with its scenes and its title.
    ASSERT_TRUE(Start(std::string()));
    EXPECT_TRUE(TheMovie().GetClipList()->IsEmpty());
    ASSERT_TRUE(ChooseMenu("File", "1 beach.orv"));
    EXPECT_EQ(TheMovie().GetPathName(), project);
    ASSERT_EQ(Editor().TrackClips(0, false).size(), 2u);
    ASSERT_EQ(Editor().TrackClips(1, false).size(), 1u);
    EXPECT_EQ(TheMovie().GetClipList()->GetEnd(), end);
    EXPECT_TRUE(TheMovie().GetClipList()->MissingFiles().empty());

    // Made into an MP4 file beside the project, which ffprobe reads: a
    // video and a sound stream, as long as the movie.
    std::string movie;
    ASSERT_NO_FATAL_FAILURE(MakeMovie(InHome("My movies/first hour/beach.mp4"), movie));
    EXPECT_EQ(movie, InHome("My movies/first hour/beach.mp4"));
    EXPECT_EQ(Probe(movie, "stream=codec_type"), "video\naudio\n");
    const double duration = std::stod(Probe(movie, "format=duration"));
    const std::string rate = Probe(movie, "stream=r_frame_rate", "v");
    const size_t slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    const double fps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    const double frames = std::stod(Probe(movie, "stream=nb_read_frames", "v"));
    EXPECT_NEAR(duration, 2.0 * seconds, 0.1);
    EXPECT_NEAR(frames / fps, 2.0 * seconds, 1.5 / fps);
    EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i '" + movie + "' -f null - 2>&1"), "");
}

// The steps the README's screen recording shows (scripts/screen-recording
// runs this test slowed down on a display of its own): the demo opened and
// played a moment, a scene of the album dropped at the movie's end, a title
// typed over it, and the movie made into an MP4 file.
TEST_F(FirstHourTest, TheDemoGetsASceneAndATitleAndIsMade) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv", 800, 600));
    if (PaceMs())
        WindowWidget()->move(0, 0);
    const int scenes = static_cast<int>(Editor().TrackClips(0, false).size());
    ASSERT_GE(Editor().Album().GetSceneList()->GetCount(), 2);
    Pace(2);

    Click("play");
    EXPECT_TRUE(window->Player().IsPlaying());
    Pace(3);
    Click("stop");
    EXPECT_FALSE(window->Player().IsPlaying());

    ASSERT_NO_FATAL_FAILURE(DropScene(1, scenes));
    ASSERT_NO_FATAL_FAILURE(AddTitle(scenes, "Our day by the sea"));
    Click("timelineView");
    Pace(2);

    std::string movie;
    ASSERT_NO_FATAL_FAILURE(MakeMovie("holiday.mp4", movie));
    EXPECT_EQ(Probe(movie, "stream=codec_type"), "video\naudio\n");
}

} // namespace

} // namespace orvik
