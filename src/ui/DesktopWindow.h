#pragma once

#include "app/AppMode.h"
#include "platform/gui/Toolkit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class AlbumPane;
class AlbumTasks;
class DesktopEditor;
class DesktopMenus;
class FilesPane;
class HelpWindows;
class FullScreenPreview;
class ModePanel;
class OrvikApp;
struct PictureTools;
class PlayerPane;
class SoundOutputMeter;
class SoundTools;
class StoryboardPane;
class TextListPane;
class TimelinePane;
class TitleTool;
class Toolbox;
class TransitionsPane;

// The main window in Edit mode: the mode tabs with the named Undo and Redo
// along the top, the library (scene album, transitions, pictures and
// titles, sounds) on the left, the player on the right, and the movie
// window with its three views along the bottom. Every change of the movie
// goes through the DesktopEditor.
//
// Used on the user-interface thread only.
class DesktopWindow {
public:
    // The commands of the buttons and menus.
    enum CommandId : uint32_t {
        kCaptureMode = 0x8001,
        kEditMode,
        kMakeMovieMode,
        kSave,
        kClose,
        kCut,
        kCopy,
        kPaste,
        kDelete,
        kSelectAll,
        kSplit,
        kStoryboard,
        kTimeline,
        kTextList,
        kWholeMovie,
        kZoom1s,
        kZoom10s,
        kZoom30s,
        kZoom1min,
        kZoom5min,
        kZoom20min,
        kZoom1h,
        kPlay,
        kStop,
        kPlaySelection,
        kFastPlay,
        kFastReverse,
        kStepBack,
        kStepForward,
        kScenes,
        kTransitions,
        kGraphics,
        kSounds,
        kOpenTape,
        kDetectScenes,
        kSubdivideScenes,
        kCombineScenes,
        kSplitScene,
        kNew,
        kOpen,
        kSaveAs,
        kRecent1, // the recent projects, newest first
        kRecentLast = kRecent1 + 3,
        kLoopPlay,
        kLoopSelection,
        kSetThumbnail,
        kFullScreen,
        kUndoHistory,
        kPreferences,
    };
    // How often an unsaved movie is copied to the autosave file when the
    // settings say nothing ("Autosave minutes", 0 never).
    static constexpr int kAutosaveMs = 3 * 60 * 1000;
    // The interval the settings ask for, in milliseconds (0: none).
    int AutosaveMs() const;

    DesktopWindow(gui::Toolkit& toolkit, OrvikApp& app);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Shows the window at the layout's size.
    void Show();
    gui::Frame& GetFrame() { return *frame_; }
    DesktopEditor& Editor() { return *editor_; }
    PlayerPane& Player() { return *player_; }
    SoundOutputMeter& PlayerMeter() { return *playerMeter_; }
    TimelinePane& Timeline() { return *timeline_; }
    AlbumPane& Album() { return *album_; }
    gui::Pane* Transitions();
    AlbumTasks& AlbumWork() { return *albumTasks_; }
    // The panel of the Capture or Make Movie mode (null for Edit).
    ModePanel* PanelFor(AppMode mode) { return PanelOf(mode); }
    StoryboardPane& Storyboard() { return *storyboard_; }
    TextListPane& TextList() { return *textList_; }
    Toolbox& GetToolbox() { return *toolbox_; }
    PictureTools& Tools() { return *tools_; }
    TitleTool& Titles() { return *titles_; }
    SoundTools& Sound() { return *soundTools_; }
    HelpWindows& Help() { return *help_; }

    void OnCommand(uint32_t id);
    // The movie view (1 storyboard, 2 timeline, 3 text list), saved to
    // "Movie view".
    void ShowMovieView(int kind);
    int MovieView() const { return movieView_; }
    // The window's size for "Force resolution" (1: 800 x 600, 2: 1024 x
    // 768, else the screen's, at least 800 x 600).
    static void LayoutSize(int forceResolution, int screenWidth, int screenHeight, int& width,
                           int& height);
    // The main frame's caption: the product, the document and " *" while
    // it has unsaved changes.
    std::string Caption() const;
    // Asks whether to save a changed movie; false keeps the window open.
    bool QueryClose();
    // A later start handed a project over: it opens here.
    void OpenHandedOver();
    // File New: an empty movie, after asking about unsaved changes.
    bool NewProject();
    // Opens `path` after asking about unsaved changes; false when the
    // person kept the movie or the file could not be opened (told).
    bool OpenProject(const std::string& path);
    // Saves the movie; a new one asks for its name first (Save As).
    bool SaveMovie();
    // Asks for a name and saves the movie there, making missing folders.
    bool SaveMovieAs();
    // The autosave: its interval (0 stops it), and one run of it now.
    void SetAutosaveInterval(int milliseconds);
    bool AutosaveNow();
    // At start: a copy the last run left behind is offered back; true when
    // the movie was recovered.
    bool OfferRecovery();
    // Redraws every view and brings the menus and buttons up to date.
    void Refresh();
    FullScreenPreview& FullScreen() { return *fullScreen_; }
    // Files dropped from outside: a video opens as the album's tape, a
    // picture or title goes to the end of the movie, a sound to the play
    // position, each as the library's drags put them; any other file is
    // named in one message.
    void ImportFiles(const std::vector<std::string>& paths);
    // Edit > Undo History: the names of the undoable steps, newest first;
    // Undo takes the chosen one back with every step after it.
    void ShowUndoHistory();
    // Edit > Preferences: the settings a person at home changes; what OK
    // wrote takes effect at once.
    bool ShowPreferences();

private:
    void BuildCommands();
    void UpdateCommands();
    void ShowMode(AppMode mode);
    ModePanel* PanelOf(AppMode mode);
    void RefreshFolders();
    // Asks whether to save a changed movie: false when the person cancelled
    // (or the save failed).
    bool QuerySave();
    // Saves to `path`, which the movie then has as its own.
    bool SaveTo(const std::string& path);
    // The File menu's recent projects, as the list now holds them.
    void UpdateRecent();
    // The movie's path is its file's: the edit language and the folders
    // follow it.
    void FollowMoviePath();
    // The player, standing still, shows the picture at its position (a
    // movie just opened shows its first).
    void ShowStill();

    gui::Toolkit& toolkit_;
    OrvikApp& app_;
    std::unique_ptr<gui::Frame> frame_;
    std::unique_ptr<DesktopEditor> editor_;
    std::unique_ptr<AlbumPane> album_;
    std::unique_ptr<AlbumTasks> albumTasks_;
    gui::Form* albumPage_ = nullptr; // the frame's
    std::unique_ptr<TransitionsPane> transitions_;
    std::unique_ptr<FilesPane> graphics_;
    std::unique_ptr<FilesPane> sounds_;
    std::unique_ptr<PlayerPane> player_;
    std::unique_ptr<SoundOutputMeter> playerMeter_;
    std::unique_ptr<FullScreenPreview> fullScreen_;
    std::unique_ptr<StoryboardPane> storyboard_;
    std::unique_ptr<TimelinePane> timeline_;
    std::unique_ptr<TextListPane> textList_;
    // The toolbox and its picture and title tools (they use the views
    // above, so they go first).
    std::unique_ptr<Toolbox> toolbox_;
    std::unique_ptr<PictureTools> tools_;
    std::unique_ptr<TitleTool> titles_;
    // The Capture and Make Movie modes' panels (null until built). The
    // window, and the forms it owns, goes before them: a panel's
    // destructor must not touch its forms.
    std::unique_ptr<ModePanel> capturePanel_;
    std::unique_ptr<ModePanel> makeMoviePanel_;
    AppMode shownMode_ = AppMode::edit;
    int movieView_ = 1;
    std::string caption_;
    std::vector<std::string> recent_;
    int autosaveTimer_ = 0;
    // The audio, CD, voice-over and music tools (they go first).
    std::unique_ptr<SoundTools> soundTools_;
    // The Help menu's windows (they go first).
    std::unique_ptr<HelpWindows> help_;
    // The menu bar and the modes' popups.
    std::unique_ptr<DesktopMenus> menus_;
};

} // namespace orvik
