#pragma once

#include "base/RefPtr.h"
#include "base/Subscriber.h"
#include "edit/VolumeHooks.h"
#include "output/Conformer.h"
#include "output/TapeSegments.h"
#include "output/VideoMaker.h"
#include "platform/audio/OutputLevel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class ClipList;
class VideoPlayee;

// The tape panel without its window: the steps from a movie to a board that
// holds its play lists (prepare, wait for the user, conform, pre-render,
// ready), the timers that drive them, the free-space watch and the master
// volume. What the panel shows goes through the hooks below; a program
// without a window leaves them empty.
//
// Used on the user-interface thread. The step machine, the timers and Stop
// run under the player's lock (given at construction) so that they never
// run while the player works on the playee; a prompt is shown only after
// that lock is let go.
class VideoConformer : public Conformer, public Subscriber, public MasterVolumeHooks {
public:
    enum Step : int32_t {
        hidden = 0,
        prepare = 1,
        idle = 2,
        startConforming = 3,
        conforming = 4,
        preRendering = 5,
        ready = 6,
    };
    static constexpr int kStepTimer = 3040;
    static constexpr int kDiskTimer = 3041;
    static constexpr int kMeterTimer = 3042;
    static constexpr uint32_t kTextPreRendering = 50571;
    static constexpr uint32_t kTextLoaded = 50572;
    static constexpr uint32_t kTextReady = 50540;
    static constexpr uint32_t kTextEmpty = 50576;
    static constexpr uint32_t kTextSpaceLow = 50583;
    static constexpr uint32_t kTextSpaceStopped = 50584;
    static constexpr int64_t kRequiredKilobytes = 5000;

    struct Hooks {
        // The status text (0 clears it) and whether it wants attention.
        std::function<void(uint32_t text, bool attention)> status;
        // The start and stop buttons.
        std::function<void(bool start, bool stop)> buttons;
        // A message box (text id, the drive): shown with no lock held.
        std::function<void(uint32_t text, const std::string& drive)> prompt;
        // The movie's position follows the pre-rendering.
        std::function<void(Time position)> showPosition;
        // The board playee becomes (or, with null, stops being) the movie's.
        std::function<void(VideoPlayee* playee)> setPlayee;
        // The master volume slider shows a level (0 … 1000).
        std::function<void(int32_t level)> slider;
        // Whether the user is dragging the slider (it is then left alone).
        std::function<bool()> sliderDragged;
        // The level meter shows the sound output's level (0 … 1000).
        std::function<void(int32_t level)> meter;
    };

    VideoConformer(ClipList& movie, std::recursive_mutex& playerLock,
                   VideoMaker::RendererFactory factory, std::string renderFolder);
    ~VideoConformer() override;

    void Show(bool visible) override;
    // The start button: from waiting to conforming.
    void Go() override;
    void Cancel() override;
    void Stop() override;
    // One turn of the step machine (the step timer and the step message).
    void RunStep();
    void OnTimer(int id);
    Time GetTapeRangeLength();

    int32_t GetStep() const { return step_; }
    bool IsSpaceLow() const { return spaceLow_; }
    VideoMaker* Maker() { return maker_.get(); }
    VideoPlayee* Playee() { return playee_.get(); }
    RefPtr<ClipList> VideoSegments() const { return videoSegments_; }
    RefPtr<ClipList> AudioSegments() const { return audioSegments_; }
    // Why the last making stopped (a render that failed, a list the board
    // refused); empty when nothing went wrong.
    const std::string& Problem() const { return problem_; }
    TapeRenders& Renders() { return renders_; }

    // Subscriber: the movie changed.
    void Update(Notifier* notifier) override;

    // The master volume while the panel shows (installed as the master
    // volume's holder): the slider moves with it, the mixer's main output
    // is set to a tenth of it and the setting "Master volume" keeps it.
    int32_t GetMasterVolume() const override { return masterVolume_; }
    void SetMasterVolume(int32_t volume) override;

    Hooks hooks;
    // Whether showing the panel takes over the master volume (a run without
    // a window leaves the machine's volume alone).
    bool holdsMasterVolume = true;
    // Whether the rendered files stay after the run (VideoMaker::KeepRenders).
    bool keepRenders = false;
    // Whether a folder has room (tests replace it): the folder, the drive
    // named when it fails, the kilobytes needed.
    std::function<bool(const std::string&, std::string&, int64_t)> checkFreeSpace =
        &Conformer::CheckFreeSpace;

private:
    void StepLocked(uint32_t& promptText, std::string& promptDrive);
    void StopLocked();
    bool DeriveFormat();
    bool RefreshControls(bool readyNow);
    bool PollPreRender();
    bool LoadBoard();
    double PendingBytes();

    RefPtr<ClipList> movie_; // kept alive while it is watched
    std::recursive_mutex& playerLock_;
    VideoMaker::RendererFactory factory_;
    std::string renderFolder_;
    TapeRenders renders_;
    int32_t step_ = hidden;
    std::unique_ptr<VideoMaker> maker_;
    RefPtr<ClipList> videoSegments_, audioSegments_;
    std::unique_ptr<VideoPlayee> playee_;
    bool dirty_ = false;
    bool inTimer_ = false;
    bool spaceLow_ = false;
    double sizeBytes_ = 0;
    bool sizeIsActual_ = false;
    std::string problem_;
    int32_t masterVolume_ = 500;
    // The sound output's level, read on the meter timer.
    OutputLevel::Reader outputLevel_;
};

} // namespace orvik
