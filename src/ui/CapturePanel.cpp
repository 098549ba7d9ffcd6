/*
 * Runs capture mode. Activate builds the two forms once, opens the board, and starts a 100 ms Tick
 * that copies the board's frame into the live picture, feeds the input meter and, while recording,
 * refreshes the state line. OpenBoard opens a 22050 Hz stereo sound input, or goes on without
 * sound, then the board named by ORVIK_BOARD (or "test"), then a CapturerQX whose board-thread
 * callbacks are posted to this thread behind the shared alive_ flag. Record and Stop drive the
 * capturer. RecordingStarted and RecordingEnded come back through the hooks and tell the album to
 * begin, end or fail the capture; a good recording is opened as the album's tape. Leaving the mode
 * waits for a pending end report before it closes the board.
 */
#include "ui/CapturePanel.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "base/Version.h"
#include "edit/TapeAlbum.h"
#include "platform/audio/SoundInput.h"
#include "platform/board/BoardChoice.h"
#include "platform/fs/Places.h"
#include "platform/gui/UserInterface.h"
#include "ui/AlbumTasks.h"
#include "ui/DesktopEditor.h"
#include "ui/LibraryPanes.h"
#include "ui/MoviePanes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvik {

namespace {

// The names and the texts share the index 0..4, and PictureValue maps that same index to a field;
// any index above 3 gives saturation.
const char* const kPictureNames[5] = {"brightness", "contrast", "sharpness", "hue", "saturation"};
const char* const kPictureTexts[5] = {"Brightness", "Contrast", "Sharpness", "Hue", "Saturation"};

int& PictureValue(PictureSettings& look, int i) {
    switch (i) {
    case 0:
        return look.brightness;
    case 1:
        return look.contrast;
    case 2:
        return look.sharpness;
    case 3:
        return look.hue;
    default:
        return look.saturation;
    }
}

void Tell(const std::string& text) {
    UserInterface::Current().MessageBox(text, kProductName, UserInterface::ok,
                                        UserInterface::warning);
}

} // namespace

// The board's picture, as the board last gave it, scaled into the pane with
// its proportions kept.
class CapturePanel::LivePicture : public gui::Pane {
public:
    void Paint(gui::Canvas& canvas, int width, int height) override {
        canvas.Fill({0, 0, width, height}, {0, 0, 0});
        if (rgb.empty() || w <= 0 || h <= 0) {
            canvas.Text({0, 0, width, height}, "No picture from the board", look::kDimText,
                        gui::Canvas::center);
            return;
        }
        // The picture is scaled to fit: first full width, then full height if it comes out too
        // tall. A 320x240 frame in a 400x200 pane gives fh 300, more than 200, so fh becomes 200
        // and fw 266, placed at x 67. The 64-bit products keep large sizes from overflowing.
        int fw = width, fh = static_cast<int>(int64_t{width} * h / w);
        if (fh > height) {
            fh = height;
            fw = static_cast<int>(int64_t{height} * w / h);
        }
        // The row stride is w*3 because Tick stores packed, top-down RGB rows.
        canvas.Image({(width - fw) / 2, (height - fh) / 2, fw, fh}, rgb.data(), w, h, w * 3);
        if (recording)
            canvas.Fill({8, 8, 12, 12}, {220, 30, 30});
    }
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    bool recording = false;
};

CapturePanel::CapturePanel(gui::Toolkit& toolkit, gui::Frame& frame, DesktopEditor& editor,
                           AlbumTasks& album)
    : toolkit_(toolkit), frame_(frame), editor_(editor), album_(album),
      live_(std::make_unique<LivePicture>()), meter_(std::make_unique<LevelBars>(2)) {
    // The panel is registered for quality changes; the destructor unregisters it only while it is
    // still the installed one.
    CaptureQualityHooks::Install(this);
}

CapturePanel::~CapturePanel() {
    if (CaptureQualityHooks::Installed() == this)
        CaptureQualityHooks::Install(nullptr);
    // The forms are the frame's and may be gone: only the board stops here.
    if (timer_)
        toolkit_.StopTimer(timer_);
    timer_ = 0;
    // CloseBoard clears alive_, so anything the board's thread still posts is dropped.
    CloseBoard();
}

void CapturePanel::Build() {
    // picture_ is set only at the end of Build, so the forms are built once.
    if (picture_)
        return;
    SettingsBase* settings = SettingsBase::Current();
    gui::Form& p = frame_.AddForm(gui::Frame::Area::player, "capturePanel");
    p.AddPane("livePicture", live_.get(), 320, 240, true);
    p.NewRow();
    p.AddButton("captureRecord", "Record", [this] { Record(); });
    p.AddButton("captureStop", "Stop", [this] { Stop(); });
    p.AddText("captureState", "");
    p.AddStretch();
    p.NewRow();
    // The input's meter: the two channels' levels.
    p.AddText("", "Sound");
    p.AddPane("inputMeter", meter_.get(), 200, 12);
    p.NewRow();
    p.AddText("captureCounts", "");
    picture_ = &p;

    gui::Form& c = frame_.AddForm(gui::Frame::Area::movie, "captureControls");
    c.AddText("", "Sound from");
    int input = settings ? settings->Number(SettingsBase::Key::audioInput) : 0;
    // Only a stored 1 selects the microphone; any other value shows line in.
    c.AddChoice("audioInput", {"Line in", "Microphone"}, input == 1 ? 1 : 0, [this](int chosen) {
        if (SettingsBase* s = SettingsBase::Current())
            s->SetNumber(SettingsBase::Key::audioInput, chosen);
        // The meter listens to the line chosen now.
        if (capturer_ && sound_ && sound_->IsOpen() && capturer_->IsMetering()) {
            capturer_->MeterOff();
            capturer_->MeterOn(*sound_);
        }
    });
    c.AddText("", "Level");
    c.AddSlider("recordLevel", 0, 100, 50, [this](int volume) {
        if (!capturer_)
            return;
        // Only the volume changes; the board's current balance is kept.
        int32_t balance = 0, old = 0;
        capturer_->GetRecordBalance(balance, old);
        capturer_->SetRecordBalance(balance, volume);
    });
    c.AddText("", "Balance");
    c.AddSlider("recordBalance", -100, 100, 0, [this](int balance) {
        if (!capturer_)
            return;
        // Only the balance changes; the board's current volume is kept.
        int32_t old = 0, volume = 0;
        capturer_->GetRecordBalance(old, volume);
        capturer_->SetRecordBalance(balance, volume);
    });
    c.NewRow();
    for (int i = 0; i < 5; ++i) {
        c.AddText("", kPictureTexts[i]);
        // Each change is kept in look_, so a board opened later and each Record start with the
        // same settings.
        c.AddSlider(kPictureNames[i], 0, 255, PictureValue(look_, i), [this, i](int value) {
            PictureValue(look_, i) = value;
            if (capturer_)
                capturer_->SetPictureSettings(look_);
        });
        // Three settings go on the first row and two on the second.
        if (i == 2)
            c.NewRow();
    }
    c.NewRow();
    c.AddText("", "Quality");
    int quality = settings ? settings->Number(SettingsBase::Key::captureVideoQuality) : 3;
    // The stored preset is clamped to 1..5 and shown at index preset-1. Choosing the preset
    // already in force runs no command.
    c.AddChoice("quality", {"1 (smallest)", "2", "3", "4", "5 (best)"},
                std::clamp(quality, 1, 5) - 1, [](int chosen) {
                    // The setting and the board follow through the hooks.
                    if (chosen + 1 != CaptureQualityCommand::CurrentPreset())
                        CaptureQualityCommand(chosen + 1).Execute();
                });
    c.AddStretch();
    controls_ = &c;
}

bool CapturePanel::OpenBoard() {
    // When a board is already open, nothing is done.
    if (board_)
        return true;
    SettingsBase* settings = SettingsBase::Current();
    const char* chosen = std::getenv("ORVIK_BOARD");
    // An unset or empty ORVIK_BOARD means the test board.
    std::string spec = chosen && *chosen ? chosen : "test";
    int standard = settings ? settings->Number(SettingsBase::Key::videoStandard) : 0;
    sound_ = std::make_unique<SoundInput>();
    if (!sound_->Open(22050, 2))
        LogMessage("CapturePanel: recording without sound (%s)\n", sound_->Error().c_str());
    std::string error;
    board_ = orvik::OpenBoard(spec, standard, sound_->IsOpen() ? sound_.get() : nullptr, error);
    // When the board fails, the sound input is dropped too, so the next OpenBoard starts from
    // scratch.
    if (!board_) {
        sound_.reset();
        Tell("The capture board does not open: " + error);
        return false;
    }
    capturer_ = std::make_unique<CapturerQX>(*board_, sound_->IsOpen() ? sound_.get() : nullptr);
    // The end of a recording comes on the board's thread: it is posted here,
    // and dropped when this board has gone in between.
    alive_ = std::make_shared<bool>(true);
    gui::Toolkit& toolkit = toolkit_;
    // Each posted job holds a copy of the flag, so it can still check it after CloseBoard has
    // cleared it.
    capturer_->SetPoster([alive = alive_, &toolkit](std::function<void()> work) {
        toolkit.Post([alive, work = std::move(work)] {
            if (*alive)
                work();
        });
    });
    capturer_->Attach(this);
    capturer_->SetPictureSettings(look_);
    int quality = settings ? settings->Number(SettingsBase::Key::captureVideoQuality) : 3;
    capturer_->SetQuality(std::clamp(quality, 1, 5));
    // A failed preview closes the capturer, the board and the sound input again.
    if (!capturer_->StartPreview()) {
        Tell("The capture board shows no picture.");
        CloseBoard();
        return false;
    }
    return true;
}

void CapturePanel::CloseBoard() {
    if (alive_)
        *alive_ = false;
    endPending_ = false; // what the board still posts is dropped
    if (capturer_)
        capturer_->Attach(nullptr);
    capturer_.reset();
    board_.reset();
    sound_.reset();
}

void CapturePanel::Activate(bool active) {
    // When the state is unchanged it returns early, except that activating while no board is open
    // tries to open one again.
    if (active == active_ && !(active && !board_))
        return;
    active_ = active;
    if (active) {
        Build();
        frame_.ShowForm(*picture_);
        frame_.ShowForm(*controls_);
        if (OpenBoard()) {
            // The sliders take the level and balance the board already has.
            int32_t balance = 0, volume = 0;
            capturer_->GetRecordBalance(balance, volume);
            controls_->SetValue("recordLevel", volume);
            controls_->SetValue("recordBalance", balance);
        }
        if (!timer_)
            timer_ = toolkit_.StartTimer(100, [this] { Tick(); });
        ShowState();
        return;
    }
    if (timer_)
        toolkit_.StopTimer(timer_);
    timer_ = 0;
    Stop();
    // When no end report is awaited, the mode is left at once.
    if (!endPending_) {
        Leave();
        return;
    }
    // The board has closed the file when Stop returns and its end report is
    // posted: the board closes after it, so that the recording still
    // becomes the album's tape with its scenes (unless Capture mode is back
    // by then).
    toolkit_.Post([this, alive = alive_] {
        if (*alive && !active_)
            Leave();
    });
}

void CapturePanel::Leave() {
    CloseBoard();
    // running is cleared here as well, so the main window's lock is released even if no end report
    // came.
    SetRunning(false);
    editor_.Album().LeaveCapture();
}

void CapturePanel::SetRunning(bool running) {
    if (running == running_)
        return;
    running_ = running;
    if (runningChanged)
        runningChanged(running);
}

bool CapturePanel::MayLeave() {
    // On Yes the recording stops; its end report still comes later, posted.
    if (!IsRecording())
        return true;
    UserInterface::Answer answer = UserInterface::Current().MessageBox(
        "A recording is running. Stop it and go on? (No keeps recording.)", kProductName,
        UserInterface::yesNo, UserInterface::question);
    if (answer != UserInterface::answerYes)
        return false;
    Stop();
    return true;
}

bool CapturePanel::KeyDown(int key) {
    // Only Esc during a recording is taken; every other key is left to the caller.
    if (key != gui::kKeyEscape || !IsRecording())
        return false;
    Stop();
    return true;
}

bool CapturePanel::IsRecording() const {
    return capturer_ && capturer_->IsCapturing();
}

double CapturePanel::SecondsRecorded() const {
    if (!IsRecording())
        return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingSince_)
        .count();
}

bool CapturePanel::Record() {
    if (IsRecording())
        return true;
    if (!capturer_ && !OpenBoard())
        return false;
    if (album_.Busy()) {
        Tell("The album is still finding scenes: wait for it, or cancel it, then record.");
        return false;
    }
    SettingsBase* settings = SettingsBase::Current();
    // Without settings no capture file name can be made, so recording is refused.
    if (!settings)
        return false;
    std::string path = CapturerQX::NextCaptureFile(*settings);
    capturer_->SetCaptureFile(path);
    capturer_->SetPictureSettings(look_);
    // When starting fails, the album is told, running is cleared and the user sees the path, plus
    // the reason when StartError gives one.
    if (!capturer_->StartCapture()) {
        editor_.Album().CaptureFailed();
        SetRunning(false);
        ShowState();
        const std::string& why = capturer_->StartError();
        Tell("Cannot record into " + path + (why.empty() ? "." : ": " + why + "."));
        return false;
    }
    ShowState();
    return true;
}

void CapturePanel::Stop() {
    if (!IsRecording())
        return;
    // The time is measured before stopping, because SecondsRecorded gives 0 once nothing is
    // recording.
    lastSeconds_ = SecondsRecorded();
    // The board closes the file; its report comes posted (RecordingEnded).
    capturer_->StopCapture();
    // endPending_ is what makes Activate(false) wait before it closes the board.
    endPending_ = true;
    ShowState();
}

void CapturePanel::RecordingStarted(const std::string& path) {
    recordingFile_ = path;
    // The clock, the seconds and the counts start again for each recording.
    recordingSince_ = std::chrono::steady_clock::now();
    lastSeconds_ = 0;
    report_ = RecordingReport();
    SetRunning(true);
    editor_.Album().BeginCapture(path);
    album_.Pane().Invalidate();
}

void CapturePanel::RecordingEnded(const std::string& path, const RecordingReport& report) {
    // RecordingStarted sets lastSeconds_ to 0, and Stop sets it, so 0 here means no Stop came
    // first.
    if (lastSeconds_ == 0) // it ended by itself
        lastSeconds_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingSince_)
                .count();
    report_ = report;
    endPending_ = false;
    SetRunning(false);
    editor_.Album().EndCapture();
    ShowState();
    // A failed recording is marked failed in the album, and no tape is opened.
    if (!report.ok) {
        Tell("The recording failed: " + report.error);
        editor_.Album().CaptureFailed();
        album_.Pane().Invalidate();
        return;
    }
    // The new tape in the album, its scenes found off this thread.
    if (!album_.OpenTape(path))
        Tell("Cannot show " + path + " in the album.");
    else if (recorded)
        recorded(path);
}

void CapturePanel::CaptureQualityChanged(int32_t preset) {
    // The presets 1..5 appear as the choices 0..4.
    if (controls_)
        controls_->SetValue("quality", preset - 1);
    // The board is told at once while it is open.
    if (capturer_)
        capturer_->SetQuality(preset);
}

void CapturePanel::Tick() {
    if (board_) {
        std::vector<uint8_t> bits;
        int w = 0, h = 0;
        // A frame is used only when its buffer holds at least w*h*3 bytes.
        if (board_->GrabFrame(bits, w, h) && w > 0 && h > 0 &&
            bits.size() >= static_cast<size_t>(w) * 3 * h) {
            // Bottom-up blue-green-red rows to top-down red-green-blue.
            live_->rgb.resize(static_cast<size_t>(w) * 3 * h);
            for (int y = 0; y < h; ++y) {
                // Output row y comes from input row h-1-y; with h 240, the top row reads input row
                // 239.
                const uint8_t* in = &bits[static_cast<size_t>(h - 1 - y) * w * 3];
                uint8_t* out = &live_->rgb[static_cast<size_t>(y) * w * 3];
                for (int x = 0; x < w; ++x) {
                    out[x * 3] = in[x * 3 + 2];
                    out[x * 3 + 1] = in[x * 3 + 1];
                    out[x * 3 + 2] = in[x * 3];
                }
            }
            live_->w = w;
            live_->h = h;
            ++picturesShown_;
        }
        // The picture is redrawn on every tick, even with no new frame, so the red mark follows
        // the recording state.
        live_->recording = IsRecording();
        live_->Invalidate();
    }
    if (capturer_ && capturer_->IsMetering()) {
        int32_t left = 0, right = 0;
        capturer_->GetLevels(left, right);
        levels_[0] = std::clamp(left, 0, 100);
        // A negative right level shows the left one on both bars.
        levels_[1] = std::clamp(right < 0 ? left : right, 0, 100);
        meter_->Set(levels_[0], levels_[1]);
    }
    if (IsRecording())
        ShowState();
}

void CapturePanel::ShowState() {
    if (!picture_)
        return;
    bool recording = IsRecording();
    // Record is offered only with a capturer open and no recording running; Stop only while
    // recording.
    picture_->SetEnabled("captureRecord", capturer_ != nullptr && !recording);
    picture_->SetEnabled("captureStop", recording);
    std::string state;
    if (!capturer_)
        state = "No board";
    else if (recording) {
        char text[64];
        // For example, "Recording 12.3 s (Esc stops)".
        snprintf(text, sizeof text, "Recording %.1f s (Esc stops)", SecondsRecorded());
        state = text;
    } else {
        state = "Live picture";
    }
    picture_->SetText("captureState", state);
    picture_->SetText("captureCounts", CountsText());
}

std::string CapturePanel::CountsText() const {
    // It starts from the last report's counts; while recording, the board's live counts replace
    // them.
    uint32_t frames = report_.frames, dropped = report_.droppedFrames;
    double seconds = 0;
    if (IsRecording()) {
        capturer_->GetCaptureCounts(frames, dropped);
        seconds = SecondsRecorded();
    } else {
        seconds = lastSeconds_;
    }
    char text[96];
    snprintf(text, sizeof text, "Frames %u, dropped %u, %.1f s", frames, dropped, seconds);
    std::string counts = text;
    // The file name is added once any recording has started, and it stays after the recording
    // ends.
    if (!recordingFile_.empty())
        counts += " - " + FileNameOf(recordingFile_);
    return counts;
}

} // namespace orvik
