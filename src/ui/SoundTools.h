#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "platform/gui/Toolkit.h"
#include "platform/sys/WorkerThread.h"
#include "ui/ModePanel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class CdTool;
class Clip;
class CdTitleDlg;
class DesktopEditor;
class OrvikApp;
class Playee;
class Player;
class PlayerVoiceover;
class SoundInput;
class SonicDesktop;
class VoiceoverRecorder;
class VolumeChangerTool;
class AudioToolPanel;

class SoundTools;

// The CD tool: the title and tracks of the disc in the drive (or of the
// disc image the settings name), the title dialog for a disc seen for the
// first time, a preview of the chosen part of a track through the CD
// device, and the add button, which puts that part on the music track at
// the movie's position as one `insert cd` line of the editing language.
class CdToolWindow {
public:
    explicit CdToolWindow(SoundTools& tools);
    ~CdToolWindow();
    CdToolWindow(const CdToolWindow&) = delete;
    CdToolWindow& operator=(const CdToolWindow&) = delete;

    void Open();
    // Stops the preview and the poll timer and hides the window.
    void Close();
    bool IsOpen() const;
    gui::Dialog* Window() { return dialog_.get(); }
    CdTool* Tool() { return tool_.get(); }
    bool Previewing() const { return previewing_; }

    // The poll timer's tick: a new disc is registered (the title dialog
    // asks a disc without a title), and the lists follow.
    void Poll();
    void Preview();
    void StopPreview();
    bool Add();

private:
    void Build();
    bool AskTitle(CdTitleDlg& dialog);
    void ShowLists();
    void ShowTrackPart();
    void TickPreview();
    // The movie's first selected clip when it is a CD clip.
    Clip* SelectedCdClip();
    // The chosen part of the selected track, in whole seconds.
    int FromSeconds() const;
    int ToSeconds() const;

    SoundTools& tools_;
    std::unique_ptr<gui::Dialog> dialog_;
    std::unique_ptr<CdTool> tool_;
    int pollTimer_ = 0;
    int previewTimer_ = 0;
    bool previewing_ = false;
    int64_t previewFrom_ = 0;
    int64_t previewTo_ = 0;
    int limitSeconds_ = 0;
    // The selected CD clip the tool shows (null: it adds new clips).
    RefPtr<Clip> shownClip_;
};

// The voice-over tool: the microphone's recording level, a meter of the
// input moving while the recorder listens, the count-down, and the record
// button, which records while the movie plays from the position (the
// player in voice-over modes 6 and 7) until it is pressed again, the movie
// ends or a sound effect comes; the take lands on the sound-effects track.
class VoiceoverToolWindow {
public:
    explicit VoiceoverToolWindow(SoundTools& tools);
    ~VoiceoverToolWindow();
    VoiceoverToolWindow(const VoiceoverToolWindow&) = delete;
    VoiceoverToolWindow& operator=(const VoiceoverToolWindow&) = delete;

    void Open();
    // A running recording stops and is kept; the window hides.
    void Close();
    bool IsOpen() const;
    gui::Dialog* Window() { return dialog_.get(); }
    VoiceoverRecorder* Recorder() { return recorder_.get(); }

    // The record button: records, or stops the recording.
    void Record();
    // The 100 ms tick while the window is shown.
    void Tick();
    // The player's position while recording.
    Time RecordingPosition() const { return position_.load(); }
    // The largest level the meter showed since the window opened.
    int32_t PeakShown() const { return peakShown_; }
    // The count-down pictures shown so far.
    const std::vector<std::string>& CountdownShown() const { return countdown_; }

private:
    class Meter;
    void Build();
    void MakeRecorder();
    // Runs the window's events for `ms` (the count-down, the pause before
    // an automatic stop): the window stays alive and drawn meanwhile.
    void Wait(int ms);
    void ShowState();

    SoundTools& tools_;
    std::unique_ptr<gui::Dialog> dialog_;
    std::unique_ptr<Meter> meter_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Playee> playee_;
    std::unique_ptr<PlayerVoiceover> voicePlayer_;
    std::unique_ptr<SoundInput> input_;
    std::unique_ptr<VoiceoverRecorder> recorder_;
    std::atomic<Time> position_{0};
    int tickTimer_ = 0;
    int waiting_ = 0;
    bool closeAfterWait_ = false;
    int32_t peakShown_ = 0;
    std::vector<std::string> countdown_;
};

// The music tool: the styles, songs and versions of the music library,
// the piece's length, a preview, and the add button, which generates the
// piece and puts it on the music track (or, with a piece of generated music
// selected, changes it to the choices).
class MusicToolWindow {
public:
    explicit MusicToolWindow(SoundTools& tools);
    ~MusicToolWindow();
    MusicToolWindow(const MusicToolWindow&) = delete;
    MusicToolWindow& operator=(const MusicToolWindow&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;
    gui::Dialog* Window() { return dialog_.get(); }
    bool Previewing() const { return previewing_; }

    void Preview();
    void StopPreview();
    // Add, or Change when a generated-music clip is selected: the piece is
    // made on a thread of its own, then the command puts it in.
    bool Apply();
    // Whether a piece is being made.
    bool IsMaking() const { return making_ != nullptr; }
    // Stops waiting for the piece being made; nothing changes.
    void CancelMaking();
    // Refills the lists that would change.
    void RefreshLists();

private:
    // A piece being made: what it is, and the thread that composes it into
    // `path` (set before the thread starts; `result` and `done` by it). A
    // thread joined at the window's end that does not end in time is logged
    // and let go: it holds its piece and throws its file away itself.
    struct Making {
        std::array<std::string, 5> requests;
        Time duration = 0;
        Time start = 0;
        bool change = false;
        std::string path;
        int result = -1;
        std::atomic<bool> done{false};
        std::atomic<bool> cancelled{false};
        WorkerThread thread{"MusicTool"};
    };
    // Shows the tool idle again; joins the thread (`wait`), or leaves it to
    // end by itself and throw its piece away.
    std::shared_ptr<Making> EndMaking(bool wait);
    // Joins the threads of pieces given up that have ended (`all`: every
    // one, waiting for them).
    void JoinAbandoned(bool all);
    // The command with the piece made (or made by the service).
    bool Finish(const std::shared_ptr<Making>& job);
    void Build();
    Time Duration() const;
    std::string Chosen(const char* list) const;
    void Fill(const char* list, std::vector<std::string>& shown,
              const std::vector<std::string>& names);
    void ShowApply();

    SoundTools& tools_;
    std::unique_ptr<gui::Dialog> dialog_;
    std::vector<std::string> styles_, songs_, versions_;
    int discoveryTimer_ = 0;
    int previewTimer_ = 0;
    bool previewing_ = false;
    std::shared_ptr<Making> making_;
    std::vector<std::shared_ptr<Making>> abandoned_;
    int makingTimer_ = 0;
};

// The audio tool: the level of each sound track at the movie's position
// with its fade buttons (the volume tool's glide and fades), the level of
// the selected sound clip, and the master output volume.
class AudioToolWindow {
public:
    explicit AudioToolWindow(SoundTools& tools);
    ~AudioToolWindow();
    AudioToolWindow(const AudioToolWindow&) = delete;
    AudioToolWindow& operator=(const AudioToolWindow&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;
    gui::Dialog* Window() { return dialog_.get(); }
    void Refresh();

private:
    void Build();
    void SliderMoved(int32_t track, int level);
    void ClipLevel(int level);

    SoundTools& tools_;
    std::unique_ptr<gui::Dialog> dialog_;
    std::unique_ptr<AudioToolPanel> panel_;
    std::unique_ptr<VolumeChangerTool> volume_;
    int timer_ = 0;
    int idleTicks_ = 0;
};

// The sound tools of the toolbox: the audio, CD, voice-over and music
// tools, each a window of its own opened by its entry. Used on the
// user-interface thread only; every tool stops what it started (previews,
// recordings, timers) when it closes and when the tools go.
class SoundTools {
public:
    SoundTools(gui::Toolkit& toolkit, OrvikApp& app, DesktopEditor& editor);
    ~SoundTools();
    SoundTools(const SoundTools&) = delete;
    SoundTools& operator=(const SoundTools&) = delete;

    // The toolbox's buttons: "audioTool", "cdTool", "voiceoverTool",
    // "musicTool".
    std::vector<ToolEntry> Entries();

    CdToolWindow& Cd() { return *cd_; }
    VoiceoverToolWindow& Voiceover() { return *voiceover_; }
    MusicToolWindow& Music() { return *music_; }
    AudioToolWindow& Audio() { return *audio_; }

    gui::Toolkit& GetToolkit() { return toolkit_; }
    OrvikApp& App() { return app_; }
    DesktopEditor& Editor() { return editor_; }
    // The movie's position as the player shows it.
    Time Position() const { return position ? position() : 0; }
    // Shows a message to the person.
    void Tell(const std::string& text);
    // Tells the main window that the movie changed (views redraw, menus
    // update).
    void Changed();

    // Set by the main window: its player's position, and what stops it
    // (before a preview or a recording plays the sound of its own).
    std::function<Time()> position;
    std::function<void()> stopPlayer;

private:
    gui::Toolkit& toolkit_;
    OrvikApp& app_;
    DesktopEditor& editor_;
    std::unique_ptr<CdToolWindow> cd_;
    std::unique_ptr<VoiceoverToolWindow> voiceover_;
    std::unique_ptr<MusicToolWindow> music_;
    std::unique_ptr<AudioToolWindow> audio_;
};

} // namespace orvik
