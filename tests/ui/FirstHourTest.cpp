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

#include <QApplication>
#include <QComboBox>
#include <QLabel>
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

std::string Text(const char* name) {
    QWidget* w = Find(name);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text().toStdString();
    return std::string();
}

class FirstHourTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A fresh home: nothing captured or saved yet (the demo made here
        // is no one's), so the album starts empty and movies go to the
        // videos folder.
        SettingsBase settings;
        settings.Load();
        ASSERT_TRUE(settings.SetText(SettingsBase::Key::capturedVideoFile, std::string()));
        ASSERT_TRUE(settings.SetText(SettingsBase::Key::movieFile, std::string()));
    }
    DesktopEditor& Editor() { return window->Editor(); }
    Movie& TheMovie() { return Editor().GetMovie(); }
};

TEST_F(FirstHourTest, FromAFreshHomeToAnMp4ThatPlays) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the file dialog's own thread is not instrumented";
#endif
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

    // Both scenes dragged after each other onto the storyboard.
    QWidget* album = Find("album");
    QWidget* storyboard = Find("storyboard");
    ASSERT_TRUE(album && storyboard);
    for (int i = 0; i < 2; ++i) {
        const QPoint cell(LibraryPane::kMargin +
                              i * (LibraryPane::kCellWidth + LibraryPane::kMargin) +
                              LibraryPane::kCellWidth / 2,
                          LibraryPane::kMargin + LibraryPane::kCellHeight / 2);
        Drag(album, cell, storyboard,
             {StoryboardPane::kMargin + i * StoryboardPane::kCellWidth,
              StoryboardPane::kMargin + StoryboardPane::kCellHeight / 2});
        ASSERT_EQ(Editor().TrackClips(0, false).size(), size_t(i + 1)) << Editor().LastError();
    }
    const Time end = TheMovie().GetClipList()->GetEnd();
    EXPECT_EQ(end, scenes->GetNth(0)->GetDuration() + scenes->GetNth(1)->GetDuration());

    // The first scene clicked, and a title over it from the title tool.
    QTest::mouseClick(storyboard, Qt::LeftButton, {},
                      {StoryboardPane::kMargin + StoryboardPane::kCellWidth / 2,
                       StoryboardPane::kMargin + StoryboardPane::kCellHeight / 2});
    ASSERT_TRUE(Editor().TrackClips(0, false)[0]->IsSelected());
    auto titled = AnswerNextDialog([](QWidget*) {
        auto* text = qobject_cast<QLineEdit*>(Find("titleText"));
        ASSERT_NE(text, nullptr);
        text->selectAll();
        QTest::keyClicks(text, "A day at the beach");
        QTest::keyClick(text, Qt::Key_Return);
        Click("titleOk");
    });
    Click("titleTool");
    ASSERT_TRUE(WaitAnswered(titled));
    ASSERT_EQ(Editor().TrackClips(1, false).size(), 1u) << Editor().LastError();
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

    // Make Movie, to an MP4 file.
    Click("makeMovieMode");
    ASSERT_TRUE(WaitFor([] { return Find("makeMovie") && Find("makeMovie")->isVisible(); }));
    auto* target = qobject_cast<QComboBox*>(Find("target"));
    ASSERT_NE(target, nullptr);
    target->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([] { return Find("make")->isVisible(); }));
    const std::string movie = InHome("My movies/first hour/beach.mp4");
    auto* name = qobject_cast<QLineEdit*>(Find("fileName"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QString::fromStdString(movie));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(Text("fileName"), "beach.mp4");
    Click("make");
    ASSERT_TRUE(WaitFor([] { return Text("status").rfind("Made ", 0) == 0; }, 300000))
        << Text("status");

    // ffprobe reads it: a video and a sound stream, as long as the movie.
    ASSERT_TRUE(fs::exists(movie));
    const std::string streams =
        Shell("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + movie + "'");
    EXPECT_EQ(streams, "video\naudio\n");
    const double duration = std::stod(
        Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + movie + "'"));
    const std::string rate =
        Shell("ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 '" +
              movie + "'");
    const size_t slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    const double fps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    const double frames = std::stod(Shell(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        movie + "'"));
    EXPECT_NEAR(duration, 2.0 * seconds, 0.1);
    EXPECT_NEAR(frames / fps, 2.0 * seconds, 1.5 / fps);
    const std::string errors = Shell("ffmpeg -nostdin -v error -i '" + movie + "' -f null - 2>&1");
    EXPECT_EQ(errors, "");
}

} // namespace

} // namespace orvik
