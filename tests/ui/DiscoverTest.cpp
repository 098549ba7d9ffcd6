// What a person finds without being told: a start that asks nothing on a
// machine without sound, a tip on every button and tool, names that fit,
// and the player's keys.
#include "DesktopDriver.h"
#include "app/OrvikApp.h"
#include "base/Settings.h"
#include "edit/TapeAlbum.h"
#include "edit/Undoer.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "model/wipes/WipePresets.h"
#include "platform/fs/Places.h"
#include "platform/sys/SystemProbe.h"
#include "services/Titler.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/Desktop.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/LibraryPanes.h"
#include "ui/MoviePanes.h"
#include "ui/PlayerPane.h"
#include "ui/ToolTips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace orvik {

namespace {

using namespace test;

class DiscoverTest : public DesktopFixture {
protected:
    // The buttons of the main window a person can see now.
    std::vector<QPushButton*> ShownButtons() {
        std::vector<QPushButton*> shown;
        QWidget* top = WindowWidget();
        for (QPushButton* b : top->findChildren<QPushButton*>())
            if (b->isVisibleTo(top))
                shown.push_back(b);
        return shown;
    }
};

// A machine without a sound device (the fixture's driver warning is on, as
// in a fresh home) starts without a question; the status line says once
// what is missing.
TEST_F(DiscoverTest, AStartWithoutSoundAsksNothingAndSaysSoInTheStatusLine) {
    ASSERT_TRUE(Start(EmptyProject("nosound.orv")));
    auto* main = qobject_cast<QMainWindow*>(WindowWidget());
    ASSERT_NE(main, nullptr);
    const std::string note = desktop->App()->StartNote();
    EXPECT_EQ(main->statusBar()->currentMessage().toStdString(), note);
    if (!SystemProbe::Read().hasSoundDevice) {
        EXPECT_NE(note.find("No sound device"), std::string::npos) << note;
    }
}

// Every button of the main window in each mode, the tools among them, has a
// tip from the program's texts; with "Tool tips" off none has.
TEST_F(DiscoverTest, EveryButtonHasATipUnlessTipsAreOff) {
    ASSERT_TRUE(Start(EmptyProject("tips.orv")));
    size_t seen = 0;
    for (const char* mode : {"makeMovieMode", "captureMode", "editMode"}) {
        SCOPED_TRACE(mode);
        Click(mode);
        for (QPushButton* b : ShownButtons()) {
            const std::string name = b->objectName().toStdString();
            EXPECT_FALSE(b->toolTip().isEmpty()) << name << " (" << b->text().toStdString() << ")";
            EXPECT_EQ(b->toolTip().toStdString(), ToolTips::For(name)) << name;
            ++seen;
        }
    }
    EXPECT_GT(seen, 30u);
    EXPECT_EQ(Find("play")->toolTip().toStdString(), "Play the movie from here (L or Space)");

    Settings* settings = desktop->App()->GetSettings();
    ASSERT_TRUE(settings->SetNumber(Settings::Key::toolTips, 0));
    ToolTips::Apply(*toolkit, settings);
    for (QPushButton* b : ShownButtons())
        EXPECT_TRUE(b->toolTip().isEmpty()) << b->objectName().toStdString();
}

// The player's keys, with the player focused, and J, K and L from a movie
// view: each press moves the position or the playing as a table says.
TEST_F(DiscoverTest, ThePlayersKeysMoveThePositionAndThePlaying) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    PlayerPane& player = window->Player();
    const Time end = player.Duration() - 1;
    ASSERT_GT(end, 10);
    QWidget* video = Find("video");
    QWidget* storyboard = Find("storyboard");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(storyboard, nullptr);
    player.Seek(5);
    struct Case {
        const char* name;
        QWidget* to;
        Qt::Key key;
        Time position; // after the key; -1: not looked at
        double speed;  // 0: stopped
    };
    const double fast = 10.0;
    const Case cases[] = {
        {"Right steps on", video, Qt::Key_Right, 6, 0},
        {"Left steps back", video, Qt::Key_Left, 5, 0},
        {"End goes to the last frame", video, Qt::Key_End, end, 0},
        {"Home goes to the first", video, Qt::Key_Home, 0, 0},
        {"L plays", video, Qt::Key_L, -1, 1},
        {"L again plays faster", video, Qt::Key_L, -1, 2},
        {"and faster", storyboard, Qt::Key_L, -1, 4},
        {"K stops", storyboard, Qt::Key_K, -1, 0},
        {"J plays backwards", storyboard, Qt::Key_J, -1, -1},
        {"J again faster", video, Qt::Key_J, -1, -2},
        {"L turns it round at normal speed", video, Qt::Key_L, -1, 1},
        {"K stops again", video, Qt::Key_K, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key == Qt::Key_J && !player.IsPlaying())
            player.Seek(end); // room to play backwards
        QTest::keyClick(c.to, c.key);
        EXPECT_EQ(player.Speed(), c.speed);
        EXPECT_EQ(player.IsPlaying(), c.speed != 0);
        if (c.position >= 0) {
            EXPECT_EQ(player.Position(), c.position);
        }
    }
    // Pressed on, L stops growing at the engine's fast speed.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(video, Qt::Key_L);
    EXPECT_EQ(player.Speed(), fast);
    QTest::keyClick(video, Qt::Key_K);
    EXPECT_FALSE(player.IsPlaying());
}

// In a fresh home the Make Movie panel opens on making a file, named after
// the movie in the movie folder (not made yet), with the free space of the
// disk it will be on.
TEST_F(DiscoverTest, MakeMovieOpensOnAFileNamedAfterTheMovieWithItsFreeSpace) {
    {
        // No movie made or opened yet (the fixture's demo was).
        SettingsBase settings;
        settings.Load();
        ASSERT_TRUE(settings.SetText(SettingsBase::Key::movieFile, ""));
    }
    ASSERT_TRUE(Start(std::string()));
    const std::string movies = Movie::MovieFolder();
    ASSERT_FALSE(std::filesystem::exists(movies)) << movies;
    Click("makeMovieMode");
    auto* target = qobject_cast<QComboBox*>(Find("target"));
    auto* name = qobject_cast<QLineEdit*>(Find("fileName"));
    auto* folder = qobject_cast<QLabel*>(Find("folder"));
    auto* free = qobject_cast<QLabel*>(Find("free"));
    ASSERT_TRUE(target && name && folder && free);
    EXPECT_EQ(target->currentText().toStdString(), "To a File");
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text().toStdString(), Movie::DefaultTitle() + ".avi");
    EXPECT_EQ(std::filesystem::path(folder->text().toStdString()), std::filesystem::path(movies));
    EXPECT_EQ(free->text().toStdString().find("unknown"), std::string::npos)
        << free->text().toStdString();
    EXPECT_NE(free->text().toStdString().find("MB"), std::string::npos)
        << free->text().toStdString();
    // The choice is the person's from then on.
    EXPECT_EQ(desktop->App()->GetSettings()->GetConformer(), 1);
}

// Whether every text, button and choice shown in `window` has the room it
// needs, inside the window.
testing::AssertionResult NothingClipped(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) ||
            !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
              qobject_cast<QComboBox*>(w)))
            continue;
        const std::string name = w->objectName().toStdString();
        auto* label = qobject_cast<QLabel*>(w);
        const bool wraps = label && label->wordWrap();
        if (w->width() < w->minimumSizeHint().width() ||
            (!wraps && w->width() < w->sizeHint().width()))
            return testing::AssertionFailure()
                   << name << " is " << w->width() << " wide of " << w->sizeHint().width();
        if (wraps && w->height() < label->heightForWidth(w->width()))
            return testing::AssertionFailure() << name << " is " << w->height() << " high of "
                                               << label->heightForWidth(w->width());
        if (!window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
            return testing::AssertionFailure() << name << " reaches out of the window";
    }
    return testing::AssertionSuccess();
}

// The transition tool and the frame grabber show all their texts, whatever
// the texts they were given after they opened.
TEST_F(DiscoverTest, ToolWindowsShowAllTheirText) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv", 800, 600));
    DesktopEditor& editor = window->Editor();
    ASSERT_FALSE(editor.TrackClips(0, true).empty());
    for (auto [button, tool, transition] :
         {std::tuple{"transitionToolButton", "transitionTool", true},
          {"frameGrabberTool", "frameGrabber", false}}) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(editor.Click(editor.PositionOf(editor.TrackClips(0, transition)[0]), 0));
        Click(button);
        QWidget* toolWindow = Find(tool);
        ASSERT_NE(toolWindow, nullptr);
        ASSERT_TRUE(WaitFor([&] { return toolWindow->isVisible(); }));
        ASSERT_TRUE(RunPosted(*toolkit));
        EXPECT_TRUE(NothingClipped(toolWindow));
    }
    // A grab names the long path of its picture.
    Click("grabFrame");
    ASSERT_TRUE(RunPosted(*toolkit));
    EXPECT_TRUE(NothingClipped(Find("frameGrabber")));
}

// A clip's label in the movie views is a name a person reads: a title kept
// as a working file shows its words, another working file its kind, any
// other file its name.
TEST_F(DiscoverTest, WorkingFilesAreNamedByWhatTheyHold) {
    ASSERT_TRUE(Start(EmptyProject("labels.orv")));
    Titler* titler = Titler::Instance();
    ASSERT_NE(titler, nullptr);
    TitleDocument document;
    for (const char* words : {"Summer", "at  the lake"}) {
        TitleText line;
        line.text = words;
        line.pixelHeight = 60;
        line.y = static_cast<int>(document.texts.size()) * 80;
        document.texts.push_back(line);
    }
    titler->Library().Document() = document;
    const std::string title = InHome("_x0042.otl");
    ASSERT_EQ(titler->SaveTitle(title), 1);
    std::filesystem::copy_file(demo.title, InHome("_x0043.bmp"));
    const std::string lake = "Summer at the lake";
    struct Case {
        std::string file, label;
    };
    for (const Case& c : {Case{title, lake}, Case{InHome("_x0043.bmp"), "Picture"},
                          Case{demo.title, "title.bmp"}}) {
        RefPtr<GraphicAsset> asset = new GraphicAsset(c.file, 30);
        RefPtr<Clip> clip = new Clip(asset.get(), 0, 0); // on the video track
        EXPECT_EQ(ClipLabel(*clip), c.label) << c.file;
    }
}

// The mean brightness of a widget as drawn now (0 .. 255).
double Brightness(QWidget* w) {
    const QImage image = w->grab().toImage();
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return image.isNull() ? 0 : sum / (double(image.width()) * image.height());
}

// A movie just opened shows its first picture before anything plays.
TEST_F(DiscoverTest, AnIdlePlayerShowsThePictureAtItsPosition) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    PlayerPane& player = window->Player();
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return player.FramesShown() > 0; }, 20000));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.Position(), 0);
    int width = 0, height = 0;
    double brightness = 0;
    ASSERT_TRUE(player.LastFrame(width, height, brightness));
    EXPECT_GT(brightness, 16);
    QWidget* video = Find("video");
    ASSERT_TRUE(WaitFor([&] { return Brightness(video) > 16; }, 10000)) << Brightness(video);
}

// F or a double click on the picture shows it over the whole screen, where
// the player's keys work; Esc, F or a double click leave.
TEST_F(DiscoverTest, TheFullScreenPreviewOpensAndLeavesByKeyAndMouse) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    PlayerPane& player = window->Player();
    ASSERT_TRUE(WaitFor([&] { return player.FramesShown() > 0; }, 20000));
    QWidget* video = Find("video");
    QTest::keyClick(video, Qt::Key_F);
    QWidget* full = Find("fullScreen");
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(WaitFor([&] { return full->isVisible(); }));
    EXPECT_TRUE(full->isFullScreen());
    QWidget* picture = Find("fullScreenPicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(WaitFor([&] { return Brightness(picture) > 8; }, 10000)) << Brightness(picture);
    QTest::keyClick(picture, Qt::Key_L);
    EXPECT_EQ(player.Speed(), 1);
    QTest::keyClick(picture, Qt::Key_Space);
    EXPECT_FALSE(player.IsPlaying());
    QTest::keyClick(picture, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !full->isVisible(); }));

    const QPoint middle(video->width() / 2, (video->height() - PlayerPane::kBarHeight) / 2);
    QTest::mouseDClick(video, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(WaitFor([&] { return full->isVisible(); }));
    QTest::mouseDClick(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, 10));
    EXPECT_TRUE(WaitFor([&] { return !full->isVisible(); }));
    QTest::keyClick(Find("storyboard"), Qt::Key_F);
    ASSERT_TRUE(WaitFor([&] { return full->isVisible(); }));
    QTest::keyClick(picture, Qt::Key_F);
    EXPECT_TRUE(WaitFor([&] { return !full->isVisible(); }));
}

// Files dropped from a file manager: the video becomes the album's tape, the
// picture goes to the end of the movie and the sound under the play
// position, as the library's drags put them; a file of no kind the program
// reads is named in one message, and nothing else changes for it.
TEST_F(DiscoverTest, FilesDroppedOnTheWindowAreImportedByTheirKind) {
    ASSERT_TRUE(Start(EmptyProject("dropped.orv")));
    DesktopEditor& editor = window->Editor();
    const std::string tape = InHome("holiday.avi");
    std::filesystem::copy_file(demo.tape, tape);
    const std::string notes = InHome("notes.txt");
    std::ofstream(notes) << "not a picture\n";
    auto told = AnswerNextDialog([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_NE(message->text().toStdString().find(notes), std::string::npos)
            << message->text().toStdString();
        message->accept();
    });
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : {demo.title, demo.sound, tape, notes})
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    QWidget* top = WindowWidget();
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(top, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(top, &drop);
    EXPECT_TRUE(WaitAnswered(told));
    ASSERT_TRUE(WaitFor(
        [&] {
            return editor.Album().GetTapeFiles().size() > 0 &&
                   editor.Album().GetTapeFiles()[0] == tape;
        },
        20000));
    // The picture is kept as a working copy, as a dragged one is.
    int pictures = 0, sounds = 0, others = 0;
    for (int i = 0; i < editor.List().GetCount(); ++i) {
        const Asset* asset = editor.List().GetNth(i)->GetAsset();
        (asset->GetKind() == Asset::kindGraphic                                       ? pictures
         : asset->GetKind() == Asset::kindSound && asset->GetFileName() == demo.sound ? sounds
                                                                                      : others)++;
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(others, 0);
}

// Edit > Undo History lists the undoable steps by name, newest first; Undo
// takes the chosen one back with those after it.
TEST_F(DiscoverTest, TheUndoHistoryUndoesBackToTheStepChosen) {
    ASSERT_TRUE(Start(EmptyProject("history.orv")));
    DesktopEditor& editor = window->Editor();
    ASSERT_TRUE(editor.Drop("graphic " + demo.title, 0, -1));
    ASSERT_TRUE(editor.Drop("sound " + demo.sound, 0, -1));
    ASSERT_TRUE(editor.Drop("graphic " + demo.title, editor.List().GetEnd(), -1));
    ASSERT_EQ(editor.List().GetCount(), 3);
    std::vector<std::string> shown;
    auto chosen = AnswerNextDialog([&](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("undoHistory");
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            shown.push_back(list->item(i)->text().toStdString());
        EXPECT_FALSE(list->toolTip().isEmpty());
        list->setCurrentRow(1);
        auto* undo = dialog->findChild<QPushButton*>("undoHistoryUndo");
        ASSERT_NE(undo, nullptr);
        undo->click();
    });
    window->OnCommand(DesktopWindow::kUndoHistory);
    EXPECT_TRUE(WaitAnswered(chosen));
    ASSERT_EQ(shown.size(), 3u);
    for (const std::string& name : shown)
        EXPECT_FALSE(name.empty());
    // The two newest steps are undone: the first picture is left.
    ASSERT_EQ(editor.List().GetCount(), 1);
    EXPECT_EQ(editor.List().GetNth(0)->GetAsset()->GetKind(), Asset::kindGraphic);
    EXPECT_EQ(desktop->App()->GetUndoer()->UndoCount(), 1u);
    EXPECT_EQ(desktop->App()->GetUndoer()->RedoCount(), 2u);
}

// Edit > Preferences writes what a person changed through the settings
// store (another run of the program reads it), and it takes effect at once.
TEST_F(DiscoverTest, PreferencesAreWrittenThroughTheSettingsStore) {
    ASSERT_TRUE(Start(EmptyProject("prefs.orv")));
    const std::string movies = InHome("My Movies");
    auto answered = AnswerNextDialog([&](QWidget* dialog) {
        auto* folder = dialog->findChild<QLineEdit*>("prefMovieFolder");
        auto* tips = dialog->findChild<QCheckBox*>("prefToolTips");
        auto* minutes = dialog->findChild<QSpinBox*>("prefAutosave");
        auto* rate = dialog->findChild<QComboBox*>("prefSoundRate");
        auto* ok = dialog->findChild<QPushButton*>("prefOk");
        ASSERT_TRUE(folder && tips && minutes && rate && ok);
        EXPECT_FALSE(ok->toolTip().isEmpty());
        EXPECT_TRUE(tips->isChecked());
        folder->setText(QString::fromStdString(movies));
        tips->setChecked(false);
        minutes->setValue(7);
        rate->setCurrentIndex(rate->findText("48000 Hz"));
        ok->click();
    });
    window->OnCommand(DesktopWindow::kPreferences);
    ASSERT_TRUE(WaitAnswered(answered));
    EXPECT_EQ(Movie::MovieFolder(), movies);
    EXPECT_TRUE(Find("play")->toolTip().isEmpty());
    EXPECT_EQ(window->AutosaveMs(), 7 * 60 * 1000);
    struct Case {
        const char* key;
        std::string value;
    };
    for (const Case& c :
         {Case{"Preferences/Tool tips", "0\n"}, Case{"Preferences/Autosave minutes", "7\n"},
          Case{"Make movie/Audio rate", "48000\n"}}) {
        ProgramResult r = RunOrvik({"settings", c.key});
        EXPECT_EQ(r.out, c.value) << c.key << ": " << r.err;
    }
    EXPECT_EQ(FolderOf(RunOrvik({"settings", "Preferences/Movie file"}).out), movies);
}

// Every transition of the library has a name of its own that fits the line
// under its picture.
TEST_F(DiscoverTest, EachTransitionsNameIsItsOwnAndFitsItsCell) {
    ASSERT_TRUE(Start(EmptyProject("names.orv")));
    Click("transitionsPage");
    QWidget* pane = Find("transitions");
    ASSERT_NE(pane, nullptr);
    const QFontMetrics metrics(pane->font());
    const int room = LibraryPane::kCellWidth - 10;
    std::set<std::string> names;
    for (const RefPtr<Transition>& t : WipePresets::Numbered()) {
        const std::string name = t->GetName();
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        const QString shown = QString::fromStdString(name);
        EXPECT_LE(metrics.horizontalAdvance(shown), room) << name;
        // The arrows are drawn, not boxes for missing letters.
        for (char32_t c : shown.toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(c)) << name;
    }
    EXPECT_GT(names.size(), 40u);
}

} // namespace

} // namespace orvik
