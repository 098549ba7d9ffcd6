// The scene album in the desktop, driven as a person would: its pictures,
// its scene operations through the album lines, and scene detection on a
// worker thread (the window keeps answering, Cancel leaves the scene file,
// the Undo button takes the detection back).
#include "DesktopDriver.h"
#include "base/SettingsBase.h"
#include "base/WorkerLatch.h"
#include "edit/TapeAlbum.h"
#include "edit/Undoer.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/SourceTape.h"
#include "model/Transition.h"
#include "model/wipes/Wipe.h"
#include "model/wipes/WipePresets.h"
#include "platform/gui/Toolkit.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/AlbumTasks.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/LibraryPanes.h"
#include "ui/MoviePanes.h"
#include "ui/ThumbnailCache.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvik {

namespace {

using test::Click;
using test::Find;

// A tape made by ffmpeg: grey pictures of the levels given, `seconds` each
// at 30 pictures a second, with silent sound.
std::string MakeGreyTape(const std::string& name, const std::vector<std::string>& levels,
                         int seconds, const std::string& size = "320x240") {
    std::string path = test::InHome(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ostringstream cmd;
    cmd << "ffmpeg -v error -y";
    for (const std::string& level : levels)
        cmd << " -f lavfi -i color=c=0x" << level << level << level << ":s=" << size
            << ":r=30:d=" << seconds;
    cmd << " -f lavfi -i anullsrc=r=22050:cl=stereo -filter_complex \"";
    for (size_t i = 0; i < levels.size(); ++i)
        cmd << "[" << i << "]";
    cmd << "concat=n=" << levels.size() << ":v=1:a=0[v]\" -map \"[v]\" -map " << levels.size()
        << " -t " << seconds * levels.size() << " -c:v mjpeg -q:v 3 -c:a pcm_s16le " << path;
    EXPECT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
    return path;
}

std::string Sha256(const std::string& path) {
    std::string cmd = "sha256sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return {};
    char buf[128] = {};
    std::string out = fgets(buf, sizeof buf, p) ? std::string(buf).substr(0, 64) : std::string();
    pclose(p);
    return out;
}

std::string SceneFileOf(const std::string& tape) {
    return std::filesystem::path(tape).replace_extension(".scn").string();
}

// The tape starts of the album's scenes.
std::vector<Time> SceneStarts(DesktopEditor& editor) {
    std::vector<Time> out;
    for (const RefPtr<Clip>& clip : editor.Album().GetSceneList()->GetClips())
        out.push_back(clip->GetAsset()->GetStart());
    return out;
}

class AlbumTest : public test::DesktopFixture {
protected:
    // The album shows `tape` from the start, as one scene (no detection at
    // start-up).
    bool StartOn(const std::string& tape) {
        EXPECT_EQ(test::RunOrvik({"settings", "Preferences/Captured video file", tape}).status, 0);
        EXPECT_EQ(test::RunOrvik({"settings", "Capture/Scene detect", "2"}).status, 0);
        return Start(EmptyProject("album.orv"));
    }
    AlbumTasks& Tasks() { return window->AlbumWork(); }
    // The scene file `orvik edit` writes for a copy of `tape` (under a name
    // as long, with the scene file the tape has now) opened in the album
    // and changed by the album `lines`, naming `tape` where it names the
    // copy.
    std::string SceneFileByLines(const std::string& tape, const std::string& lines) {
        std::filesystem::path name = std::filesystem::path(tape).filename();
        const std::string copy = test::InHome("b/" + name.string());
        std::filesystem::create_directories(test::InHome("b"));
        std::filesystem::copy_file(tape, copy);
        EXPECT_EQ(copy.size(), tape.size()) << "the copy's name is as long";
        std::string script = test::InHome("album-lines.txt");
        std::ofstream(script) << "album open " << copy << "\n" << lines;
        test::ProgramResult edit = test::RunOrvik({"edit", EmptyProject("line.orv"), script});
        EXPECT_EQ(edit.status, 0) << edit.err;
        std::string theirs = test::ReadFile(SceneFileOf(copy));
        EXPECT_FALSE(theirs.empty());
        for (size_t at = 0; (at = theirs.find(copy, at)) != std::string::npos; at += tape.size())
            theirs.replace(at, copy.size(), tape);
        return theirs;
    }
    bool WaitIdle(int ms = 60000) {
        return test::WaitFor([&] { return !Tasks().Busy(); }, ms);
    }
};

// Detect runs on a worker thread: held there in its first stretch, the
// window still answers (a posted message, a timer, a repaint); the scenes are where the tape's
// pictures change, and the scene file is the one `orvik edit`'s album line writes. The Undo button
// takes the detection back and Redo does it again.
TEST_F(AlbumTest, DetectionKeepsTheWindowAnsweringAndUndoes) {
    std::vector<std::string> levels{"E0", "60", "B0", "40", "D0", "70"};
    std::string tape = MakeGreyTape("a/greys.avi", levels, 3, "720x540");
    ASSERT_TRUE(StartOn(tape));
    DesktopEditor& editor = window->Editor();
    ASSERT_EQ(editor.Album().GetSceneList()->GetCount(), 1);
    std::string oneScene = Sha256(SceneFileOf(tape));
    ASSERT_FALSE(oneScene.empty());
    size_t undoBefore = Undoer::Instance()->UndoCount();

    {
        ClosedLatch detecting("album.detect");
        Click("detectScenes");
        EXPECT_TRUE(Tasks().Busy());
        EXPECT_NE(Find("albumProgress"), nullptr);
        EXPECT_TRUE(test::AnswersWhileHeld(*toolkit, "album.detect", Find("album")));
        EXPECT_TRUE(Tasks().Busy());
    }
    ASSERT_TRUE(WaitIdle());

    // A scene where each grey begins (30 pictures a second, one timecode
    // frame a picture).
    std::vector<Time> expected;
    for (size_t i = 0; i < levels.size(); ++i)
        expected.push_back(static_cast<Time>(i * 90));
    EXPECT_EQ(SceneStarts(editor), expected);
    EXPECT_EQ(Undoer::Instance()->UndoCount(), undoBefore + 1);
    std::string detected = Sha256(SceneFileOf(tape));
    EXPECT_NE(detected, oneScene);

    // The same detection through the album line, on a copy of the tape
    // with the one-scene file: the same scene file.
    EXPECT_EQ(SceneFileByLines(tape, "album detect\n"), test::ReadFile(SceneFileOf(tape)));

    Click("undo");
    EXPECT_EQ(editor.Album().GetSceneList()->GetCount(), 1);
    EXPECT_EQ(Sha256(SceneFileOf(tape)), oneScene);
    Click("redo");
    EXPECT_EQ(SceneStarts(editor), expected);
    EXPECT_EQ(Sha256(SceneFileOf(tape)), detected);
}

// Cancel stops the worker: the album, its scene file and the undo history
// are as they were.
TEST_F(AlbumTest, CancelLeavesTheSceneFileAsItWas) {
    std::string tape =
        MakeGreyTape("long.avi", {"E0", "60", "B0", "40", "D0", "70", "A0", "50"}, 8, "720x540");
    ASSERT_TRUE(StartOn(tape));
    DesktopEditor& editor = window->Editor();
    std::string before = Sha256(SceneFileOf(tape));
    size_t undoBefore = Undoer::Instance()->UndoCount();
    Click("detectScenes");
    ASSERT_TRUE(Tasks().Busy());
    // Once it has looked at some pictures.
    ASSERT_NE(Find("progress"), nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return Tasks().Percent() > 0; }, 20000));
    Click("cancel");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Find("albumProgress"), nullptr);
    EXPECT_EQ(editor.Album().GetSceneList()->GetCount(), 1);
    EXPECT_EQ(Sha256(SceneFileOf(tape)), before);
    EXPECT_EQ(Undoer::Instance()->UndoCount(), undoBefore);
}

// The window going while the worker looks at the pictures stops it; the
// scene file stays as it was.
TEST_F(AlbumTest, ClosingTheWindowStopsADetection) {
    std::string tape = MakeGreyTape("gone.avi", {"E0", "60", "B0", "40", "D0", "70"}, 8, "720x540");
    ASSERT_TRUE(StartOn(tape));
    std::string before = Sha256(SceneFileOf(tape));
    Click("detectScenes");
    ASSERT_TRUE(Tasks().Busy());
    ASSERT_TRUE(test::WaitFor([&] { return Tasks().Percent() > 0; }, 20000));
    desktop.reset();
    window = nullptr;
    // What the worker posted before it was stopped runs now and finds no
    // job: a message posted after it runs after it.
    bool after = false;
    toolkit->Post([&] { after = true; });
    ASSERT_TRUE(test::WaitFor([&] { return after; }));
    EXPECT_EQ(Sha256(SceneFileOf(tape)), before);
}

// Each cell shows its scene's first picture, decoded off the
// user-interface thread.
TEST_F(AlbumTest, CellsShowTheFirstPictureOfEachScene) {
    std::vector<std::string> levels{"F0", "20", "A0"};
    std::string tape = MakeGreyTape("cells.avi", levels, 2);
    // Its scene file, written by the album line that opens it.
    std::string script = test::InHome("open.txt");
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "album open %s\n", tape.c_str());
        fclose(f);
    }
    test::ProgramResult open = test::RunOrvik({"edit", EmptyProject("open.orv"), script});
    ASSERT_EQ(open.status, 0) << open.err;
    ASSERT_TRUE(StartOn(tape));
    ASSERT_EQ(window->Editor().Album().GetSceneList()->GetCount(), 3);
    AlbumPane& pane = window->Album();
    ASSERT_TRUE(test::WaitFor([&] { return pane.Thumbnails().Decoded() >= 3; }, 20000));
    QWidget* album = Find("album");
    ASSERT_NE(album, nullptr);
    album->repaint();
    QImage shot = album->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        gui::Rect cell = pane.CellRect(i);
        QColor c = shot.pixelColor(cell.x + cell.w / 2, cell.y + 20);
        int level = std::stoi(levels[i], nullptr, 16);
        // Motion JPEG keeps a flat grey within a few levels.
        EXPECT_NEAR(c.red(), level, 6) << "scene " << i + 1;
        EXPECT_NEAR(c.green(), level, 6) << "scene " << i + 1;
        EXPECT_NEAR(c.blue(), level, 6) << "scene " << i + 1;
    }
}

// Subdivide, Combine and Split change the album as their album lines do,
// each one step of the undo history.
TEST_F(AlbumTest, SubdivideCombineAndSplitThroughTheButtons) {
    std::string tape = MakeGreyTape("cut.avi", {"C0", "C0"}, 3);
    ASSERT_TRUE(StartOn(tape));
    DesktopEditor& editor = window->Editor();
    AlbumPane& pane = window->Album();
    QWidget* album = Find("album");
    ASSERT_NE(album, nullptr);

    // Subdivide into 2-second pieces: 6 s of tape gives 2 + 2 + 2.
    test::AnswerNextDialog([](QWidget* dialog) {
        auto* seconds = dialog->findChild<QSpinBox*>("seconds");
        ASSERT_NE(seconds, nullptr);
        seconds->setValue(2);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    Click("subdivideScenes");
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0, 60, 120}));

    // Scenes 1 and 2 chosen (a click, then Shift and a click): one scene.
    auto centre = [&](int i) {
        gui::Rect r = pane.CellRect(i);
        return QPoint(r.x + r.w / 2, r.y + r.h / 2);
    };
    QTest::mouseClick(album, Qt::LeftButton, {}, centre(0));
    QTest::mouseClick(album, Qt::LeftButton, Qt::ShiftModifier, centre(1));
    auto* combine = qobject_cast<QPushButton*>(Find("combineScenes"));
    ASSERT_NE(combine, nullptr);
    EXPECT_TRUE(combine->isEnabled());
    Click("combineScenes");
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0, 120}));

    // Scene 2 plays in its cell; Split cuts it at the picture shown.
    QTest::mouseDClick(album, Qt::LeftButton, {}, centre(1));
    ASSERT_TRUE(test::WaitFor([&] { return pane.PlayingOffset() >= 20; }, 10000));
    QTest::mouseClick(album, Qt::LeftButton, {}, centre(1));
    Time at = pane.PlayingOffset();
    ASSERT_GT(at, 0);
    ASSERT_LT(at, 60);
    Click("splitScene");
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0, 120, static_cast<Time>(120 + at)}));

    // Three steps back: the one scene of the start.
    for (int i = 0; i < 3; ++i)
        Click("undo");
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0}));
}

// With scenes chosen, Detect and Subdivide look only at them; the scene
// file is the one the album lines naming those scenes write.
TEST_F(AlbumTest, DetectAndSubdivideActOnTheChosenScenes) {
    std::string tape = MakeGreyTape("a/chosen.avi", {"E0", "60", "B0", "40"}, 2);
    ASSERT_TRUE(StartOn(tape));
    DesktopEditor& editor = window->Editor();
    AlbumPane& pane = window->Album();
    QWidget* album = Find("album");
    ASSERT_NE(album, nullptr);
    auto subdivide = [](int seconds) {
        test::AnswerNextDialog([seconds](QWidget* dialog) {
            auto* field = dialog->findChild<QSpinBox*>("seconds");
            ASSERT_NE(field, nullptr);
            field->setValue(seconds);
            QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        Click("subdivideScenes");
    };
    auto choose = [&](int scene) {
        gui::Rect r = pane.CellRect(scene);
        QTest::mouseClick(album, Qt::LeftButton, {}, QPoint(r.x + r.w / 2, r.y + r.h / 2));
    };
    // Nothing chosen: the whole tape, in two halves.
    subdivide(4);
    ASSERT_EQ(SceneStarts(editor), (std::vector<Time>{0, 120}));
    // The second half chosen: only its cut is found (a grey begins at 180).
    choose(1);
    Click("detectScenes");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0, 120, 180}));
    // The first chosen: cut into seconds, the others as they were.
    choose(0);
    subdivide(1);
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0, 30, 60, 90, 120, 180}));
    EXPECT_EQ(SceneFileByLines(tape, "album subdivide 4\nalbum detect 2\nalbum subdivide 1 1\n"),
              test::ReadFile(SceneFileOf(tape)));
}

// A scene plays in its cell; stopped there, Thumbnail shows it by that
// picture from then on, as the album line does it (the same scene file),
// and Undo takes it back.
TEST_F(AlbumTest, TheThumbnailButtonShowsTheSceneByThePictureItStoppedAt) {
    std::string tape = MakeGreyTape("a/thumb.avi", {"C0", "40"}, 2);
    ASSERT_TRUE(StartOn(tape));
    DesktopEditor& editor = window->Editor();
    AlbumPane& pane = window->Album();
    QWidget* album = Find("album");
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(editor.Album().GetSceneList()->GetCount(), 1);
    Clip* scene = editor.Album().GetSceneList()->GetNth(0);
    ASSERT_EQ(scene->GetPiconOffset(), 0);
    const std::string before = test::ReadFile(SceneFileOf(tape));
    auto* button = qobject_cast<QPushButton*>(Find("setThumbnail"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled()) << "no scene plays";

    gui::Rect r = pane.CellRect(0);
    const QPoint centre(r.x + r.w / 2, r.y + r.h / 2);
    QTest::mouseDClick(album, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(test::WaitFor([&] { return pane.PlayingOffset() >= 20; }, 10000));
    QTest::mouseClick(album, Qt::LeftButton, {}, centre);
    const Time at = pane.PlayingOffset();
    ASSERT_GT(at, 0);
    ASSERT_LT(at, 120);
    EXPECT_TRUE(button->isEnabled());
    Click("setThumbnail");
    EXPECT_EQ(editor.Album().GetSceneList()->GetNth(0)->GetPiconOffset(), at);
    EXPECT_NE(test::ReadFile(SceneFileOf(tape)), before);
    EXPECT_EQ(SceneFileByLines(tape, "album thumbnail 1 at " + std::to_string(at) + "\n"),
              test::ReadFile(SceneFileOf(tape)));

    Click("undo");
    EXPECT_EQ(editor.Album().GetSceneList()->GetNth(0)->GetPiconOffset(), 0);
    EXPECT_EQ(test::ReadFile(SceneFileOf(tape)), before);
}

// The tape chooser offers the tapes of the capture folder; a tape without
// scene file has its scenes found on the worker before the album shows it,
// and Undo shows the tape before again.
TEST_F(AlbumTest, TheTapeChooserOpensATapeWithItsScenesFound) {
    std::string first = MakeGreyTape("t/first.avi", {"D0", "D0"}, 2);
    std::string second = MakeGreyTape("t/second.avi", {"E0", "30", "A0"}, 2);
    ASSERT_TRUE(StartOn(first));
    DesktopEditor& editor = window->Editor();
    ASSERT_EQ(editor.Album().GetSceneList()->GetCount(), 1);
    // From now on new tapes have their scenes detected.
    ASSERT_NE(SettingsBase::Current(), nullptr);
    SettingsBase::Current()->SetNumber(SettingsBase::Key::sceneDetect, 0);

    auto* chooser = qobject_cast<QComboBox*>(Find("tapeChooser"));
    ASSERT_NE(chooser, nullptr);
    int index = chooser->findText("second");
    ASSERT_GE(index, 0);
    EXPECT_GE(chooser->findText("first"), 0);
    chooser->setCurrentIndex(index);
    ASSERT_TRUE(WaitIdle());
    ASSERT_NE(editor.Album().GetTape(), nullptr);
    EXPECT_EQ(editor.Album().GetTape()->GetFileName(), second);
    EXPECT_EQ(SceneStarts(editor), (std::vector<Time>{0, 60, 120}));
    EXPECT_TRUE(std::filesystem::exists(SceneFileOf(second)));
    EXPECT_EQ(chooser->currentText().toStdString(), "second");

    Click("undo");
    EXPECT_EQ(editor.Album().GetTape()->GetFileName(), first);
    EXPECT_EQ(editor.Album().GetSceneList()->GetCount(), 1);
}

// The transitions page plays each effect between its two pictures while it
// is shown: a dissolve's cell goes from the first picture to the second;
// another page shown stops them.
TEST_F(AlbumTest, TransitionCellsPlayTheirEffectWhileShown) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("transitionsPage");
    QWidget* page = Find("transitions");
    ASSERT_NE(page, nullptr);
    auto* pane = dynamic_cast<TransitionsPane*>(window->Transitions());
    ASSERT_NE(pane, nullptr);
    int dissolve = -1;
    std::vector<RefPtr<Transition>> effects = Transition::AlbumEffects();
    for (size_t i = 0; i < effects.size() && dissolve < 0; ++i)
        if (effects[i]->GetEffect() == Transition::effectDissolve)
            dissolve = static_cast<int>(i);
    ASSERT_GE(dissolve, 0);
    gui::Rect cell = pane->CellRect(dissolve);
    // A point of the first picture's sky, which the sea's waves do not
    // reach there.
    QPoint at(cell.x + 4 + 10, cell.y + 4 + 30);
    auto colourAt = [&](int step) {
        EXPECT_TRUE(test::WaitFor([&] { return pane->Step() == step; }, 10000)) << step;
        page->repaint();
        return page->grab().toImage().pixelColor(at);
    };
    QColor first = colourAt(0);
    QColor middle = colourAt(TransitionsPane::kSteps / 2);
    QColor last = colourAt(TransitionsPane::kSteps - 1);
    // The sky is warm and the sea blue; half way the dissolve is between.
    EXPECT_GT(first.red(), 200);
    EXPECT_LT(first.blue(), 80);
    EXPECT_LT(last.red(), 60);
    EXPECT_GT(last.blue(), 150);
    EXPECT_GT(middle.red(), last.red() + 40);
    EXPECT_LT(middle.red(), first.red() - 40);
    EXPECT_TRUE(pane->Animating());

    Click("scenesPage");
    EXPECT_TRUE(test::WaitFor([&] { return !pane->Animating(); }, 5000));
}

// The transitions page lists the wipes of the album after its plain
// effects, in pages; a wipe's cell plays its pattern (the circle opens the
// second picture from the middle); dragged onto the movie it is the album's
// wipe of that number. The transition tool offers the same list.
TEST_F(AlbumTest, TheTransitionsPageListsTheWipesAndPlaysThem) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("transitionsPage");
    QWidget* page = Find("transitions");
    ASSERT_NE(page, nullptr);
    auto* pane = dynamic_cast<TransitionsPane*>(window->Transitions());
    ASSERT_NE(pane, nullptr);
    const std::vector<RefPtr<Transition>> plain = Transition::AlbumEffects();
    const std::vector<RefPtr<Wipe>> wipes = WipePresets::Presets();
    ASSERT_EQ(pane->Count(), static_cast<int>(plain.size() + wipes.size()));
    int circle = -1;
    for (size_t i = 0; i < wipes.size(); ++i)
        if (wipes[i]->GetEffectNumber() == 6343)
            circle = static_cast<int>(plain.size() + i);
    ASSERT_GE(circle, 0);

    // On to the circle's page by the pager's right half.
    auto shown = [&](int index) {
        gui::Rect r = pane->CellRect(index);
        return r.y >= LibraryPane::kTitleHeight && r.y + r.h <= page->height();
    };
    ASSERT_FALSE(shown(circle)) << "the wipes start on a later page";
    for (int turns = 0; turns < pane->Count() && !shown(circle); ++turns)
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() - 20, 10));
    ASSERT_TRUE(shown(circle));

    gui::Rect cell = pane->CellRect(circle);
    const QPoint middle(cell.x + cell.w / 2, cell.y + 4 + (cell.h - 26) / 2);
    const QPoint corner(cell.x + 6, cell.y + 6);
    auto colourAt = [&](int step, QPoint at) {
        EXPECT_TRUE(test::WaitFor([&] { return pane->Step() == step; }, 10000)) << step;
        page->repaint();
        return page->grab().toImage().pixelColor(at);
    };
    // The warm sky first; half way the blue sea in the middle, the sky still
    // in the corner.
    QColor start = colourAt(0, middle);
    EXPECT_GT(start.red(), 200);
    EXPECT_LT(start.blue(), 80);
    const int half = TransitionsPane::kSteps / 2;
    QColor opened = colourAt(half, middle);
    EXPECT_LT(opened.red(), 200);
    EXPECT_GT(opened.blue(), 150);
    QColor sky = colourAt(half, corner);
    EXPECT_GT(sky.red(), 200);
    EXPECT_LT(sky.blue(), 80);

    // Dragged to the join of the storyboard's second and third scenes.
    Click("storyboardView");
    QWidget* storyboard = Find("storyboard");
    ASSERT_NE(storyboard, nullptr);
    DesktopEditor& editor = window->Editor();
    const size_t before = editor.TrackClips(0, true).size();
    test::Drag(page, {cell.x + 20, cell.y + 20}, storyboard,
               {StoryboardPane::kMargin + 2 * StoryboardPane::kCellWidth,
                StoryboardPane::kMargin + StoryboardPane::kCellHeight / 2});
    ASSERT_EQ(editor.TrackClips(0, true).size(), before + 1) << editor.LastError();
    std::vector<std::string> kinds;
    for (Clip* c : editor.TrackClips(0, true))
        if (auto* w = DynamicCast<Wipe>(c->GetAsset()))
            kinds.push_back(std::string(w->GetRuntimeClass()->className) + " " +
                            std::to_string(w->GetEffectNumber()));
    EXPECT_EQ(kinds, std::vector<std::string>{"CircleWipe 6343"});

    // The transition tool names the same effects.
    Click("transitionToolButton");
    auto* choice = qobject_cast<QComboBox*>(Find("transitionKind"));
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->count(), pane->Count());
    EXPECT_EQ(choice->itemText(circle).toStdString(), wipes[circle - plain.size()]->GetName());
}

} // namespace

} // namespace orvik
