/*
 * The main window. It owns the editor, the library panes, the player, the movie views, the
 * toolbox, the menus and the mode panels, wires their hooks to one another in the constructor, and
 * clears those hooks in the destructor before the window goes. Commands from menus, buttons and
 * keys reach OnCommand, and dropped files reach ImportFiles. Edits go through DesktopEditor, whose
 * changed hook calls Refresh, which redraws the views and ends in UpdateCommands to re-enable
 * commands and retitle the window. Saving and opening go through QuerySave, SaveTo and
 * OpenProject, and each success ends in FollowMoviePath, which points the runner, the recent list,
 * the file folders and the player at the movie's current path. An autosave timer, and an offer to
 * recover an autosave left behind, run alongside this.
 */
#include "ui/DesktopWindow.h"

#include "media/MediaFiles.h"

#include "app/OrvikApp.h"
#include "app/ProjectFiles.h"
#include "base/JobQueue.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "edit/MovieCommands.h"
#include "edit/TapeAlbum.h"
#include "edit/Undoer.h"
#include "imaging/PictureFile.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "output/SetConformerTypeCommand.h"
#include "platform/fs/Places.h"
#include "platform/gui/UserInterface.h"
#include "ui/AlbumTasks.h"
#include "ui/CapturePanel.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopMenus.h"
#include "ui/FullScreenPreview.h"
#include "ui/HelpWindows.h"
#include "ui/LevelMeter.h"
#include "ui/LibraryPanes.h"
#include "ui/MakeMoviePanel.h"
#include "ui/ModePanel.h"
#include "ui/MoviePanes.h"
#include "ui/PictureTools.h"
#include "ui/PlayerPane.h"
#include "ui/PreferencesWindow.h"
#include "ui/SoundTools.h"
#include "ui/TitleComposer.h"
#include "ui/ToolTips.h"
#include "ui/Toolbox.h"
#include "ui/WindowPlacement.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace orvik {

namespace {

// ORVIK_AUTOSAVE_MS when it names a positive number of milliseconds up to
// the usual interval (a test that kills the program waits for one autosave),
// else 0: the preferences' minutes hold.
int AutosaveOverride() {
    // "5000" gives 5000. "5s", "0", "-1", or anything over kAutosaveMs gives 0, because strtol
    // must consume the whole string and the value must lie in range.
    const char* chosen = std::getenv("ORVIK_AUTOSAVE_MS");
    if (chosen && *chosen) {
        char* end = nullptr;
        long ms = std::strtol(chosen, &end, 10);
        if (*end == '\0' && ms > 0 && ms <= DesktopWindow::kAutosaveMs)
            return static_cast<int>(ms);
    }
    return 0;
}

// The label of the open and save dialogs, which are given it together with the project extension.
const char* const kProjectFilter = "Orvik projects (*.orv)";

} // namespace

DesktopWindow::DesktopWindow(gui::Toolkit& toolkit, OrvikApp& app)
    : toolkit_(toolkit), app_(app), frame_(toolkit.CreateFrame()) {
    // Every button and tool made from now on gets its tip.
    ToolTips::Apply(toolkit, app.GetSettings());
    // The background jobs' results (JobQueue) reach this thread through the
    // event loop.
    JobQueue::InstallPoster(
        [&toolkit](std::function<void()> call) { toolkit.Post(std::move(call)); });
    Movie& movie = *app.GetDocument();
    // The editor is made first: the album, the capture panel, the views and the tools below all
    // take it by reference. The runner's project path starts as the movie's path name.
    editor_ = std::make_unique<DesktopEditor>(movie, *app.GetUndoer(), movie.GetPathName());
    album_ = std::make_unique<AlbumPane>(*editor_, toolkit);
    albumTasks_ = std::make_unique<AlbumTasks>(toolkit, *editor_, *album_);
    album_->changed = [this] { UpdateCommands(); };
    auto capture = std::make_unique<CapturePanel>(toolkit, *frame_, *editor_, *albumTasks_);
    // While a recording runs the window stays in front and keeps Capture mode.
    capture->runningChanged = [this](bool running) {
        // The app's capture flag is what OnCommand's capture lock reads.
        app_.SetCaptureRunning(running);
        UpdateCommands();
    };
    capturePanel_ = std::move(capture);
    albumTasks_->stateChanged = [this] {
        RefreshFolders();
        Refresh();
    };
    transitions_ = std::make_unique<TransitionsPane>(toolkit);
    std::vector<std::string> pictures = PictureFileExtensions();
    pictures.push_back(".rtf"); // titles
    graphics_ = std::make_unique<FilesPane>("graphic", pictures);
    sounds_ = std::make_unique<FilesPane>("sound", SoundFileExtensions());
    player_ = std::make_unique<PlayerPane>(toolkit, movie.GetClipList());
    fullScreen_ = std::make_unique<FullScreenPreview>(toolkit, *player_);
    // The full-screen preview's play and stop go through OnCommand, so the capture lock and
    // UpdateCommands apply to them as well.
    fullScreen_->playOrStop = [this] { OnCommand(player_->IsPlaying() ? kStop : kPlay); };
    player_->fullScreen = [this] { fullScreen_->Open(); };
    storyboard_ = std::make_unique<StoryboardPane>(*editor_);
    storyboard_->StartThumbnails(toolkit);
    timeline_ = std::make_unique<TimelinePane>(*editor_);
    timeline_->StartWaveforms(toolkit);
    textList_ = std::make_unique<TextListPane>(*editor_);

    // The scene album is a form and the rest are panes; later code shows them with ShowForm and
    // ShowPane respectively.
    albumPage_ = &frame_->AddForm(gui::Frame::Area::library, "albumPage");
    albumTasks_->BuildPage(*albumPage_);
    frame_->AddPane(gui::Frame::Area::library, transitions_.get(), "transitions");
    frame_->AddPane(gui::Frame::Area::library, graphics_.get(), "graphics");
    frame_->AddPane(gui::Frame::Area::library, sounds_.get(), "sounds");
    frame_->AddPane(gui::Frame::Area::player, player_.get(), "video");
    frame_->AddPane(gui::Frame::Area::movie, storyboard_.get(), "storyboard");
    frame_->AddPane(gui::Frame::Area::movie, timeline_.get(), "timeline");
    frame_->AddPane(gui::Frame::Area::movie, textList_.get(), "textlist");
    // BuildCommands creates menus_, which ShowMode uses further down, so it must come before the
    // ShowMode call. The toolbox's tools are added after it.
    BuildCommands();
    toolbox_ = std::make_unique<Toolbox>(*frame_);
    tools_ = std::make_unique<PictureTools>(toolkit, *editor_, *player_);
    titles_ = std::make_unique<TitleTool>(toolkit, *editor_, *player_);
    for (ToolEntry& tool : tools_->Entries())
        toolbox_->AddTool(std::move(tool));
    toolbox_->AddTool(titles_->Entry());
    soundTools_ = std::make_unique<SoundTools>(toolkit, app, *editor_);
    soundTools_->position = [this] { return player_->Position(); };
    soundTools_->stopPlayer = [this] { player_->Stop(); };
    for (ToolEntry& tool : soundTools_->Entries())
        toolbox_->AddTool(std::move(tool));
    tools_->grabber.saved = [this](const std::string&) { RefreshFolders(); };
    help_ = std::make_unique<HelpWindows>(toolkit);

    frame_->onCommand = [this](uint32_t id) { OnCommand(id); };
    frame_->onClose = [this] { return QueryClose(); };
    frame_->onDropFiles = [this](const std::vector<std::string>& paths) { ImportFiles(paths); };
    frame_->onKey = [this](int key, uint32_t modifiers) {
        // Escape goes to the capture panel only in capture mode, and its answer is returned. A
        // space with no modifiers switches between play and stop in every mode.
        if (key == gui::kKeyEscape && shownMode_ == AppMode::capture)
            if (auto* capture = dynamic_cast<CapturePanel*>(capturePanel_.get()))
                return capture->KeyDown(key);
        if (key == ' ' && modifiers == 0) {
            OnCommand(player_->IsPlaying() ? kStop : kPlay);
            return true;
        }
        // The player's J, K, L and F work from the movie views too.
        if ((key == 'J' || key == 'K' || key == 'L' || key == 'F') && modifiers == 0 &&
            shownMode_ == AppMode::edit)
            return player_->KeyDown(key, modifiers);
        return false;
    };
    // Every edit step stops playback first.
    editor_->beforeStep = [this] { player_->Stop(); };
    editor_->changed = [this] { Refresh(); };
    Undoer* undoer = app.GetUndoer();
    // Any change to the undo history updates the Undo and Redo commands.
    undoer->SetChangedHook([this] { UpdateCommands(); });
    auto seek = [this](Time t) { player_->Seek(t); };
    storyboard_->seek = seek;
    timeline_->seek = seek;
    textList_->seek = seek;
    player_->positionChanged = [this](Time t) {
        // The movie's own position is where the tools act (a fade, a glide,
        // the transition to reverse): it is the player's.
        editor_->GetMovie().SetPosition(t);
        storyboard_->SetPosition(t);
        timeline_->SetPosition(t);
        // The timeline follows the position only during playback, not after a seek.
        if (player_->IsPlaying())
            timeline_->Follow(t);
        textList_->SetPosition(t);
        frame_->SetLabel("timecode", Timecode::Format(t));
    };
    player_->stateChanged = [this](bool) { UpdateCommands(); };
    // The app's mode changes and open requests come back to this window; the destructor clears
    // both hooks.
    app.SetModeObserver([this](AppMode mode) { ShowMode(mode); });
    app.SetOpenHook([this](const std::string& path) { return OpenProject(path); });
    SetAutosaveInterval(AutosaveMs());

    // The album a person sees at start: the last captured tape.
    editor_->Runner().OpenAlbum();
    RefreshFolders();
    // Without settings, view 1 (the storyboard). ShowMovieView turns any value other than 2 or 3
    // into 1.
    int view = app.GetSettings() ? app.GetSettings()->Number(Settings::Key::movieView) : 1;
    ShowMovieView(view);
    frame_->ShowForm(*albumPage_);
    // menus_ exists by now, which ShowMode needs.
    ShowMode(app.GetMode());
    // A project named at start is one opened, as much as one the menu opens.
    if (movie.HasFile())
        RecentProjects::Add(movie.GetPathName());
    UpdateRecent();
    Refresh();
}

DesktopWindow::~DesktopWindow() {
    // Teardown runs in roughly the reverse of set-up: every hook that points back at this window
    // is cleared before the members it calls go.
    help_.reset();
    toolkit_.SetToolTips(nullptr);
    soundTools_.reset();
    // Stops the timer, so that AutosaveNow cannot fire on a window being destroyed.
    SetAutosaveInterval(0);
    app_.SetOpenHook(nullptr);
    app_.SetModeObserver(nullptr);
    // The current mode's panel is deactivated while the frame still exists.
    if (ModePanel* shown = PanelOf(shownMode_))
        shown->Activate(false);
    if (Undoer* undoer = app_.GetUndoer())
        undoer->SetChangedHook(nullptr);
    editor_->changed = nullptr;
    editor_->beforeStep = nullptr;
    player_->positionChanged = nullptr;
    player_->stateChanged = nullptr;
    player_->fullScreen = nullptr;
    fullScreen_.reset();
    frame_->onCommand = nullptr;
    frame_->onClose = nullptr;
    frame_->onKey = nullptr;
    frame_->onDropFiles = nullptr;
    tools_->grabber.saved = nullptr;
    // The album's worker stops before the album it works for goes.
    albumTasks_->stateChanged = nullptr;
    albumTasks_.reset();
    album_->changed = nullptr;
    // The window goes first: its panes point at the views below.
    frame_.reset();
    // The queues still running deliver on their own threads now: each
    // stops before what it tells goes.
    JobQueue::InstallPoster(nullptr);
}

void DesktopWindow::BuildCommands() {
    using Bar = gui::Frame::Bar;
    gui::Frame& f = *frame_;
    // Each button carries a command id, so OnCommand handles a button the same way as a menu item
    // with that id.
    f.AddButton(Bar::top, kCaptureMode, "Capture", "captureMode");
    f.AddButton(Bar::top, kEditMode, "Edit", "editMode");
    f.AddButton(Bar::top, kMakeMovieMode, "Make Movie", "makeMovieMode");
    f.AddButton(Bar::top, CommandRouter::kIdUndo, "Undo", "undo");
    f.AddButton(Bar::top, CommandRouter::kIdRedo, "Redo", "redo");
    f.AddButton(Bar::top, kSave, "Save", "save");

    f.AddButton(Bar::library, kScenes, "Scenes", "scenesPage");
    f.AddButton(Bar::library, kTransitions, "Transitions", "transitionsPage");
    f.AddButton(Bar::library, kGraphics, "Titles", "graphicsPage");
    f.AddButton(Bar::library, kSounds, "Sounds", "soundsPage");
    f.AddButton(Bar::library, kOpenTape, "Open Tape...", "openTape");

    f.AddButton(Bar::player, kFastReverse, "<<", "fastReverse");
    f.AddButton(Bar::player, kStepBack, "<|", "stepBack");
    f.AddButton(Bar::player, kPlay, "Play", "play");
    f.AddButton(Bar::player, kStop, "Stop", "stop");
    f.AddButton(Bar::player, kStepForward, "|>", "stepForward");
    f.AddButton(Bar::player, kFastPlay, ">>", "fastPlay");
    f.AddButton(Bar::player, kPlaySelection, "Play Sel.", "playSelection");
    f.AddLabel(Bar::player, "timecode");
    // The sound the player sends to the sound device.
    playerMeter_ = std::make_unique<SoundOutputMeter>(toolkit_);
    // The meter sits in the player bar at 64 by 10.
    f.AddBarPane(Bar::player, playerMeter_.get(), "playerMeter", 64, 10);

    f.AddButton(Bar::movie, kStoryboard, "Storyboard", "storyboardView");
    f.AddButton(Bar::movie, kTimeline, "Timeline", "timelineView");
    f.AddButton(Bar::movie, kTextList, "Text List", "textListView");
    f.AddButton(Bar::movie, kWholeMovie, "Whole Movie", "wholeMovie");

    // The menu bar as the resource libraries lay it out.
    menus_ = std::make_unique<DesktopMenus>();
    // A missing or broken template gives the built-in bar, with a log line.
    menus_->Build(f, DesktopMenus::Load());
}

void DesktopWindow::OnCommand(uint32_t id) {
    // The capture lock: while a recording runs only the modes (which ask
    // first) and Close are taken.
    if (app_.IsCaptureRunning() && id != kCaptureMode && id != kEditMode && id != kMakeMovieMode &&
        id != kClose && id != DesktopMenus::kStopRecording)
        return;
    switch (id) {
    case kCaptureMode:
    case kEditMode:
    case kMakeMovieMode: {
        // Maps the three mode ids to their AppMode.
        AppMode mode = id == kCaptureMode ? AppMode::capture
                       : id == kEditMode  ? AppMode::edit
                                          : AppMode::makeMovie;
        ModePanel* shown = PanelOf(shownMode_);
        // Leaving a mode whose panel refuses MayLeave cancels the switch. Asking for the mode
        // already shown is passed to the app without that check.
        if (mode != shownMode_ && shown && !shown->MayLeave())
            break;
        app_.RequestMode(mode);
        break;
    }
    case CommandRouter::kIdUndo:
        editor_->Undo();
        break;
    case CommandRouter::kIdRedo:
        editor_->Redo();
        break;
    case kNew:
        NewProject();
        break;
    case kOpen: {
        // The dialog starts in the movie folder. An empty answer means the dialog was cancelled.
        std::string path =
            UserInterface::Current().ChooseOpenFile(JoinPath(Movie::MovieFolder(), std::string()),
                                                    kProjectFilter, OrvikApp::kMovieExtension);
        if (!path.empty())
            OpenProject(path);
        break;
    }
    case kSave:
        SaveMovie();
        break;
    case kSaveAs:
        SaveMovieAs();
        break;
    case kClose:
        frame_->Close();
        break;
    case kCut:
        editor_->Cut();
        break;
    case kCopy:
        editor_->Copy();
        break;
    case kPaste:
        // Paste and Split act at the player's position.
        editor_->Paste(player_->Position());
        break;
    case kDelete:
        editor_->Delete();
        break;
    case kSelectAll:
        editor_->SelectAll();
        break;
    case kSplit:
        editor_->Split(player_->Position());
        break;
    case kStoryboard:
        ShowMovieView(1);
        break;
    case kTimeline:
        ShowMovieView(2);
        break;
    case kTextList:
        ShowMovieView(3);
        break;
    case kWholeMovie:
    case kZoom1s:
    case kZoom10s:
    case kZoom30s:
    case kZoom1min:
    case kZoom5min:
    case kZoom20min:
    case kZoom1h:
        // The zoom level is the id's distance from kWholeMovie: kWholeMovie gives 0, and with the
        // ids one apart in this order, kZoom10s gives 2.
        timeline_->Zoom(static_cast<int>(id - kWholeMovie));
        break;
    case kPlay:
        player_->Play();
        break;
    case kPlaySelection:
        player_->PlaySelection();
        break;
    case kLoopPlay:
    case kLoopSelection:
        // kLoopSelection loops the selection; kLoopPlay loops the whole movie.
        player_->PlayLoop(id == kLoopSelection);
        break;
    case kStop:
        player_->Stop();
        break;
    case kFastPlay:
        player_->FastPlay();
        break;
    case kFastReverse:
        player_->FastReverse();
        break;
    case kStepBack:
        player_->Step(-1);
        break;
    case kStepForward:
        player_->Step(1);
        break;
    case kFullScreen:
        fullScreen_->Open();
        break;
    case kUndoHistory:
        ShowUndoHistory();
        break;
    case kPreferences:
        ShowPreferences();
        break;
    case kScenes:
        frame_->ShowForm(*albumPage_);
        break;
    case kTransitions:
        frame_->ShowPane(transitions_.get());
        break;
    case kGraphics:
        frame_->ShowPane(graphics_.get());
        break;
    case kSounds:
        frame_->ShowPane(sounds_.get());
        break;
    case kOpenTape: {
        std::string path = UserInterface::Current().ChooseOpenFile(
            std::string(), FileFilter("Video", VideoFileExtensions()), ".avi");
        // The album page is shown only when the tape opened.
        if (!path.empty() && albumTasks_->OpenTape(path)) {
            RefreshFolders();
            frame_->ShowForm(*albumPage_);
        }
        break;
    }
    case kDetectScenes:
        albumTasks_->DetectScenes();
        break;
    case kSubdivideScenes:
        albumTasks_->Subdivide();
        break;
    case kCombineScenes:
        albumTasks_->Combine();
        break;
    case kSplitScene:
        albumTasks_->Split();
        break;
    case kSetThumbnail:
        albumTasks_->SetThumbnail();
        break;
    case DesktopMenus::kToTape:
    case DesktopMenus::kToFile: {
        const int32_t type = id == DesktopMenus::kToTape ? SetConformerTypeCommand::kTape
                                                         : SetConformerTypeCommand::kFile;
        // Choosing the target already set does nothing.
        if (type == SetConformerTypeCommand::CurrentType())
            break;
        SetConformerTypeCommand(type).Execute();
        // The panel shows the target chosen.
        if (ModePanel* panel = PanelOf(shownMode_); panel && shownMode_ == AppMode::makeMovie)
            panel->Activate(true);
        break;
    }
    case DesktopMenus::kStartRecording:
    case DesktopMenus::kStopRecording:
        // The recording commands act only in capture mode. Start is ignored while a recording
        // runs, and Stop is always passed on.
        if (auto* capture = dynamic_cast<CapturePanel*>(capturePanel_.get());
            capture && shownMode_ == AppMode::capture) {
            if (id == DesktopMenus::kStopRecording)
                capture->Stop();
            else if (!capture->IsRecording())
                capture->Record();
        }
        break;

    default:
        // The id kRecent1 + n opens recent_[n]. With two recent projects, kRecent1 + 3 does
        // nothing.
        if (id >= kRecent1 && id <= kRecentLast) {
            if (id - kRecent1 < recent_.size())
                OpenProject(recent_[id - kRecent1]);
            break;
        }
        // Ids no case names are offered to help first, then to the toolbox.
        if (help_->OnCommand(id))
            break;
        toolbox_->OnCommand(id);
        break;
    }
    // Every command that passed the capture lock ends here, a mode switch refused by MayLeave
    // included. The lock's early return skips this.
    UpdateCommands();
}

void DesktopWindow::ImportFiles(const std::vector<std::string>& paths) {
    auto among = [](const std::string& extension, const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), extension) != list.end();
    };
    std::vector<std::string> refused;
    bool tapeOpened = false;
    for (const std::string& path : paths) {
        std::string extension = ExtensionOf(path);
        // Lowercased before matching the extension lists.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (among(extension, VideoFileExtensions())) {
            // OpenTape comes first in the ||, so every video in the list is opened even after an
            // earlier one succeeded.
            tapeOpened = albumTasks_->OpenTape(path) || tapeOpened;
        } else if (among(extension, PictureFileExtensions()) || extension == ".otl" ||
                   extension == ".rtf") {
            // Pictures and titles go at the movie's end, sounds at the player's position. Track -1
            // lets Drop choose: the graphic track for the first, the sound track for the second.
            editor_->Drop("graphic " + path, editor_->List().GetEnd(), -1);
        } else if (among(extension, SoundFileExtensions())) {
            editor_->Drop("sound " + path, player_->Position(), -1);
        } else {
            refused.push_back(path);
        }
    }
    if (tapeOpened) {
        RefreshFolders();
        frame_->ShowForm(*albumPage_);
    }
    if (refused.empty())
        return;
    // One refused file names it. Three give "Cannot use 3 files, <first> among them".
    std::string text = refused.size() == 1 ? "Cannot use " + refused[0]
                                           : "Cannot use " + std::to_string(refused.size()) +
                                                 " files, " + refused[0] + " among them";
    UserInterface::Current().MessageBox(text + ": it is no video, picture, title or sound file " +
                                            kProductName + " reads.",
                                        kProductName, UserInterface::ok, UserInterface::warning);
}

void DesktopWindow::ShowUndoHistory() {
    Undoer* undoer = app_.GetUndoer();
    if (!undoer)
        return;
    const std::vector<std::string> names = undoer->UndoNames();
    std::unique_ptr<gui::Dialog> d = toolkit_.CreateDialog("Undo History", "undoHistoryWindow");
    gui::Dialog& dialog = *d;
    dialog.AddText("", names.empty()
                           ? "Nothing to undo."
                           : "Choose a step: Undo takes it back with every step after it.");
    dialog.NewRow();
    // The newest step is chosen first (the list chooses one as it takes
    // the keys anyway).
    dialog.AddList("undoHistory", names, names.empty() ? -1 : 0, nullptr);
    dialog.NewRow();
    dialog.AddStretch();
    dialog.AddButton("undoHistoryUndo", "Undo",
                     [&dialog] { dialog.EndModal(dialog.Value("undoHistory") + 1); });
    dialog.AddButton("undoHistoryClose", "Close", [&dialog] { dialog.EndModal(0); });
    dialog.SetEnabled("undoHistoryUndo", !names.empty());
    const int steps = dialog.RunModal();
    // The dialog is gone before any undo runs.
    d.reset();
    // Stops early once nothing is left to undo.
    for (int i = 0; i < steps && undoer->CanUndo(); ++i)
        editor_->Undo();
}

int DesktopWindow::AutosaveMs() const {
    if (const int chosen = AutosaveOverride())
        return chosen;
    Settings* settings = app_.GetSettings();
    if (!settings)
        return kAutosaveMs;
    // Minutes are clamped to 0 to 120 and turned into milliseconds: 200 gives 7,200,000, and 0
    // gives 0, for which SetAutosaveInterval starts no timer.
    return std::clamp(settings->Number(Settings::Key::autosaveMinutes), 0, 120) * 60 * 1000;
}

bool DesktopWindow::ShowPreferences() {
    Settings* settings = app_.GetSettings();
    // A cancelled preferences window returns false and changes nothing here.
    if (!settings || !PreferencesWindow(toolkit_, *settings).Run())
        return false;
    ToolTips::Apply(toolkit_, settings);
    SetAutosaveInterval(AutosaveMs());
    RefreshFolders();
    return true;
}

gui::Pane* DesktopWindow::Transitions() {
    return transitions_.get();
}

void DesktopWindow::ShowMovieView(int kind) {
    // Any kind other than 2 or 3 becomes 1. The choice is saved to the settings and restored at
    // the next start.
    movieView_ = kind == 2 || kind == 3 ? kind : 1;
    frame_->ShowPane(movieView_ == 1   ? static_cast<gui::Pane*>(storyboard_.get())
                     : movieView_ == 2 ? static_cast<gui::Pane*>(timeline_.get())
                                       : static_cast<gui::Pane*>(textList_.get()));
    if (Settings* settings = app_.GetSettings())
        settings->SetNumber(Settings::Key::movieView, movieView_);
    UpdateCommands();
}

void DesktopWindow::LayoutSize(int forceResolution, int screenWidth, int screenHeight, int& width,
                               int& height) {
    // 1 forces 800 by 600 and 2 forces 1024 by 768. Otherwise the screen size is used, but never
    // below 800 by 600: 1280 by 720 stays as it is, and 640 by 480 gives 800 by 600.
    if (forceResolution == 1) {
        width = 800;
        height = 600;
    } else if (forceResolution == 2) {
        width = 1024;
        height = 768;
    } else {
        width = std::max(screenWidth, 800);
        height = std::max(screenHeight, 600);
    }
}

void DesktopWindow::Show() {
    UserInterface::Display display = UserInterface::Current().GetDisplay();
    if (Settings* settings = app_.GetSettings()) {
        // Where it was when it last closed.
        frame_->SetPlacement(WindowPlacement::AtStart(*settings, display.width, display.height));
    } else {
        int width = 0, height = 0;
        LayoutSize(0, display.width, display.height, width, height);
        frame_->Resize(width, height);
    }
    frame_->Show();
    // Once the window has its layout: the first picture of the movie.
    ShowStill();
}

std::string DesktopWindow::Caption() const {
    Movie& movie = editor_->GetMovie();
    // The product name, a dash and the movie's title, with " *" added while there are unsaved
    // changes. UpdateCommands sets it on the frame only when it changes.
    std::string caption = std::string(kProductName) + " - " + movie.GetTitle();
    if (movie.IsModified())
        caption += " *";
    return caption;
}

bool DesktopWindow::SaveMovie() {
    Movie& movie = editor_->GetMovie();
    // A movie with no file yet goes through Save As.
    if (!movie.HasFile())
        return SaveMovieAs();
    return SaveTo(movie.GetPathName());
}

bool DesktopWindow::SaveTo(const std::string& path) {
    // On failure the editor has already shown the refusal.
    if (!editor_->Save(path))
        return false;
    Movie& movie = editor_->GetMovie();
    frame_->SetStatus("Saved " + movie.GetPathName());
    // Saved: nothing is left to recover.
    Autosave::Discard();
    RecentProjects::Add(movie.GetPathName());
    FollowMoviePath();
    return true;
}

bool DesktopWindow::SaveMovieAs() {
    Movie& movie = editor_->GetMovie();
    std::string start =
        movie.HasFile()
            ? movie.GetPathName()
            : JoinPath(Movie::MovieFolder(), Movie::DefaultTitle() + OrvikApp::kMovieExtension);
    UserInterface& ui = UserInterface::Current();
    std::string path = ui.ChooseSaveFile(start, kProjectFilter, OrvikApp::kMovieExtension);
    if (path.empty())
        return false;
    // A name with no extension gets the project extension.
    if (ExtensionOf(path).empty())
        path += OrvikApp::kMovieExtension;
    // Made absolute and normalized, so the comparison with the movie's path below, and the recent
    // list, see one form of the name.
    path = std::filesystem::absolute(path).lexically_normal().string();
    // Replacing is asked about only for an existing file other than the movie's own.
    if (path != movie.GetPathName() && std::filesystem::exists(path) &&
        ui.MessageBox(path + " is there already. Replace it?", kProductName, UserInterface::yesNo,
                      UserInterface::question) != UserInterface::answerYes)
        return false;
    // A fresh home has no movie folder yet, and a name may ask for a new one.
    std::string error;
    if (!Places::EnsureFolder(FolderOf(path), &error)) {
        ui.MessageBox("Cannot save " + path + ": cannot make its folder: " + error, kProductName,
                      UserInterface::ok, UserInterface::error);
        return false;
    }
    return SaveTo(path);
}

bool DesktopWindow::QuerySave() {
    // Playback stops before the question.
    player_->Stop();
    Movie& movie = editor_->GetMovie();
    if (!movie.IsModified())
        return true;
    UserInterface::Answer answer = UserInterface::Current().MessageBox(
        "Save changes to " + movie.GetTitle() + "?", kProductName, UserInterface::yesNoCancel,
        UserInterface::question);
    if (answer == UserInterface::answerCancel)
        return false;
    // A cancelled Save As returns false here, so the caller stops as it would on Cancel. No
    // returns true without saving.
    if (answer == UserInterface::answerYes)
        return SaveMovie();
    return true;
}

bool DesktopWindow::QueryClose() {
    // A recording running is stopped first, or the window stays.
    if (ModePanel* shown = PanelOf(shownMode_); shown && !shown->MayLeave())
        return false;
    if (!QuerySave())
        return false;
    // The run ends as it should: nothing is left to recover.
    Autosave::Discard();
    if (Settings* settings = app_.GetSettings())
        WindowPlacement::Keep(*settings, frame_->GetPlacement());
    return true;
}

bool DesktopWindow::NewProject() {
    // Cancelling the save question keeps the current movie.
    if (!QuerySave())
        return false;
    NewMovie();
    FollowMoviePath();
    return true;
}

bool DesktopWindow::OpenProject(const std::string& path) {
    if (!QuerySave())
        return false;
    // The same normalized form SaveMovieAs uses, so Remove below and Add further down match the
    // entries of the recent list.
    std::string full = std::filesystem::absolute(path).lexically_normal().string();
    if (!IsReadableFile(full)) {
        // A recent project that has gone leaves the list; the movie stays.
        RecentProjects::Remove(full);
        UpdateRecent();
        UserInterface::Current().MessageBox("Cannot open " + full + ": there is no such file.",
                                            kProductName, UserInterface::ok, UserInterface::error);
        return false;
    }
    if (!OpenMovieFile(full)) {
        // A file that is no project: the movie it would have replaced comes
        // back.
        editor_->Undo();
        FollowMoviePath();
        return false;
    }
    // The movie's own path name is added, not the argument.
    RecentProjects::Add(editor_->GetMovie().GetPathName());
    FollowMoviePath();
    return true;
}

void DesktopWindow::SetAutosaveInterval(int milliseconds) {
    if (autosaveTimer_)
        toolkit_.StopTimer(autosaveTimer_);
    // Any earlier timer is stopped first. A value of 0 or less leaves no timer.
    autosaveTimer_ = 0;
    if (milliseconds > 0)
        autosaveTimer_ = toolkit_.StartTimer(milliseconds, [this] { AutosaveNow(); });
}

bool DesktopWindow::AutosaveNow() {
    // Not while the movie plays: the player reads it.
    if (player_->IsPlaying())
        return false;
    return Autosave::SaveNow(editor_->GetMovie());
}

bool DesktopWindow::OfferRecovery() {
    // Nothing waiting returns false without a question.
    if (!Autosave::Waiting())
        return false;
    UserInterface& ui = UserInterface::Current();
    if (ui.MessageBox(std::string(kProductName) +
                          " did not end properly. Recover the movie it saved for you at " +
                          Autosave::WrittenAt() + "?",
                      kProductName, UserInterface::yesNo,
                      UserInterface::question) != UserInterface::answerYes) {
        // Declining discards the autosave, so the offer is not made again.
        Autosave::Discard();
        return false;
    }
    player_->Stop();
    Movie& movie = editor_->GetMovie();
    if (!OpenMovieFile(Autosave::Path())) {
        // The views are redrawn even when opening the copy failed.
        Refresh();
        return false;
    }
    // The copy goes back to the project it was made of, with its changes
    // still to save; the copy stays until they are.
    movie.AdoptPath(movie.SavedPath());
    FollowMoviePath();
    return true;
}

void DesktopWindow::OpenHandedOver() {
    // The core has already opened the project: Desktop's request hook runs ProcessPendingRequests
    // before calling this. The window only follows the path.
    FollowMoviePath();
}

void DesktopWindow::FollowMoviePath() {
    Movie& movie = editor_->GetMovie();
    // An unsaved movie gives the runner an empty project path.
    editor_->Runner().SetProjectPath(movie.HasFile() ? movie.GetPathName() : std::string());
    UpdateRecent();
    RefreshFolders();
    Refresh();
    ShowStill();
}

void DesktopWindow::ShowStill() {
    // Nothing happens while playing or when the movie is empty.
    if (player_->IsPlaying() || editor_->List().IsEmpty())
        return;
    // Keeps the position inside the movie: position 500 in a movie 300 frames long seeks to 299,
    // and a length of 0 seeks to 0.
    player_->Seek(
        std::clamp<Time>(player_->Position(), 0, std::max<Time>(player_->Duration() - 1, 0)));
}

void DesktopWindow::UpdateRecent() {
    recent_ = RecentProjects::Load();
    // Ids past the list's length are hidden. Shown ones read as number, space, file name: "1 "
    // followed by the file name.
    for (uint32_t id = kRecent1; id <= kRecentLast; ++id) {
        const size_t n = id - kRecent1;
        const bool shown = n < recent_.size();
        frame_->SetCommandVisible(id, shown);
        if (shown)
            frame_->UpdateCommand(id, std::to_string(n + 1) + " " + FileNameOf(recent_[n]), true,
                                  false);
    }
}

void DesktopWindow::RefreshFolders() {
    std::vector<std::string> folders;
    // The movie's folder, each tape file's folder and then the movie folder, in that order; a
    // folder may appear more than once.
    const std::string& path = editor_->GetMovie().GetPathName();
    if (!path.empty())
        folders.push_back(std::filesystem::path(path).parent_path().string());
    if (SourceTape* tape = editor_->Album().GetTape()) {
        (void)tape;
        for (const std::string& file : editor_->Album().GetTapeFiles())
            folders.push_back(std::filesystem::path(file).parent_path().string());
    }
    folders.push_back(Movie::MovieFolder());
    graphics_->SetFolders(folders);
    sounds_->SetFolders(folders);
}

ModePanel* DesktopWindow::PanelOf(AppMode mode) {
    // Edit mode has no panel and gives null.
    return mode == AppMode::capture     ? capturePanel_.get()
           : mode == AppMode::makeMovie ? makeMoviePanel_.get()
                                        : nullptr;
}

void DesktopWindow::ShowMode(AppMode mode) {
    // The three mode buttons are updated on every call, even when the mode is unchanged.
    frame_->UpdateCommand(kCaptureMode, "", true, mode == AppMode::capture);
    frame_->UpdateCommand(kEditMode, "", true, mode == AppMode::edit);
    frame_->UpdateCommand(kMakeMovieMode, "", true, mode == AppMode::makeMovie);
    if (mode != shownMode_) {
        // Leaving a panel mode deactivates its panel and shows the scene album in the library
        // again.
        if (ModePanel* left = PanelOf(shownMode_)) {
            left->Activate(false);
            // The library comes back with the scene album.
            frame_->ShowForm(*albumPage_);
        }
        shownMode_ = mode;
    }
    frame_->SetStatus("");
    // Make Movie's panel takes the library's place, with its bar.
    for (uint32_t id : {kScenes, kTransitions, kGraphics, kSounds, kOpenTape})
        frame_->SetCommandVisible(id, mode != AppMode::makeMovie);
    // The Make Movie panel is made on the first entry to that mode and kept afterwards.
    if (mode == AppMode::makeMovie && !makeMoviePanel_)
        makeMoviePanel_ = std::make_unique<MakeMoviePanel>(toolkit_, *frame_, app_);
    // The mode's own popup in the menu bar.
    menus_->ShowMode(mode);
    // Panel modes stop here. Edit mode goes on to restore the player and its movie view, and
    // ShowMovieView updates the commands.
    if (ModePanel* panel = PanelOf(mode)) {
        panel->Activate(true);
        UpdateCommands();
        return;
    }
    // Edit mode's views, as they were.
    frame_->ShowPane(player_.get());
    ShowMovieView(movieView_);
}

void DesktopWindow::UpdateCommands() {
    // With no frame, as after the destructor's frame_.reset(), there is nothing to update.
    if (!frame_)
        return;
    Undoer* undoer = app_.GetUndoer();
    if (undoer) {
        // The menu items read "Undo Insert\tCtrl+Z"; the buttons, the text
        // before the tab.
        frame_->UpdateCommand(CommandRouter::kIdUndo, undoer->UndoMenuText(), undoer->CanUndo(),
                              false);
        frame_->UpdateCommand(CommandRouter::kIdRedo, undoer->RedoMenuText(), undoer->CanRedo(),
                              false);
    }
    // Any selection enables Cut, Copy, Delete and Loop Selection.
    bool selected = editor_->List().GetFirstSelected(false) != nullptr;
    frame_->UpdateCommand(kCut, "", selected, false);
    frame_->UpdateCommand(kCopy, "", selected, false);
    frame_->UpdateCommand(kDelete, "", selected, false);
    frame_->UpdateCommand(kStoryboard, "", true, movieView_ == 1);
    frame_->UpdateCommand(kTimeline, "", true, movieView_ == 2);
    frame_->UpdateCommand(kTextList, "", true, movieView_ == 3);
    for (uint32_t album :
         {kDetectScenes, kSubdivideScenes, kCombineScenes, kSplitScene, kSetThumbnail, kOpenTape})
        frame_->UpdateCommand(album, "", albumTasks_->CanRun(album), false);
    albumTasks_->UpdatePage();
    bool playing = player_->IsPlaying();
    // Play is enabled when the movie has clips and is checked while it plays.
    frame_->UpdateCommand(kPlay, "", !editor_->List().IsEmpty(), playing);
    frame_->UpdateCommand(kLoopPlay, "", !editor_->List().IsEmpty(), false);
    frame_->UpdateCommand(kLoopSelection, "", selected, false);
    frame_->UpdateCommand(kStop, "", true, false);
    const int32_t target = SetConformerTypeCommand::CurrentType();
    // Exactly one of the two targets is checked; any value other than kTape counts as a file.
    frame_->UpdateCommand(DesktopMenus::kToTape, "", true,
                          target == SetConformerTypeCommand::kTape);
    frame_->UpdateCommand(DesktopMenus::kToFile, "", true,
                          target != SetConformerTypeCommand::kTape);
    auto* capture = dynamic_cast<CapturePanel*>(capturePanel_.get());
    const bool recording = capture && capture->IsRecording();
    frame_->UpdateCommand(DesktopMenus::kStartRecording, "", !recording, false);
    frame_->UpdateCommand(DesktopMenus::kStopRecording, "", recording, false);
    std::string caption = Caption();
    if (caption != caption_) {
        caption_ = caption;
        frame_->SetTitle(caption);
    }
}

void DesktopWindow::Refresh() {
    album_->Invalidate();
    storyboard_->Invalidate();
    timeline_->Invalidate();
    textList_->Invalidate();
    // tools_ is checked for null, since it is made only partway through the constructor.
    if (tools_)
        tools_->Refresh();
    UpdateCommands();
}

} // namespace orvik
