// Make Movie mode in the desktop, driven as a person would: the demo's
// edited movie made into an AVI and an MPEG file through the panel (ffprobe
// and ffmpeg judge the files, and they hold what `orvik make-movie` makes of
// the same project), a making cancelled midway, an existing file kept unless
// the person agrees, and the movie played out to the board's stand-in,
// whose recording holds every picture of the movie. The window stays live
// while a making runs.
#include "DesktopDriver.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "base/WorkerLatch.h"
#include "edit/Undoer.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "output/VideoConformer.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/LevelMeter.h"
#include "ui/MakeMoviePanel.h"
#include "ui/MakeMovieTapePane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace orvik {

namespace {

using namespace test;

std::string Probe(const std::string& path, const std::string& entries) {
    return Shell("ffprobe -v error -count_frames -show_entries stream=" + entries +
                 " -of csv=p=0 '" + path + "'");
}

// What ffmpeg says decoding the whole file (empty: nothing wrong).
std::string DecodeErrors(const std::string& path) {
    return Shell("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1");
}

bool Enabled(const char* name) {
    QWidget* w = Find(name);
    return w && w->isEnabled();
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

class MakeMovieTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        if (HasFatalFailure())
            return;
        project = demo.folder + "/demo.orv";
        out = InHome("out");
        std::filesystem::create_directories(out);
    }
    // The desktop on the demo's edited movie, in Make Movie mode.
    void StartInMakeMovie(int width = 1024, int height = 768) {
        ASSERT_TRUE(Start(project, width, height));
        ASSERT_FALSE(window->Editor().List().IsEmpty());
        Click("makeMovieMode");
        QWidget* panel = Find("makeMovie");
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitFor([&] { return panel->isVisible(); }, 5000));
    }
    void ChooseTarget(int index) {
        auto* target = qobject_cast<QComboBox*>(Find("target"));
        ASSERT_NE(target, nullptr);
        target->setCurrentIndex(index);
        // The panel shows the controls of that target.
        const char* shown = index == 1 ? "tapeStart" : "make";
        ASSERT_TRUE(WaitFor([&] { return Find(shown)->isVisible(); })) << shown;
        ASSERT_TRUE(RunPosted(*toolkit));
    }
    MakeMoviePanel& Panel() {
        auto* panel = dynamic_cast<MakeMoviePanel*>(window->PanelFor(AppMode::makeMovie));
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // Types a name (a path) into the file name and confirms it.
    void TypeFileName(const std::string& name) {
        auto* field = qobject_cast<QLineEdit*>(Find("fileName"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(name));
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Makes the movie into `path` with the panel. Held on the making's
    // thread with its progress told, the window still answers and shows
    // the making under way.
    void MakeTo(const std::string& path) {
        TypeFileName(path);
        EXPECT_EQ(TextOf("fileName"), std::filesystem::path(path).filename().string());
        EXPECT_TRUE(Enabled("make"));
        {
            ClosedLatch making("movie.make");
            Click("make");
            EXPECT_TRUE(AnswersWhileHeld(*toolkit, "movie.make", Find("makeMovie")));
            EXPECT_TRUE(Panel().IsMaking());
            EXPECT_TRUE(Enabled("cancel"));
            // Its progress ("Making ...", "Preparing the sound: ..."), not an end.
            const std::string status = TextOf("status");
            EXPECT_FALSE(status.empty());
            EXPECT_FALSE(StartsWith(status, "Made ") || StartsWith(status, "Not made") ||
                         StartsWith(status, "Cancelled"))
                << status;
        }
        EXPECT_TRUE(WaitFor([] { return StartsWith(TextOf("status"), "Made "); }, 300000))
            << TextOf("status");
    }

    std::string project, out;
};

// Takes the place of the system's movie player: its setSource slot is told
// the file a URL handler would open, and reads nothing of it.
class UrlCatcher : public QTextBrowser {
public:
    QVariant loadResource(int, const QUrl& url) override {
        opened = url;
        return QVariant();
    }
    QUrl opened;
};

TEST_F(MakeMovieTest, MakesTheEditedMovieToAnAviAndAnMpegFileAsTheCommandLineDoes) {
    StartInMakeMovie();
    ChooseTarget(0);
    struct Case {
        const char* file;
        const char* codecs;
    } cases[] = {
        {"movie.avi", "mjpeg\npcm_s16le\n"},
        {"movie.mpg", "mpeg1video\nmp2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = out + "/" + c.file;
        MakeTo(path);
        EXPECT_EQ(Probe(path, "codec_name"), c.codecs);
        EXPECT_EQ(DecodeErrors(path), "");
        EXPECT_TRUE(Enabled("playResult"));
        EXPECT_TRUE(StartsWith(TextOf("size"), "Size: ")) << TextOf("size");

        // The same movie as the command line makes it with the options the
        // panel kept in the settings.
        const std::string cli = out + "/cli-" + c.file;
        ProgramResult made = RunOrvik({"make-movie", project, cli});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string entries = "codec_name,width,height,r_frame_rate,nb_read_frames";
        EXPECT_EQ(Probe(path, entries), Probe(cli, entries));
    }
    // Only the finished files are in the folder: no working file is left.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        EXPECT_EQ(entry.path().filename().string().find(".making-"), std::string::npos)
            << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 4);

    // Play Result opens the file in the system's movie player.
    {
        UrlCatcher player;
        QDesktopServices::setUrlHandler("file", &player, "setSource");
        Click("playResult");
        QDesktopServices::unsetUrlHandler("file");
        EXPECT_EQ(player.opened, QUrl::fromLocalFile(QString::fromStdString(out + "/movie.mpg")));
        EXPECT_NE(TextOf("status").find("movie.mpg"), std::string::npos) << TextOf("status");
    }
    // Without one it names the file (the offscreen platform has none; a
    // display the screenshots run on may).
    if (ScreenshotFolder())
        return;
    auto named = AnswerNextDialog([](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_NE(message->text().toStdString().find("movie.mpg"), std::string::npos);
        message->accept();
    });
    Click("playResult");
    EXPECT_TRUE(WaitAnswered(named));
}

TEST_F(MakeMovieTest, ACancelledMakingLeavesNoFileAndAnExistingFileIsReplacedOnlyOnYes) {
    StartInMakeMovie();
    ChooseTarget(0);
    const std::string path = out + "/kept.avi";
    const std::string old = "an earlier movie\n";
    std::ofstream(path, std::ios::binary) << old;
    auto unchanged = [&] { return ReadFile(path) == old; };
    auto leftovers = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            n += entry.path() != path;
        return n;
    };
    TypeFileName(path);

    // No: nothing starts.
    AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::No); });
    Click("make");
    ASSERT_TRUE(WaitFor([] { return StartsWith(TextOf("status"), "Not made"); }, 10000))
        << TextOf("status");
    EXPECT_FALSE(Enabled("cancel"));
    EXPECT_TRUE(unchanged());

    // Yes, then cancelled while the file is being written.
    AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::Yes); });
    Click("make");
    ASSERT_TRUE(WaitFor([] { return Enabled("cancel"); }, 10000));
    ASSERT_TRUE(WaitFor([] { return StartsWith(TextOf("status"), "Making: "); }, 120000))
        << TextOf("status");
    Click("cancel");
    ASSERT_TRUE(WaitFor([] { return StartsWith(TextOf("status"), "Cancelled"); }, 60000))
        << TextOf("status");
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(leftovers(), 0);
    EXPECT_TRUE(Enabled("make"));

    // Yes and to the end: the movie takes the file's place.
    AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::Yes); });
    Click("make");
    ASSERT_TRUE(WaitFor([] { return StartsWith(TextOf("status"), "Made "); }, 300000))
        << TextOf("status");
    EXPECT_FALSE(unchanged());
    EXPECT_EQ(Probe(path, "codec_name"), "mjpeg\npcm_s16le\n");
    EXPECT_EQ(leftovers(), 0);

    // Leaving the mode during a making asks first; No keeps it making.
    AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::Yes); });
    Click("make");
    ASSERT_TRUE(WaitFor([] { return Enabled("cancel"); }, 10000));
    auto stay = AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::No); });
    Click("editMode");
    ASSERT_TRUE(WaitAnswered(stay));
    ASSERT_TRUE(RunPosted(*toolkit));
    EXPECT_TRUE(Find("makeMovie")->isVisible());
    AnswerNextDialog([](QWidget* box) { PressButton(box, QMessageBox::Yes); });
    Click("editMode");
    ASSERT_TRUE(WaitFor([] { return Find("album")->isVisible(); }, 60000));
    EXPECT_EQ(Probe(path, "codec_name"), "mjpeg\npcm_s16le\n");
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(MakeMovieTest, ClosingTheDesktopDuringAMakingStopsItAndLeavesNoFile) {
    StartInMakeMovie();
    ChooseTarget(0);
    TypeFileName(out + "/closed.avi");
    Click("make");
    ASSERT_TRUE(WaitFor([] { return Enabled("cancel"); }, 10000));
    // The window goes with the making still running: it is stopped and
    // waited for, and nothing of it stays on the disk.
    desktop.reset();
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(MakeMovieTest, TheTargetIsAnUndoableChoiceAndTheOptionsChooseTheKindOfFile) {
    StartInMakeMovie();
    ChooseTarget(0);
    ChooseTarget(1);
    EXPECT_TRUE(Find("tapeStart")->isVisible());
    EXPECT_FALSE(Find("make")->isVisible());
    Click("undo");
    ASSERT_TRUE(WaitFor([] { return Find("make")->isVisible(); }, 5000));
    EXPECT_EQ(qobject_cast<QComboBox*>(Find("target"))->currentIndex(), 0);

    // Browse chooses a file that need not exist yet: its folder and name.
    const std::string browsed = InHome("elsewhere");
    std::filesystem::create_directories(browsed);
    ChooseFile(browsed + "/picked.avi");
    Click("browse");
    ASSERT_TRUE(WaitFor([] { return TextOf("fileName") == "picked.avi"; }, 10000))
        << TextOf("fileName");
    EXPECT_EQ(TextOf("folder"), browsed);

    // The options: the MPEG compressor makes the file an .mpg one.
    TypeFileName(out + "/chosen.avi");
    AnswerNextDialog([](QWidget* dialog) {
        auto* compressor = dialog->findChild<QComboBox*>("compressor");
        ASSERT_NE(compressor, nullptr);
        int mpeg = compressor->findText("MPEG-1 (editable)");
        ASSERT_GE(mpeg, 0);
        compressor->setCurrentIndex(mpeg);
        dialog->findChild<QPushButton*>("ok")->click();
    });
    Click("options");
    ASSERT_TRUE(WaitFor([] { return TextOf("fileName") == "chosen.mpg"; }, 5000))
        << TextOf("fileName");
    EXPECT_NE(TextOf("format").find("MPEG-1 (editable)"), std::string::npos) << TextOf("format");
}

// The tape panel's options: the video standard decides the tape's rate,
// which is derived again after OK; the board's output switch follows them;
// Cancel changes nothing.
TEST_F(MakeMovieTest, TheTapeOptionsChooseTheStandardAndTheTapeFormatFollows) {
    StartInMakeMovie();
    ChooseTarget(1);
    SettingsBase* settings = SettingsBase::Current();
    ASSERT_EQ(settings->GetVideoStandard(), 0);
    ASSERT_NE(Panel().Tape(), nullptr);
    EXPECT_EQ(Panel().Tape()->format.rate, 30);
    auto answer = [](int standard, bool output, const char* button) {
        return AnswerNextDialog([=](QWidget* dialog) {
            auto* choice = dialog->findChild<QComboBox*>("tapeStandard");
            auto* check = dialog->findChild<QCheckBox*>("tapeOptionOutput");
            ASSERT_NE(choice, nullptr);
            ASSERT_NE(check, nullptr);
            choice->setCurrentIndex(standard);
            check->setChecked(output);
            dialog->findChild<QPushButton*>(button)->click();
        });
    };
    auto ok = answer(1, false, "tapeOptionsOk");
    Click("tapeOptions");
    ASSERT_TRUE(WaitAnswered(ok));
    EXPECT_EQ(settings->GetVideoStandard(), 1);
    ASSERT_TRUE(WaitFor([&] { return Panel().Tape() && Panel().Tape()->format.rate == 25; }))
        << Panel().Tape()->format.rate;
    EXPECT_FALSE(qobject_cast<QCheckBox*>(Find("tapeOutput"))->isChecked());

    auto cancel = answer(0, true, "tapeOptionsCancel");
    Click("tapeOptions");
    ASSERT_TRUE(WaitAnswered(cancel));
    EXPECT_EQ(settings->GetVideoStandard(), 1);
    EXPECT_EQ(Panel().Tape()->format.rate, 25);
    EXPECT_FALSE(qobject_cast<QCheckBox*>(Find("tapeOutput"))->isChecked());
}

TEST_F(MakeMovieTest, PlaysTheMovieOutToTheBoardsStandIn) {
    const std::string tape = out + "/tape.avi";
    setenv("ORVIK_TAPE_RECORD", tape.c_str(), 1);
    StartInMakeMovie();
    ChooseTarget(1);
    // The master volume is an undoable step.
    auto* volume = qobject_cast<QSlider*>(Find("masterVolume"));
    ASSERT_NE(volume, nullptr);
    const int before = volume->value();
    QTest::keyClick(volume, before < 500 ? Qt::Key_PageUp : Qt::Key_PageDown);
    const int moved = volume->value();
    ASSERT_NE(moved, before);
    // Two ticks of the panel later (each follows the settings) it stays.
    const int ticks = Panel().TicksHandled();
    ASSERT_TRUE(WaitFor([&] { return Panel().TicksHandled() >= ticks + 2; }));
    EXPECT_EQ(volume->value(), moved);
    Click("undo");
    ASSERT_TRUE(WaitFor([&] { return volume->value() == before; }, 5000)) << volume->value();
    // The demo has a transition, a title and music: they are rendered
    // first, when the person starts.
    ASSERT_TRUE(WaitFor([] { return Enabled("tapeStart") || Enabled("playOut"); }, 60000))
        << TextOf("tapeStatus");
    if (Enabled("tapeStart"))
        Click("tapeStart");
    ASSERT_TRUE(WaitFor([] { return Enabled("playOut"); }, 300000)) << TextOf("tapeStatus");
    // The meter shows the sound the board's output carries (the music and
    // the sound effect), and falls back to nothing once the movie has ended.
    LevelMeter& meter = Panel().TapePane().Meter();
    EXPECT_EQ(meter.Range(), 1000);
    int loudest = 0;
    Click("playOut");
    ASSERT_TRUE(WaitFor(
        [&] {
            loudest = std::max(loudest, meter.Shown());
            return StartsWith(TextOf("tapeStatus"), "The movie was played");
        },
        300000))
        << TextOf("tapeStatus");
    EXPECT_GT(loudest, 100);
    EXPECT_TRUE(WaitFor([&] { return meter.Shown() == 0; })) << meter.Shown();
    // Leaving the mode lets go of the board: the recording is complete.
    Click("editMode");
    ASSERT_TRUE(WaitFor([] { return Find("album")->isVisible(); }, 30000));
    unsetenv("ORVIK_TAPE_RECORD");

    Time end = 0;
    for (const auto& c : window->Editor().List().GetClips())
        if (c->GetTrack() == 0)
            end = std::max(end, c->GetStart() + c->GetDuration());
    ASSERT_GT(end, 0);
    // Every picture of the movie, in the board's codec.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=codec_name,nb_read_frames -of csv=p=0 '" +
                    tape + "'"),
              "mjpeg," + std::to_string(end) + "\n");
    EXPECT_EQ(DecodeErrors(tape), "");
}

TEST_F(MakeMovieTest, ScreenshotsOfBothTargetsAtBothLayouts) {
    const char* shots = ScreenshotFolder();
    std::string folder = shots ? shots : InHome("shots");
    std::filesystem::create_directories(folder);
    StartInMakeMovie();
    struct Size {
        int w, h;
    };
    for (Size size : {Size{1024, 768}, Size{800, 600}}) {
        ASSERT_TRUE(ResizeTo(size.w, size.h));
        for (int target : {0, 1}) {
            ChooseTarget(target);
            ASSERT_TRUE(PaintCounter(WindowWidget()).Repainted());
            std::string path = folder + "/makemovie-" + (target ? "tape" : "file") + "-" +
                               std::to_string(size.w) + "x" + std::to_string(size.h) + ".png";
            ASSERT_TRUE(window->GetFrame().SaveScreenshot(path)) << path;
            // The panel's control of that target is drawn.
            EXPECT_TRUE(ShotShows(path, WindowWidget(), Find(target ? "tapeStart" : "make"), size.w,
                                  size.h));
        }
    }
}

} // namespace

} // namespace orvik
