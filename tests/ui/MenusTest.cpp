// The main window's menus come from the resource libraries' menu bar: one
// mode popup at position 3, the current mode's; the mode and target items
// carry their check marks; Undo names its step; a text changed in the
// library's texts file shows in the menu; a broken menu bar is logged and
// the window still has menus to work with.
#include "DesktopDriver.h"

#include "app/AppMode.h"
#include "app/CommandRouter.h"
#include "app/OrvikApp.h"
#include "app/SetModeCommand.h"
#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "edit/Undoer.h"
#include "model/Movie.h"
#include "output/SetConformerTypeCommand.h"
#include "platform/fs/File.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/CapturePanel.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopMenus.h"
#include "ui/DesktopWindow.h"
#include "ui/MakeMoviePanel.h"
#include "ui/Toolbox.h"

#include <QAbstractButton>
#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvik {

namespace {

using test::ChooseMenu;
using test::MenuItems;
using test::MenuTitles;

// A text of the libraries as a menu shows it (without its & marks).
std::string Shown(uint32_t text) {
    std::string s = ResourceText(text);
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
}

// The one item of `command`, or null (with a failure) when there is not
// exactly one.
QAction* ItemOf(uint32_t command) {
    std::vector<QAction*> items = MenuItems(command);
    EXPECT_EQ(items.size(), 1u) << "items of command " << command;
    return items.size() == 1 ? items[0] : nullptr;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

class MenusTest : public test::DesktopFixture {
protected:
    void SetUp() override {
        // Capture mode shows the test-pattern board; the sound card hears
        // silence from a file.
        setenv("ORVIK_BOARD", "test", 1);
        test::DesktopFixture::SetUp();
        std::string silence = test::InHome("silence.raw");
        ASSERT_EQ(
            std::system(("sox -n -r 22050 -c 2 -b 16 -e signed -t raw '" + silence + "' trim 0 30")
                            .c_str()),
            0);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", silence.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", test::InHome("played.raw").c_str(), 1);
    }
    void TearDown() override {
        test::DesktopFixture::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("ORVIK_BOARD");
        unsetenv("ORVIK_RESOURCE_PATH");
    }
    AppMode Mode() { return desktop->App()->GetMode(); }
    Undoer& History() { return *desktop->App()->GetUndoer(); }

    // The language's library built again from its sources, with `change`
    // made to its folder first (when given), into a folder the program
    // looks in first; answers the library's path.
    std::string
    RebuildLanguageLibrary(const std::function<void(const std::string& folder)>& change = nullptr) {
        namespace fs = std::filesystem;
        const std::string sources = test::InHome("ResComUS");
        fs::copy(std::string(ORVIK_TEST_DATA_DIR) + "/../../resources/ResComUS", sources,
                 fs::copy_options::recursive);
        if (change)
            change(sources);
        const std::string folder = test::InHome("libraries");
        fs::create_directories(folder);
        const std::string built = folder + "/ResComUS.orl";
        EXPECT_EQ(std::system(("'" + std::string(ORVIK_BIN_DIR) + "/orvik-rescomp' '" + built +
                               "' '" + sources + "'")
                                  .c_str()),
                  0);
        setenv("ORVIK_RESOURCE_PATH", folder.c_str(), 1);
        return built;
    }
};

// The popup titles the libraries give the three modes.
struct ModePopups {
    std::string titles[3];
    ModePopups() {
        bool fromLibrary = false;
        MenuTemplate bar = DesktopMenus::Load(&fromLibrary);
        EXPECT_TRUE(fromLibrary);
        for (AppMode mode : {AppMode::capture, AppMode::edit, AppMode::makeMovie}) {
            const MenuTemplate::Popup* popup = bar.Find(DesktopMenus::KeyOf(mode));
            EXPECT_NE(popup, nullptr) << DesktopMenus::KeyOf(mode);
            titles[static_cast<int>(mode)] = popup ? Shown(popup->text) : std::string();
        }
    }
};

TEST_F(MenusTest, TheModesPopupStandsAtPositionThreeAndTheModeItemIsChecked) {
    ASSERT_TRUE(Start(EmptyProject("menus.orv")));
    const ModePopups popups;
    const uint32_t modeItem[3] = {DesktopWindow::kCaptureMode, DesktopWindow::kEditMode,
                                  DesktopWindow::kMakeMovieMode};
    const uint32_t modeItemText[3] = {53321, 53322, 53323};
    const uint32_t modeText[3] = {SetModeCommand::kTextCaptureMode, SetModeCommand::kTextEditMode,
                                  SetModeCommand::kTextMakeMovieMode};
    auto expectShown = [&](AppMode mode) {
        const std::vector<std::string> titles = MenuTitles();
        ASSERT_GT(titles.size(), 3u);
        EXPECT_EQ(titles[3], popups.titles[static_cast<int>(mode)]);
        int modePopups = 0;
        for (const std::string& t : titles)
            modePopups += std::count(std::begin(popups.titles), std::end(popups.titles), t);
        EXPECT_EQ(modePopups, 1);
        for (int m = 0; m < 3; ++m) {
            QAction* item = ItemOf(modeItem[m]);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isChecked(), m == static_cast<int>(mode)) << m;
        }
    };
    // Edit at first show.
    ASSERT_EQ(Mode(), AppMode::edit);
    expectShown(AppMode::edit);
    const std::string view = Shown(53320);
    for (AppMode mode : {AppMode::makeMovie, AppMode::capture, AppMode::edit, AppMode::capture,
                         AppMode::makeMovie, AppMode::edit}) {
        const size_t steps = History().UndoNames().size();
        ASSERT_TRUE(ChooseMenu(view, Shown(modeItemText[static_cast<int>(mode)])));
        ASSERT_TRUE(test::WaitFor([&] { return Mode() == mode; }));
        expectShown(mode);
        // Each change is a step of the history, named by its mode.
        EXPECT_EQ(History().UndoNames().size(), steps + 1);
        EXPECT_EQ(History().UndoNames().front(), ResourceText(modeText[static_cast<int>(mode)]));
    }
    // The current mode's item makes no step.
    const size_t steps = History().UndoNames().size();
    ASSERT_TRUE(ChooseMenu(view, Shown(53322)));
    test::RunQtEvents();
    EXPECT_EQ(History().UndoNames().size(), steps);
    EXPECT_EQ(Mode(), AppMode::edit);
    // Undo goes back to Make Movie, and its popup comes with it.
    ASSERT_TRUE(ChooseMenu(Shown(53310),
                           Shown(kTextUndo) + " " + ResourceText(SetModeCommand::kTextEditMode)));
    ASSERT_TRUE(test::WaitFor([&] { return Mode() == AppMode::makeMovie; }));
    expectShown(AppMode::makeMovie);
}

TEST_F(MenusTest, UndoNamesTheStepAndSaysWhenNothingIsLeft) {
    ASSERT_TRUE(Start(EmptyProject("menus.orv")));
    QAction* undo = ItemOf(CommandRouter::kIdUndo);
    QAction* redo = ItemOf(CommandRouter::kIdRedo);
    ASSERT_TRUE(undo && redo);
    // An edit: the demo's title goes into the movie.
    window->Editor().Drop("graphic " + demo.title, 0, -1);
    window->Refresh();
    ASSERT_TRUE(History().CanUndo());
    const std::vector<std::string> names = History().UndoNames();
    const std::string name = names.front();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(undo->text().toStdString(), ResourceText(kTextUndo) + " " + name + "\tCtrl+Z");
    EXPECT_TRUE(undo->isEnabled());
    // Everything taken back.
    while (History().CanUndo())
        ASSERT_TRUE(ChooseMenu(Shown(53310), Shown(kTextUndo) + " " + History().UndoNames()[0]));
    EXPECT_EQ(undo->text().toStdString(), ResourceText(kTextNothingToUndo) + "\tCtrl+Z");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    // Redo names the oldest step, the last taken back.
    EXPECT_EQ(redo->text().toStdString(),
              ResourceText(kTextRedo) + " " + names.back() + "\tCtrl+Y");
    // The button shows the text before the tab.
    auto* button = qobject_cast<QAbstractButton*>(test::Find("undo"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), ResourceText(kTextNothingToUndo));
}

TEST_F(MenusTest, TheMakeMoviePopupChoosesTheTargetAsAStepWithItsCheckMark) {
    ASSERT_TRUE(Start(EmptyProject("menus.orv")));
    ASSERT_TRUE(ChooseMenu(Shown(53320), Shown(53323)));
    ASSERT_TRUE(test::WaitFor([&] { return Mode() == AppMode::makeMovie; }));
    const std::string popup = ModePopups().titles[2];
    QAction* toTape = ItemOf(DesktopMenus::kToTape);
    QAction* toFile = ItemOf(DesktopMenus::kToFile);
    ASSERT_TRUE(toTape && toFile);
    ASSERT_EQ(SetConformerTypeCommand::CurrentType(), SetConformerTypeCommand::kFile);
    EXPECT_TRUE(toFile->isChecked());
    EXPECT_FALSE(toTape->isChecked());
    // The target chosen already makes no step.
    size_t steps = History().UndoNames().size();
    ASSERT_TRUE(ChooseMenu(popup, Shown(53357)));
    test::RunQtEvents();
    EXPECT_EQ(History().UndoNames().size(), steps);

    ASSERT_TRUE(ChooseMenu(popup, Shown(53356)));
    ASSERT_TRUE(test::WaitFor([&] { return toTape->isChecked(); }));
    EXPECT_EQ(SetConformerTypeCommand::CurrentType(), SetConformerTypeCommand::kTape);
    EXPECT_FALSE(toFile->isChecked());
    EXPECT_EQ(History().UndoNames().size(), steps + 1);
    EXPECT_EQ(History().UndoNames().front(), ResourceText(SetConformerTypeCommand::kTextToTape));
    // The panel shows the tape's half.
    auto* panel = dynamic_cast<MakeMoviePanel*>(window->PanelFor(AppMode::makeMovie));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return panel->Tape() != nullptr; }));
    // Undo takes the target back, and the mark with it.
    ASSERT_TRUE(ChooseMenu(Shown(53310), Shown(kTextUndo) + " " +
                                             ResourceText(SetConformerTypeCommand::kTextToTape)));
    ASSERT_TRUE(test::WaitFor([&] { return toFile->isChecked(); }));
    EXPECT_FALSE(toTape->isChecked());
    EXPECT_EQ(SetConformerTypeCommand::CurrentType(), SetConformerTypeCommand::kFile);
}

TEST_F(MenusTest, TheCapturePopupStartsAndStopsARecording) {
    ASSERT_TRUE(Start(EmptyProject("menus.orv")));
    ASSERT_TRUE(ChooseMenu(Shown(53320), Shown(53321)));
    ASSERT_TRUE(test::WaitFor([&] { return Mode() == AppMode::capture; }));
    auto* panel = dynamic_cast<CapturePanel*>(window->PanelFor(AppMode::capture));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::WaitFor([&] { return panel->PicturesShown() > 2; }));
    const std::string popup = ModePopups().titles[0];
    QAction* stop = ItemOf(DesktopMenus::kStopRecording);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_TRUE(ChooseMenu(popup, Shown(53341)));
    ASSERT_TRUE(test::WaitFor([&] { return panel->IsRecording(); }));
    ASSERT_TRUE(test::WaitFor([&] { return panel->SecondsRecorded() > 0.5; }));
    // Taken while the recording holds every other command back.
    ASSERT_TRUE(ChooseMenu(popup, Shown(53342)));
    ASSERT_TRUE(test::WaitFor([&] { return !panel->IsRecording(); }, 20000));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(panel->RecordingFile().empty());
}

TEST_F(MenusTest, AMenuTextChangedInTheTextsFileShowsInTheMenu) {
    RebuildLanguageLibrary([](const std::string& folder) {
        std::string texts;
        ASSERT_TRUE(File::ReadAll(folder + "/texts.txt", texts, nullptr));
        const std::string line = "\n53303 &Save\n";
        const size_t at = texts.find(line);
        ASSERT_NE(at, std::string::npos);
        texts.replace(at, line.size(), "\n53303 &Keep the movie\n");
        const std::string tool = "\n53390 Trimmer\n";
        const size_t toolAt = texts.find(tool);
        ASSERT_NE(toolAt, std::string::npos);
        texts.replace(toolAt, tool.size(), "\n53390 Trim a Clip\n");
        WriteText(folder + "/texts.txt", texts);
    });
    ASSERT_TRUE(Start(EmptyProject("menus.orv")));
    EXPECT_EQ(ResourceText(53303), "&Keep the movie");
    QAction* save = ItemOf(DesktopWindow::kSave);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), "&Keep the movie");
    EXPECT_FALSE(ChooseMenu(Shown(53300), "Save"));
    // The Tools menu names the trimmer so too, as its button does.
    QAction* trimmer = ItemOf(Toolbox::kFirstCommand);
    ASSERT_NE(trimmer, nullptr);
    EXPECT_EQ(trimmer->text().toStdString(), "Trim a Clip");
    auto* button = qobject_cast<QAbstractButton*>(test::Find("trimmerTool"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), "Trim a Clip");
    // And it saves.
    window->Editor().Drop("graphic " + demo.title, 0, -1);
    ASSERT_TRUE(desktop->App()->GetDocument()->IsModified());
    ASSERT_TRUE(ChooseMenu(Shown(53300), "Keep the movie"));
    EXPECT_TRUE(test::WaitFor([&] { return !desktop->App()->GetDocument()->IsModified(); }));
}

TEST_F(MenusTest, ABrokenMenuBarIsLoggedAndTheBuiltInMenusStandIn) {
    // The compiler refuses a broken template: the library is damaged after
    // it was built, as a file on a disk may be, one word of its menu bar
    // turned into another of the same length.
    const std::string built = RebuildLanguageLibrary();
    std::string bytes;
    ASSERT_TRUE(File::ReadAll(built, bytes, nullptr));
    const size_t at = bytes.find("popup view");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 5, "popop");
    WriteText(built, bytes);

    ASSERT_TRUE(Start(EmptyProject("menus.orv")));
    std::string log;
    ASSERT_TRUE(File::ReadAll(LogPath(), log, nullptr));
    EXPECT_NE(log.find("DesktopMenus: menu 104 of the resource libraries is broken (line "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": expected popup, item or separator); the built-in menus stand in\n"),
              std::string::npos)
        << log;
    // The files, undo, the modes and help are there, in the libraries' words.
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{Shown(53300), Shown(53310), Shown(53320),
                                                      Shown(53375), Shown(53380)}));
    ASSERT_TRUE(ChooseMenu(Shown(53320), Shown(53323)));
    EXPECT_TRUE(test::WaitFor([&] { return Mode() == AppMode::makeMovie; }));
    QAction* makeMovie = ItemOf(DesktopWindow::kMakeMovieMode);
    ASSERT_NE(makeMovie, nullptr);
    EXPECT_TRUE(makeMovie->isChecked());
    window->Editor().Drop("graphic " + demo.title, 0, -1);
    ASSERT_TRUE(desktop->App()->GetDocument()->IsModified());
    ASSERT_TRUE(ChooseMenu(Shown(53300), Shown(53303)));
    EXPECT_TRUE(test::WaitFor([&] { return !desktop->App()->GetDocument()->IsModified(); }));
}

} // namespace

} // namespace orvik
