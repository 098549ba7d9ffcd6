#pragma once

#include "base/RefPtr.h"
#include "capture/Capturer.h"
#include "platform/board/CaptureDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class Dib;
class SettingsBase;
class ICaptureDriver;
class SoundInput;

// What the capture window is told by the controller; called on the
// user-interface thread.
class CaptureWindowHooks {
public:
    virtual ~CaptureWindowHooks() = default;
    // A recording into `path` has started (the main window comes to the
    // front and locks the other modes; the scene album shows the file as
    // the tape being recorded).
    virtual void RecordingStarted(const std::string& /*path*/) {}
    // The board has closed the recording's file and reported its end.
    virtual void RecordingEnded(const std::string& /*path*/, const RecordingReport& /*report*/) {}
};

// The capture controller: a state machine in front of the board's capture
// driver (off, idle, preview, capture, grab preview) that repairs misordered
// requests and logs them, with the sound side of Capturer.
//
// Used on the user-interface thread. The driver reports the end of a
// recording on a thread of its own; the report is posted to the
// user-interface side (PumpEvents runs what was posted, as the window's
// message loop would), so no flag is ever polled across threads.
class CapturerQX : public Capturer {
public:
    enum State : int32_t { off = 0, idle = 1, preview = 2, capture = 3, grabPreview = 4 };

    // `driver` and `sound` (may be null: recordings without sound) are not
    // owned and must outlive the controller.
    CapturerQX(ICaptureDriver& driver, SoundInput* sound);
    ~CapturerQX() override;

    virtual bool IsPreviewing() const { return state_ == preview || state_ == grabPreview; }
    virtual bool IsCapturing() const { return state_ == capture; }
    virtual bool StartPreview();
    virtual void StopPreview();
    virtual bool StartCapture();
    virtual void StopCapture();
    virtual bool StartGrabPreview();
    virtual void StopGrabPreview();
    virtual void SetPreviewWindow(const PreviewPlacement& placement);
    // The pictures kept and dropped: so far while a recording runs (when
    // the board tells them as it goes), else those of the last recording.
    virtual void GetCaptureCounts(uint32_t& frames, uint32_t& dropped) const;
    virtual void StopAll();
    // Attaches to the capture window (opening the controller), or with null
    // detaches (everything stops; off).
    virtual void Attach(CaptureWindowHooks* window);
    virtual void SetCaptureFile(const std::string& path);
    virtual const std::string& GetCaptureFile() const { return captureFile_; }
    virtual void SetQuality(int32_t preset);
    int32_t GetQuality() const { return quality_; }
    // In grab preview: the still frame, taken from the board's driver (never
    // whatever bitmap the clipboard happens to hold); null otherwise. Grab
    // mode goes on.
    RefPtr<Dib> GrabFrame();

    State GetState() const { return state_; }
    void SetPictureSettings(const PictureSettings& picture) { picture_ = picture; }
    // The last recording's report, once its end has been handled.
    const RecordingReport& LastReport() const { return lastReport_; }
    // Why the last StartCapture that failed did (empty after one that
    // started).
    const std::string& StartError() const { return startError_; }

    // Runs what the driver's thread posted (the end of a recording).
    void PumpEvents();
    // How to reach the user-interface thread; the default queues for
    // PumpEvents. Called on the driver's thread.
    using Poster = std::function<void(std::function<void()>)>;
    void SetPoster(Poster poster) { poster_ = std::move(poster); }

    // Whether the "Video standard" setting may be given to the board (0, 1
    // or 2); any other value is logged.
    static bool InitVideoStandard(int32_t standard);
    // The next capture file: the folder and base name of the last one
    // ("Captured video file"), numbered so that no file is written over.
    static std::string NextCaptureFile(SettingsBase& settings);

private:
    void Open();
    bool DoStartPreview();
    void DoStopPreview();
    bool DoStartRecording();
    void EnterGrab();
    void LeaveGrab();
    void Post(std::function<void()> work);

    ICaptureDriver& driver_;
    SoundInput* sound_ = nullptr;
    CaptureWindowHooks* window_ = nullptr;
    State state_ = off;
    PreviewPlacement placement_;
    std::string captureFile_;
    std::string recordingFile_;
    int32_t quality_ = 3;
    PictureSettings picture_;
    RecordingReport lastReport_;
    std::string startError_;
    Poster poster_;

    // What the driver's thread posted, and whether this controller still
    // lives for it (both under the shared lock).
    struct Mailbox {
        std::mutex lock;
        std::deque<std::function<void()>> work;
        bool alive = true;
    };
    std::shared_ptr<Mailbox> mailbox_;
};

} // namespace orvik
