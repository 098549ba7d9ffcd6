// Capture mode driven as a person would: the test-pattern board's live
// picture, a recording of three seconds stopped with Esc, and the new tape
// in the album with its scenes (checked with ffprobe and against the cut the
// board was told to make).
#include "DesktopDriver.h"
#include "app/OrvikApp.h"
#include "base/SettingsBase.h"
#include "edit/TapeAlbum.h"
#include "edit/Undoer.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/SourceTape.h"
#include "support/ImagingTestSupport.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/AlbumTasks.h"
#include "ui/CapturePanel.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace orvik {

namespace {

using test::Click;
using test::Find;
using test::Shell;

// `ffprobe` of the video stream: "codec,frames,duration".
std::string Probe(const std::string& path) {
    return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                 "stream=codec_name,nb_read_frames -show_entries format=duration -of csv=p=0 '" +
                 path + "' 2>&1");
}

class CaptureTest : public test::DesktopFixture {
protected:
    void SetUp() override {
        // The test-pattern board, told to cut to a darker look at its
        // 46th picture, keeping what it makes late on a slow machine.
        setenv("ORVIK_BOARD", "test", 1);
        setenv("ORVIK_BOARD_SCRIPT", "cut@45:brightness=40,contrast=90;late=keep", 1);
        test::DesktopFixture::SetUp();
        // The sound card hears a tone from a file (SDL's disk driver).
        std::string tone = test::InHome("tone.raw");
        ASSERT_EQ(std::system(("sox -n -r 22050 -c 2 -b 16 -e signed -t raw '" + tone +
                               "' synth 30 sine 1000 vol 0.5")
                                  .c_str()),
                  0);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", test::InHome("played.raw").c_str(), 1);
    }
    void TearDown() override {
        test::DesktopFixture::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("ORVIK_BOARD_SCRIPT");
        unsetenv("ORVIK_BOARD");
    }
    CapturePanel& Panel() {
        auto* panel = dynamic_cast<CapturePanel*>(window->PanelFor(AppMode::capture));
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
};

TEST_F(CaptureTest, ThreeSecondsFromTheTestBoardComeToTheAlbumWithTheirScenes) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_NE(Find("livePicture"), nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    // The input's meter moves with the tone.
    EXPECT_TRUE(test::WaitFor([&] { return panel.Level(0) > 10 && panel.Level(1) > 10; }, 10000))
        << panel.Level(0) << " " << panel.Level(1);
    auto* stop = qobject_cast<QPushButton*>(Find("captureStop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());

    // The window active, as a person's is: the press leaves the focus on
    // the button.
    QWidget* top = WindowWidget();
    ASSERT_NE(top, nullptr);
    top->activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return top->isActiveWindow(); }));
    Click("captureRecord");
    ASSERT_TRUE(panel.IsRecording());
    EXPECT_TRUE(stop->isEnabled());
    std::string file = panel.RecordingFile();
    ASSERT_FALSE(file.empty());
    EXPECT_NE(file, demo.tape);
    ASSERT_TRUE(test::WaitFor([&] { return panel.SecondsRecorded() >= 3.0; }, 20000));
    // Esc stops the recording, pressed where the focus is.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(top->isAncestorOf(focus)) << focus->objectName().toStdString();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(panel.IsRecording())
        << "Esc with the focus on " << focus->objectName().toStdString();

    // The recording becomes the album's tape once its scenes are found.
    DesktopEditor& editor = window->Editor();
    ASSERT_TRUE(test::WaitFor(
        [&] {
            SourceTape* tape = editor.Album().GetTape();
            return !window->AlbumWork().Busy() && tape && tape->GetFileName() == file &&
                   editor.Album().GetSceneList()->GetCount() > 0;
        },
        60000));
    const RecordingReport& report = panel.LastReport();
    EXPECT_TRUE(report.ok) << report.error;
    // Three seconds at 30 a second; a slow machine (a sanitizer's build:
    // the board keeps its late pictures) makes fewer, but both looks are in.
    EXPECT_LE(report.frames, 95u);
    EXPECT_GE(report.frames, 60u);
    EXPECT_EQ(report.droppedFrames, 0u);

    // ffprobe: motion JPEG, the frames the board reported, at 30 a second.
    std::string probe = Probe(file);
    unsigned frames = 0;
    double seconds = 0;
    char codec[32] = {};
    ASSERT_EQ(sscanf(probe.c_str(), "%31[^,],%u %lf", codec, &frames, &seconds), 3) << probe;
    EXPECT_STREQ(codec, "mjpeg");
    EXPECT_EQ(frames, report.frames) << probe;
    EXPECT_NEAR(seconds, report.frames / 30.0, 0.1) << probe;
    // The tone (half the full scale, -6 dB) is in its sound.
    std::string loudest = Shell("ffmpeg -nostats -i '" + file +
                                "' -vn -af volumedetect -f null - 2>&1 | grep max_volume");
    size_t at = loudest.find("max_volume:");
    ASSERT_NE(at, std::string::npos) << loudest;
    EXPECT_NEAR(std::stod(loudest.substr(at + 11)), -6.0, 1.5) << loudest;

    // Two scenes: the board's cut at its 46th picture (one timecode frame a
    // picture at 30 a second).
    ClipList* scenes = editor.Album().GetSceneList();
    ASSERT_EQ(scenes->GetCount(), 2);
    Time second = scenes->GetNth(1)->GetAsset()->GetStart();
    EXPECT_NEAR(second, 45, 2);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file).replace_extension(".scn")));

    // Back in Edit mode the player is there again.
    Click("editMode");
    EXPECT_TRUE(Find("video")->isVisible());
}

// Esc stops a recording wherever the focus is in the main window: the key
// goes to the focused control, as a person's press does. While a recording
// runs the window holds the capture lock; it is let go at the end.
TEST_F(CaptureTest, EscStopsARecordingWhereverTheFocusIs) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    QWidget* top = WindowWidget();
    OrvikApp& app = *desktop->App();
    for (const char* name : {"captureStop", "recordLevel", "audioInput", "livePicture", "album",
                             "tapeChooser", "editMode"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::WaitFor([&] { return !window->AlbumWork().Busy(); }, 60000));
        // The window active again (the album's progress window had it).
        top->activateWindow();
        ASSERT_TRUE(test::WaitFor([&] { return top->isActiveWindow(); }));
        Click("captureRecord");
        ASSERT_TRUE(panel.IsRecording());
        EXPECT_TRUE(app.IsCaptureRunning());
        const std::string file = panel.RecordingFile();
        ASSERT_TRUE(test::WaitFor([&] { return panel.SecondsRecorded() >= 0.5; }, 20000));
        QWidget* target = Find(name);
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::WaitFor([&] { return QApplication::focusWidget() == target; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Stopped before the key returned: no time for it to run on.
        EXPECT_FALSE(panel.IsRecording());
        ASSERT_TRUE(test::WaitFor([&] { return !app.IsCaptureRunning(); }));
        // The recording is the album's tape once its scenes are found.
        ASSERT_TRUE(test::WaitFor(
            [&] {
                TapeAlbum& album = window->Editor().Album();
                SourceTape* tape = album.GetTape();
                return !window->AlbumWork().Busy() && tape && tape->GetFileName() == file &&
                       album.GetSceneList()->GetCount() > 0;
            },
            60000));
        EXPECT_TRUE(panel.LastReport().ok) << panel.LastReport().error;
    }
}

// Edit or Make Movie while a recording runs asks first: No keeps recording
// in Capture mode, Yes stops it and switches, and the finished recording
// still becomes the album's tape with its scene file. Closing asks as well,
// and other commands wait (the capture lock).
TEST_F(CaptureTest, SwitchingModeWhileRecordingAsksFirst) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    OrvikApp& app = *desktop->App();
    Click("captureRecord");
    ASSERT_TRUE(panel.IsRecording());
    const std::string file = panel.RecordingFile();
    for (const char* mode : {"editMode", "makeMovieMode"}) {
        SCOPED_TRACE(mode);
        auto keep =
            test::AnswerNextDialog([](QWidget* box) { test::PressButton(box, QMessageBox::No); });
        Click(mode);
        ASSERT_TRUE(test::WaitAnswered(keep));
        EXPECT_TRUE(panel.IsRecording());
        EXPECT_EQ(app.GetMode(), AppMode::capture);
        EXPECT_TRUE(app.IsCaptureRunning());
    }
    // Closing the window asks too; kept, the window stays and records on.
    auto keep =
        test::AnswerNextDialog([](QWidget* box) { test::PressButton(box, QMessageBox::No); });
    window->GetFrame().Close();
    ASSERT_TRUE(test::WaitAnswered(keep));
    EXPECT_TRUE(WindowWidget()->isVisible());
    EXPECT_TRUE(panel.IsRecording());
    // Other commands wait for the recording's end.
    ASSERT_EQ(window->Editor().List().GetFirstSelected(false), nullptr);
    window->OnCommand(DesktopWindow::kSelectAll);
    EXPECT_EQ(window->Editor().List().GetFirstSelected(false), nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return panel.SecondsRecorded() >= 1.0; }, 20000));
    auto stop =
        test::AnswerNextDialog([](QWidget* box) { test::PressButton(box, QMessageBox::Yes); });
    Click("editMode");
    ASSERT_TRUE(test::WaitAnswered(stop));
    EXPECT_FALSE(panel.IsRecording());
    EXPECT_EQ(app.GetMode(), AppMode::edit);
    ASSERT_TRUE(test::WaitFor([&] { return !app.IsCaptureRunning(); }));
    const std::filesystem::path scenes = std::filesystem::path(file).replace_extension(".scn");
    ASSERT_TRUE(test::WaitFor(
        [&] {
            SourceTape* tape = window->Editor().Album().GetTape();
            return !window->AlbumWork().Busy() && tape && tape->GetFileName() == file &&
                   std::filesystem::exists(scenes);
        },
        60000))
        << scenes;
    EXPECT_TRUE(panel.LastReport().ok) << panel.LastReport().error;
    EXPECT_GT(window->Editor().Album().GetSceneList()->GetCount(), 0);
}

// A recording that cannot start (its folder cannot be made: a file stands
// where it would be) says why, and the panel is not recording.
TEST_F(CaptureTest, AFailedStartSaysWhyAndLeavesThePanelNotRecording) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    ASSERT_TRUE(test::WriteBytes(test::InHome("plain"), {'p'}));
    SettingsBase::Current()->SetCapturedVideoFile(test::InHome("plain/sub/Take01.avi"));
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    std::string told;
    auto answer = test::AnswerNextDialog([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        told = message->text().toStdString();
        test::PressButton(box, QMessageBox::Ok);
    });
    Click("captureRecord");
    ASSERT_TRUE(test::WaitAnswered(answer));
    EXPECT_NE(told.find("plain/sub/Take01.avi"), std::string::npos) << told;
    EXPECT_NE(told.find("Not a directory"), std::string::npos) << told;
    EXPECT_FALSE(panel.IsRecording());
    EXPECT_FALSE(desktop->App()->IsCaptureRunning());
    auto* state = qobject_cast<QLabel*>(Find("captureState"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text().toStdString(), "Live picture");
    EXPECT_TRUE(Find("captureRecord")->isEnabled());
    EXPECT_FALSE(Find("captureStop")->isEnabled());
    EXPECT_EQ(window->Editor().Album().GetCaptureState(), TapeAlbum::notCapturing);
    EXPECT_FALSE(std::filesystem::exists(test::InHome("plain/sub")));
}

// A capture folder that is not there yet (a fresh home's) is made by the
// first recording into it.
TEST_F(CaptureTest, TheFirstRecordingMakesACaptureFolderNotThereYet) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    const std::string folder = test::InHome("Videos/New tapes");
    ASSERT_FALSE(std::filesystem::exists(folder));
    SettingsBase::Current()->SetCapturedVideoFile(folder + "/Take01.avi");
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    Click("captureRecord");
    ASSERT_TRUE(panel.IsRecording());
    EXPECT_EQ(panel.RecordingFile(), folder + "/Take01.avi");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    ASSERT_TRUE(test::WaitFor([&] { return panel.SecondsRecorded() >= 0.5; }, 20000));
    Click("captureStop");
    EXPECT_FALSE(panel.IsRecording());
    ASSERT_TRUE(test::WaitFor(
        [&] { return !desktop->App()->IsCaptureRunning() && !window->AlbumWork().Busy(); }, 60000));
    EXPECT_TRUE(panel.LastReport().ok) << panel.LastReport().error;
    EXPECT_GT(std::filesystem::file_size(folder + "/Take01.avi"), 0u);
}

TEST_F(CaptureTest, ScreenshotsAtBothLayouts) {
    std::string folder =
        test::ScreenshotFolder() ? test::ScreenshotFolder() : test::InHome("shots");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("captureMode");
    ASSERT_TRUE(test::WaitFor([&] { return Panel().PicturesShown() > 2; }, 10000));
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{800, 600}}) {
        ASSERT_TRUE(ResizeTo(w, h));
        // A new live picture at the new size.
        const int64_t shown = Panel().PicturesShown();
        ASSERT_TRUE(test::WaitFor([&] { return Panel().PicturesShown() > shown + 1; }));
        std::string path =
            folder + "/capture-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        ASSERT_TRUE(window->GetFrame().SaveScreenshot(path)) << path;
        // The board's test pattern is in the live picture.
        EXPECT_TRUE(test::ShotShows(path, WindowWidget(), Find("livePicture"), w, h));
    }
}

// While a recording runs the panel shows the pictures the board has kept
// and dropped so far and the time recorded (the board drops three by its
// script), not only at the end; at the end the line holds the board's
// report, which is what ffprobe counts in the file.
TEST_F(CaptureTest, TheCountsOfARecordingShowWhileItRuns) {
    setenv("ORVIK_BOARD_SCRIPT", "drop@10:3;late=keep", 1);
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    unsigned frames = 0, dropped = 0;
    double seconds = 0;
    auto counts = [&] {
        return sscanf(test::TextOf("captureCounts").c_str(), "Frames %u, dropped %u, %lf s",
                      &frames, &dropped, &seconds) == 3;
    };
    Click("captureRecord");
    ASSERT_TRUE(panel.IsRecording());
    ASSERT_TRUE(test::WaitFor(
        [&] { return counts() && frames >= 20 && dropped == 3 && seconds >= 0.5; }, 30000))
        << test::TextOf("captureCounts");
    EXPECT_TRUE(panel.IsRecording());
    EXPECT_EQ(panel.LastReport().frames, 0u); // no end reported yet
    const unsigned seen = frames;
    const double since = seconds;
    ASSERT_TRUE(test::WaitFor([&] { return counts() && frames > seen && seconds > since; }, 30000))
        << test::TextOf("captureCounts");
    EXPECT_TRUE(panel.IsRecording());
    const std::string file = panel.RecordingFile();
    panel.Stop();
    ASSERT_TRUE(test::WaitFor(
        [&] {
            SourceTape* tape = window->Editor().Album().GetTape();
            return panel.LastReport().frames > 0 && !window->AlbumWork().Busy() && tape &&
                   tape->GetFileName() == file &&
                   window->Editor().Album().GetSceneList()->GetCount() > 0;
        },
        60000));
    const RecordingReport& report = panel.LastReport();
    ASSERT_TRUE(report.ok) << report.error;
    ASSERT_TRUE(counts()) << test::TextOf("captureCounts");
    EXPECT_EQ(frames, report.frames);
    EXPECT_EQ(dropped, 3u);
    EXPECT_GE(seconds, since);
    std::string probe = Probe(file);
    unsigned probed = 0;
    ASSERT_EQ(sscanf(probe.c_str(), "mjpeg,%u", &probed), 1) << probe;
    EXPECT_EQ(probed, report.frames);
}

// Choosing the quality is an undoable step: the setting and the board's
// preset follow it, two choices in a row are one step, and Undo puts the
// choice, the setting and the board's preset back.
TEST_F(CaptureTest, TheQualityIsAnUndoableChoiceTheBoardFollows) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("captureMode");
    CapturePanel& panel = Panel();
    ASSERT_TRUE(test::WaitFor([&] { return panel.PicturesShown() > 2; }, 10000));
    SettingsBase* settings = SettingsBase::Current();
    auto stored = [&] { return settings->Number(SettingsBase::Key::captureVideoQuality); };
    const int before = stored();
    auto* quality = qobject_cast<QComboBox*>(Find("quality"));
    ASSERT_NE(quality, nullptr);
    ASSERT_EQ(quality->currentIndex(), before - 1);
    ASSERT_EQ(panel.BoardQuality(), before);
    const int first = before == 5 ? 4 : 5, second = before == 1 ? 2 : 1;
    quality->setCurrentIndex(first - 1);
    EXPECT_EQ(stored(), first);
    EXPECT_EQ(panel.BoardQuality(), first);
    quality->setCurrentIndex(second - 1);
    EXPECT_EQ(stored(), second);
    EXPECT_EQ(panel.BoardQuality(), second);

    Undoer& undoer = *desktop->App()->GetUndoer();
    const size_t steps = undoer.UndoCount();
    ASSERT_TRUE(test::ChooseMenu("Edit", "Undo Capture Quality"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(panel.BoardQuality(), before);
    EXPECT_EQ(quality->currentIndex(), before - 1);
    EXPECT_EQ(undoer.UndoCount(), steps - 1); // both choices in one step
    ASSERT_TRUE(test::ChooseMenu("Edit", "Redo Capture Quality"));
    EXPECT_EQ(stored(), second);
    EXPECT_EQ(panel.BoardQuality(), second);
    EXPECT_EQ(quality->currentIndex(), second - 1);
}

} // namespace

} // namespace orvik
