/*
 * Drives the board's capture driver through the states off, idle, preview, capture and grab
 * preview. Each public Start or Stop call first leaves whatever state it finds, through
 * StopCapture, LeaveGrab or DoStopPreview, and then enters its target through the Do helpers. The
 * state changes only when the driver accepts. The end of a recording arrives on the driver's
 * thread and goes through the shared Mailbox, or through the poster when one is set. PumpEvents
 * then runs it on the user-interface side, where it stores the report and tells the window.
 * Attach(null) stops everything and delivers any waiting report before the window is dropped.
 */
#include "capture/CapturerQX.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "imaging/Dib.h"
#include "platform/audio/SoundInput.h"
#include "platform/fs/Places.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace orvik {

CapturerQX::CapturerQX(ICaptureDriver& driver, SoundInput* sound)
    : driver_(driver), sound_(sound), mailbox_(std::make_shared<Mailbox>()) {}

CapturerQX::~CapturerQX() {
    // Stops everything and runs pending work while the window is still known. Then, under the
    // lock, it marks the mailbox dead, so that a late report from the driver's thread finds alive
    // false and is dropped.
    Attach(nullptr);
    std::lock_guard<std::mutex> guard(mailbox_->lock);
    mailbox_->alive = false;
    mailbox_->work.clear();
}

std::string CapturerQX::NextCaptureFile(SettingsBase& settings) {
    std::string last = settings.GetCapturedVideoFile();
    // The folder comes from the capture-folder setting, or the videos folder when that is empty,
    // not from the last file's path.
    std::string folder = settings.GetCaptureFolder();
    if (folder.empty())
        folder = Places::VideosFolder();
    std::string base = FileNameOf(last);
    base = base.substr(0, base.size() - ExtensionOf(base).size());
    // Trailing digits are stripped, so "Holiday07.avi" gives base "Holiday" and the loop tries
    // Holiday01.avi, Holiday02.avi and so on. An empty or all-digit name falls back to "Capture".
    while (!base.empty() && isdigit(static_cast<unsigned char>(base.back())))
        base.pop_back();
    if (base.empty())
        base = "Capture";
    // Stops only at a name with no file; from 100 on, %02d writes three digits.
    for (int n = 1;; ++n) {
        char name[32];
        snprintf(name, sizeof name, "%02d.avi", n);
        std::string path = JoinPath(folder, base + name);
        if (!FileExists(path))
            return path;
    }
}

bool CapturerQX::InitVideoStandard(int32_t standard) {
    // Only checks the range; nothing is sent to the board here.
    if (standard < 0 || standard > 2) {
        LogMessage("CapturerQX::InitVideoStandard() called with bogus video standard\n");
        return false;
    }
    return true;
}

void CapturerQX::Open() {
    // Only an off controller becomes idle; every other state is left as it is.
    if (state_ == off)
        state_ = idle;
}

bool CapturerQX::DoStartPreview() {
    if (!driver_.ShowPreview(placement_))
        return false;
    // The state moves to preview only after the driver shows the picture; the meter starts only
    // with an open sound input.
    state_ = preview;
    if (sound_ && sound_->IsOpen())
        MeterOn(*sound_);
    return true;
}

void CapturerQX::DoStopPreview() {
    driver_.StopPreview();
    state_ = idle;
    MeterOff();
}

void CapturerQX::EnterGrab() {
    // Callers check state_ == grabPreview afterwards, because a refusal leaves the state
    // unchanged.
    if (driver_.EnterGrabMode())
        state_ = grabPreview;
}

void CapturerQX::LeaveGrab() {
    driver_.LeaveGrabMode();
    state_ = idle;
}

bool CapturerQX::StartPreview() {
    switch (state_) {
    case off:
        Open();
        return DoStartPreview();
    case idle:
        return DoStartPreview();
    case preview:
        return true;
    case capture:
        // StopCapture leaves the state at preview, and then the preview is shown again.
        StopCapture();
        return DoStartPreview();
    case grabPreview:
        StopGrabPreview();
        return DoStartPreview();
    }
    return false;
}

void CapturerQX::StopPreview() {
    switch (state_) {
    case off:
    case idle:
        return;
    case preview:
        DoStopPreview();
        return;
    case capture:
        LogMessage("Capture stopped with StopPreview!\n");
        StopCapture();
        DoStopPreview();
        return;
    case grabPreview:
        LogMessage("Grab Preview stopped with StopPreview!\n");
        LeaveGrab();
        return;
    }
}

bool CapturerQX::StartCapture() {
    switch (state_) {
    case off:
        Open();
        // Short-circuit: recording is attempted only once the preview has started.
        return DoStartPreview() && DoStartRecording();
    case idle:
        return DoStartPreview() && DoStartRecording();
    case preview:
        return DoStartRecording();
    case capture:
        return true;
    case grabPreview:
        StopGrabPreview();
        return DoStartPreview() && DoStartRecording();
    }
    return false;
}

bool CapturerQX::DoStartRecording() {
    // The sound input is the one the meter listens to; a recording hears it
    // too. Without it the recording goes on silent, and says so.
    bool withSound = sound_ && sound_->IsOpen();
    if (!withSound)
        LogMessage("CapturerQX::StartCapture() - no sound input; recording without sound\n");
    // Cleared so that a failed start shows neither an old report nor an old reason.
    lastReport_ = RecordingReport();
    startError_.clear();
    // A fresh home has no capture folder yet: the first recording makes it.
    // One that cannot be made fails the start, which says why.
    std::string folderError;
    // A bare file name has no folder and skips the folder check.
    if (std::string folder = FolderOf(captureFile_);
        !folder.empty() && !Places::EnsureFolder(folder, &folderError)) {
        LogMessage("CapturerQX::StartCapture() - %s\n", folderError.c_str());
        startError_ = "cannot make its folder " + folderError;
        return false;
    }
    recordingFile_ = captureFile_;
    if (window_)
        window_->RecordingStarted(recordingFile_);
    std::weak_ptr<Mailbox> mailbox = mailbox_;
    std::string file = recordingFile_;
    // On the driver's thread: the report goes to the user-interface side.
    auto onEnd = [this, mailbox, file](const RecordingReport& report) {
        auto box = mailbox.lock();
        if (!box)
            return;
        // Runs on the user-interface side, where lastReport_ and the window are touched.
        std::function<void()> work = [this, file, report] {
            lastReport_ = report;
            if (window_)
                window_->RecordingEnded(file, report);
        };
        {
            std::lock_guard<std::mutex> guard(box->lock);
            if (!box->alive)
                return;
            // The alive check and the queueing share the lock with the destructor. With a poster
            // set, the work is handed on outside the lock.
            if (!poster_) {
                box->work.push_back(std::move(work));
                return;
            }
        }
        poster_(std::move(work));
    };
    if (!driver_.StartRecording(recordingFile_, quality_, 0, picture_, withSound, onEnd)) {
        LogMessage("CapturerQX::StartCapture: the board cannot record into %s\n",
                   recordingFile_.c_str());
        startError_ = "the board cannot record into it";
        return false;
    }
    // On refusal the state stays at preview, as DoStartPreview left it.
    state_ = capture;
    return true;
}

void CapturerQX::StopCapture() {
    if (state_ != capture)
        return;
    // Returns once the board has closed the file; its end report is then
    // waiting on the user-interface side.
    driver_.StopRecording();
    // The board's preview goes on after a recording, so the state returns to preview rather than
    // idle.
    state_ = preview;
}

bool CapturerQX::StartGrabPreview() {
    switch (state_) {
    case off:
        Open();
        return true;
    case idle:
        EnterGrab();
        return state_ == grabPreview;
    case preview:
        // StopPreview ends in idle with the meter off, which is what EnterGrab needs.
        StopPreview();
        EnterGrab();
        return state_ == grabPreview;
    case capture:
        LogMessage("Isn't that rather silly, stopping capture with StartGrabPreview?\n");
        StopCapture();
        EnterGrab();
        return state_ == grabPreview;
    case grabPreview:
        return true;
    }
    return false;
}

void CapturerQX::StopGrabPreview() {
    switch (state_) {
    case off:
    case idle:
        return;
    case preview:
        LogMessage("Preview stopped with StopGrabPreview!\n");
        StopPreview();
        return;
    case capture:
        LogMessage("Capture stopped with StopGrabPreview!\n");
        StopCapture();
        StopPreview();
        return;
    case grabPreview:
        LeaveGrab();
        return;
    }
}

void CapturerQX::SetPreviewWindow(const PreviewPlacement& placement) {
    placement_ = placement;
}

void CapturerQX::GetCaptureCounts(uint32_t& frames, uint32_t& dropped) const {
    // While recording: what the board has kept and dropped so far.
    if (state_ == capture && driver_.RecordingCounts(frames, dropped))
        return;
    frames = lastReport_.frames;
    dropped = lastReport_.droppedFrames;
}

void CapturerQX::StopAll() {
    switch (state_) {
    case off:
    case idle:
        return;
    case preview:
        StopPreview();
        return;
    case capture:
        StopCapture();
        StopPreview();
        return;
    case grabPreview:
        StopGrabPreview();
        return;
    }
}

void CapturerQX::Attach(CaptureWindowHooks* window) {
    if (window) {
        window_ = window;
        Open();
        return;
    }
    // Attaching never stops anything; detaching stops whatever runs and ends in off.
    if (state_ != off) {
        StopAll();
        state_ = off;
    }
    // The window is cleared only after pumping, so a queued end report still reaches it.
    PumpEvents(); // an end report still waiting reaches the window it was for
    window_ = nullptr;
}

void CapturerQX::SetCaptureFile(const std::string& path) {
    // Ignored while off, so a path set before Attach is lost.
    if (state_ != off)
        captureFile_ = path;
}

void CapturerQX::SetQuality(int32_t preset) {
    quality_ = preset;
}

RefPtr<Dib> CapturerQX::GrabFrame() {
    if (state_ != grabPreview)
        return nullptr;
    std::vector<uint8_t> bits;
    int width = 0, height = 0;
    // The driver's rows are packed at width·3 bytes each; a buffer shorter than width·3·height is
    // refused before copying.
    if (!driver_.GrabFrame(bits, width, height) || width <= 0 || height <= 0 ||
        bits.size() < static_cast<size_t>(width) * 3 * height) {
        LogMessage("CapturerQX::GrabFrame: the board gave no frame\n");
        return nullptr;
    }
    RefPtr<Dib> frame = new Dib;
    if (!frame->Create(width, height, 24))
        return nullptr;
    const size_t row = static_cast<size_t>(width) * 3;
    // Copies row by row, because the Dib's LineSize may add padding that the packed source lacks.
    for (int y = 0; y < height; ++y)
        std::memcpy(frame->Bits() + static_cast<size_t>(y) * frame->LineSize(), &bits[y * row],
                    row);
    return frame;
}

void CapturerQX::PumpEvents() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> guard(mailbox_->lock);
        // Swapped out under the lock and run outside it, so work that takes the lock or posts
        // again cannot deadlock. Anything posted meanwhile waits for the next pump.
        work.swap(mailbox_->work);
    }
    for (auto& w : work)
        w();
}

} // namespace orvik
