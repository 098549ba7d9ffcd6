#pragma once

#include "capture/CapturerQX.h"
#include "edit/CaptureQualityCommand.h"
#include "platform/gui/Toolkit.h"
#include "ui/ModePanel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class AlbumTasks;
class LevelBars;
class DesktopEditor;
class ICaptureDriver;
class SoundInput;

// Capture mode: the board's live picture in the player's place, Record and
// Stop (Esc stops too), and below it the sound input, the five picture
// settings, the recording level and balance with the input's meter, the
// quality (an undoable step) and the counts of the recording: the pictures
// kept and dropped and its time, while it runs and after it. The board is the one
// `orvik capture` opens (ORVIK_BOARD, else the test-pattern board). A
// finished recording becomes the album's tape, its scenes found off the
// user-interface thread.
//
// Used on the user-interface thread only.
class CapturePanel : public ModePanel, private CaptureWindowHooks, private CaptureQualityHooks {
public:
    CapturePanel(gui::Toolkit& toolkit, gui::Frame& frame, DesktopEditor& editor,
                 AlbumTasks& album);
    ~CapturePanel() override;
    CapturePanel(const CapturePanel&) = delete;
    CapturePanel& operator=(const CapturePanel&) = delete;

    void Activate(bool active) override;
    bool MayLeave() override;
    // Esc: stops a recording. True when it was taken.
    bool KeyDown(int key);

    bool Record();
    void Stop();
    bool IsRecording() const;
    // Pictures the live picture has shown, the recording's file and its
    // seconds so far (while recording).
    int64_t PicturesShown() const { return picturesShown_; }
    const std::string& RecordingFile() const { return recordingFile_; }
    double SecondsRecorded() const;
    // The input meter's levels as shown (0 .. 100).
    int Level(int channel) const { return levels_[channel & 1]; }
    // The counts the board reported for the last recording.
    const RecordingReport& LastReport() const { return report_; }
    // The quality preset the board records with (0: no board).
    int32_t BoardQuality() const { return capturer_ ? capturer_->GetQuality() : 0; }
    // Told when a finished recording is the album's tape with its scenes.
    std::function<void(const std::string& path)> recorded;
    // Told when a recording starts (true) and when it has ended or failed
    // to start (false): the main window's capture lock.
    std::function<void(bool running)> runningChanged;

private:
    class LivePicture;

    void Build();
    bool OpenBoard();
    void CloseBoard();
    void Tick();
    void ShowState();
    void SetRunning(bool running);
    // Closes the board and hands the album back to its tapes.
    void Leave();
    void RecordingStarted(const std::string& path) override;
    void RecordingEnded(const std::string& path, const RecordingReport& report) override;
    void CaptureQualityChanged(int32_t preset) override;
    // The counts line: the pictures kept and dropped (so far, while a
    // recording runs) and the seconds recorded.
    std::string CountsText() const;

    gui::Toolkit& toolkit_;
    gui::Frame& frame_;
    DesktopEditor& editor_;
    AlbumTasks& album_;
    gui::Form* picture_ = nullptr; // the frame owns the forms
    gui::Form* controls_ = nullptr;
    std::unique_ptr<LivePicture> live_;
    std::unique_ptr<LevelBars> meter_;
    std::unique_ptr<SoundInput> sound_;
    std::unique_ptr<ICaptureDriver> board_;
    std::unique_ptr<CapturerQX> capturer_;
    // Whether this panel still lives for what the board's thread posted.
    std::shared_ptr<bool> alive_;
    PictureSettings look_;
    int timer_ = 0;
    int64_t picturesShown_ = 0;
    std::string recordingFile_;
    std::chrono::steady_clock::time_point recordingSince_{};
    RecordingReport report_;
    double lastSeconds_ = 0; // how long the last recording ran
    bool active_ = false;
    bool running_ = false;    // as last told through runningChanged
    bool endPending_ = false; // stopped; the end report is still to come
    int levels_[2] = {0, 0};  // the meter's last levels
};

} // namespace orvik
