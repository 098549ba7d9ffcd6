/*
 * Drives the tape panel's step machine from a movie to a loaded board. Show(true) subscribes to
 * the movie and queues a prepare step; prepare builds a VideoMaker, lets it split the movie into
 * picture and sound segment lists, and waits in idle if anything must be conformed or rendered. Go
 * moves idle to conforming, which calls ConformNext until it reports 0. Pre-rendering then starts
 * the maker's worker and polls it, and LoadBoard hands the finished lists to the board, ending in
 * ready. Every timer tick runs under the player's lock, and a movie change sets dirty_ so the next
 * step stops everything and begins again at prepare.
 */
#include "output/VideoConformer.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "edit/MultiAviPlayer.h"
#include "edit/VideoPlayee.h"
#include "edit/VolumeHooks.h"
#include "engine/player/PlayerWnd.h"
#include "model/ClipList.h"
#include "model/IVideoCompressorList.h"
#include "output/FileConformer.h"
#include "output/TapeBoardLoad.h"
#include "platform/audio/SystemMixer.h"
#include "platform/board/TestPatternBoard.h"

#include <algorithm>

namespace orvik {

VideoConformer::VideoConformer(ClipList& movie, std::recursive_mutex& playerLock,
                               VideoMaker::RendererFactory factory, std::string renderFolder)
    : movie_(&movie), playerLock_(playerLock), factory_(std::move(factory)),
      renderFolder_(std::move(renderFolder)) {}

VideoConformer::~VideoConformer() {
    Show(false);
}

// Returns FileConformer's verdict on the movie, but the board's rate, codec, both streams and the
// empty path are imposed whatever that verdict is.
bool VideoConformer::DeriveFormat() {
    // The movie's frames are counted at its own rate from here on (the
    // segments' times, each group's render and the board's list), not at
    // whatever rate the last graph left.
    PlayerWnd::TakeTimeBaseOf(*movie_);
    MovieFormat derived;
    derived.LoadFromSettings(SettingsBase::Current());
    bool ok = FileConformer::DeriveFormat(*movie_, std::string(), derived);
    // The tape runs at the board's own picture rate, in the board's codec.
    SettingsBase* settings = SettingsBase::Current();
    derived.rate =
        TestPatternBoard::ForVideoStandard(settings ? settings->GetVideoStandard() : 0).rate;
    // With a scale of 1, the board's rate is taken as it stands.
    derived.scale = 1;
    if (const IVideoCompressorList* list = MovieFormat::GetCompressorList())
        derived.SetVideoCompressor(list->BoardCompressorName());
    derived.includeVideo = 1;
    derived.includeAudio = 1;
    // No output path: the tape is played from render files, not written to one named file.
    derived.path.clear();
    format = derived;
    return ok;
}

// The conform estimate plus the maker's render estimate; without a maker only the conform estimate
// counts, and 0 means there is nothing left to do.
double VideoConformer::PendingBytes() {
    return EstimateConformBytes() + (maker_ ? maker_->RenderBytes() : 0);
}

// Worked cases: ready with clips gives buttons(true, false), the ready text and true. Not ready
// with clips and 2e6 pending bytes gives buttons(false, true), no text and false. Not ready and
// empty gives the empty text and true. The return value tells callers whether a status text was
// set.
bool VideoConformer::RefreshControls(bool readyNow) {
    const bool empty = movie_->IsEmpty();
    if (hooks.buttons)
        hooks.buttons(readyNow && !empty, !(readyNow && !empty) && PendingBytes() > 0);
    uint32_t text = readyNow && !empty ? kTextReady : (!readyNow && empty ? kTextEmpty : 0);
    if (text && hooks.status)
        hooks.status(text, false);
    return text != 0;
}

void VideoConformer::Show(bool visible) {
    if (visible) {
        movie_->Subscribe(this);
        DeriveFormat();
        // The master volume kept in the settings, on the mixer and the
        // slider; the panel holds it from now on.
        if (holdsMasterVolume) {
            // Takes the current holder's level before installing this panel as holder, so the
            // volume carries over instead of jumping.
            SetMasterVolume(VolumeHooks::MasterVolume().GetMasterVolume());
            VolumeHooks::Install(this);
        }
        if (hooks.buttons)
            hooks.buttons(false, false);
        if (hooks.status)
            hooks.status(0, false);
        // The first turn finds dirty_ set, stops and re-enters prepare; the real prepare work runs
        // on the next step turn.
        step_ = prepare;
        dirty_ = true;
        RunStep();
        return;
    }
    // Guards against a second teardown, for example Show(false) followed by the destructor's call.
    if (step_ == hidden)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(playerLock_);
        StopLocked();
    }
    if (hooks.setPlayee)
        hooks.setPlayee(nullptr);
    playee_.reset(); // the board's output off, halted
    if (hooks.status)
        hooks.status(0, false);
    // Done after the playee is dropped, and outside the lock, since the worker may need time to
    // end.
    maker_.reset(); // waits for its thread
    videoSegments_ = nullptr;
    audioSegments_ = nullptr;
    movie_->Unsubscribe(this);
    // Gives up the master volume only if this panel is still its holder; another holder installed
    // later is left in place.
    if (&VolumeHooks::MasterVolume() == this) {
        VolumeHooks::Install(static_cast<MasterVolumeHooks*>(nullptr));
        MasterVolumeHooks::Forget();
    }
    step_ = hidden;
}

void VideoConformer::SetMasterVolume(int32_t volume) {
    // For example, 1200 becomes 1000 and -5 becomes 0.
    masterVolume_ = std::clamp(volume, 0, 1000);
    if (hooks.slider)
        hooks.slider(masterVolume_);
    ApplyMasterVolume(masterVolume_);
}

// Only marks the movie dirty; the next step turn stops any conform or render under way and
// restarts from prepare.
void VideoConformer::Update(Notifier*) {
    dirty_ = true;
}

void VideoConformer::Go() {
    {
        std::lock_guard<std::recursive_mutex> hold(playerLock_);
        // The start button counts only while waiting; a press during conforming, rendering or
        // ready does nothing.
        if (step_ != idle)
            return;
        step_ = startConforming;
    }
    RunStep();
}

void VideoConformer::Cancel() {
    Stop();
    RefreshControls(true);
}

void VideoConformer::Stop() {
    std::lock_guard<std::recursive_mutex> hold(playerLock_);
    StopLocked();
}

// An idle machine has nothing to stop. The playee object is kept so a later LoadBoard can reuse
// it; only its link to the movie is cut.
void VideoConformer::StopLocked() {
    if (step_ == idle)
        return;
    ReleaseList();
    StopConforming();
    if (maker_)
        maker_->Stop();
    step_ = idle;
    if (hooks.setPlayee)
        hooks.setPlayee(nullptr);
}

Time VideoConformer::GetTapeRangeLength() {
    // Frames still to be rendered, pictures and sound together; 0 before the first prepare.
    return maker_ ? maker_->GetRenderTotal() : 0;
}

void VideoConformer::RunStep() {
    OnTimer(kStepTimer);
}

void VideoConformer::OnTimer(int id) {
    uint32_t promptText = 0;
    std::string promptDrive;
    {
        std::lock_guard<std::recursive_mutex> hold(playerLock_);
        // The lock is recursive, so a hook that re-enters OnTimer on this thread would get
        // through; inTimer_ turns that nested call away.
        if (inTimer_)
            return;
        inTimer_ = true;
        if (id == kStepTimer) {
            StepLocked(promptText, promptDrive);
        } else if (id == kMeterTimer && step_ != hidden) {
            // The meter shows the loudest sound sent out since the last
            // tick, in percent of full scale × 10.
            const int32_t level = outputLevel_.Take() * 1000 / OutputLevel::kFullScale;
            if (hooks.meter)
                hooks.meter(level);
            // The slider follows the mixer's main output (another program
            // may move it), unless the user holds it.
            int32_t percent = 0;
            if ((!hooks.sliderDragged || !hooks.sliderDragged()) &&
                SystemMixer::Get().GetMasterVolume(percent) && hooks.slider)
                hooks.slider(percent * 10);
        } else if (id == kDiskTimer && step_ != hidden) {
            std::string drive;
            bool room = checkFreeSpace(renderFolder_, drive, kRequiredKilobytes);
            // While conforming or rendering, a full disk stops the run and asks for a prompt. In
            // other steps only the low-space flag and the status text change.
            if (step_ == conforming || step_ == preRendering) {
                if (!room) {
                    spaceLow_ = true;
                    StopLocked();
                    promptText = kTextSpaceStopped;
                    promptDrive = drive;
                }
            } else if (!room && !spaceLow_) {
                spaceLow_ = true;
                // RefreshControls(false) sets a text only for an empty movie; otherwise the
                // low-space warning is shown.
                if (!RefreshControls(false) && hooks.status)
                    hooks.status(kTextSpaceLow, true);
            } else if (room && spaceLow_) {
                spaceLow_ = false;
                RefreshControls(true);
            }
        }
        inTimer_ = false;
    }
    // A message box waits for the user: never with the player's lock held.
    if (promptText && hooks.prompt)
        hooks.prompt(promptText, promptDrive);
}

void VideoConformer::StepLocked(uint32_t&, std::string&) {
    // A movie change outranks every step, including ready: the board's lists are dropped and
    // everything is rebuilt.
    if (dirty_) {
        dirty_ = false;
        StopLocked();
        step_ = prepare;
        return;
    }
    const Time end = movie_->GetEnd();
    switch (step_) {
    case prepare: {
        problem_.clear();
        DeriveFormat();
        // The old maker is destroyed first, so its thread has ended before the new one starts.
        maker_.reset();
        maker_ = std::make_unique<VideoMaker>(factory_, renderFolder_, renders_);
        maker_->KeepRenders(keepRenders);
        maker_->Prepare(format, *movie_, 0, end);
        SetList(movie_.get(), 0, end, 1, 0);
        if (PendingBytes() > 0) {
            step_ = idle;
            std::string drive;
            // With low space the start button stays off; the disk timer enables it once room
            // returns.
            spaceLow_ = !checkFreeSpace(renderFolder_, drive, kRequiredKilobytes);
            if (!spaceLow_)
                RefreshControls(true);
            else if (hooks.buttons)
                hooks.buttons(false, false);
        } else if (movie_->IsEmpty()) {
            step_ = idle;
            RefreshControls(false);
        } else {
            // Nothing to conform or render: it goes on without waiting for Go.
            step_ = startConforming;
        }
        break;
    }
    case idle:
        break;
    case startConforming:
        RefreshControls(false);
        SetList(movie_.get(), 0, end, 1, 0);
        step_ = conforming;
        break;
    case conforming:
        // ConformNext returning 0 ends conforming.
        if (ConformNext() == 0) {
            if (ConformFailed()) {
                problem_ = ConformError();
                StopLocked();
                RefreshControls(true);
                break;
            }
            step_ = preRendering;
            if (hooks.status)
                hooks.status(kTextPreRendering, true);
            // The segment lists are built again from the movie as it now stands, and only then is
            // the worker started.
            maker_->Prepare(format, *movie_, 0, end);
            maker_->Start();
        }
        break;
    case preRendering:
        // True while the worker still renders; the step is tried again on the next tick.
        if (PollPreRender())
            break;
        if (!problem_.empty()) {
            // A group that did not render: nothing goes to the board.
            StopLocked();
            RefreshControls(true);
            break;
        }
        // Stopping sets idle and clears the playee, and LoadBoard then sets ready and the playee
        // anew. PollPreRender has already copied the lists the maker's Stop drops.
        StopLocked();
        RefreshControls(true);
        if (hooks.buttons)
            hooks.buttons(false, true);
        LoadBoard();
        break;
    case ready:
        if (hooks.buttons)
            hooks.buttons(false, true);
        // Each step tick in ready gives the board playee a turn.
        if (playee_)
            playee_->Poll();
        break;
    default:
        break;
    }
}

// Returns true while rendering. Once rendering ends it takes the error, the size and both segment
// lists, and only then stops the maker, because the maker's stop forgets its lists.
bool VideoConformer::PollPreRender() {
    if (maker_->IsRunning()) {
        if (hooks.showPosition)
            hooks.showPosition(maker_->GetCurrentPosition());
        return true;
    }
    if (hooks.showPosition)
        hooks.showPosition(0);
    problem_ = maker_->Error();
    // The size now counts the bytes actually written, not estimates.
    sizeBytes_ = SumRenderedFileSizes() + maker_->RenderedBytes();
    sizeIsActual_ = true;
    videoSegments_ = maker_->GetVideoSegments();
    audioSegments_ = maker_->GetAudioSegments();
    maker_->Stop();
    return false;
}

bool VideoConformer::LoadBoard() {
    // Ready is set first; a refusal below sets it back to idle.
    step_ = ready;
    if (hooks.status)
        hooks.status(kTextLoaded, false);
    // One playee is made per conformer and reused by later loads.
    if (!playee_)
        playee_ = std::make_unique<VideoPlayee>();
    MultiAviPlayer& board = playee_->Board();
    board.Prepare();
    board.ListReset();
    std::string why;
    bool accepted = videoSegments_ && audioSegments_ &&
                    LoadSegmentsIntoBoard(board, *videoSegments_, MultiAviPlayer::kPictures, why) &&
                    LoadSegmentsIntoBoard(board, *audioSegments_, MultiAviPlayer::kSound, why);
    if (!accepted) {
        // A list the board refused would record a blank tape: not ready.
        problem_ = why.empty() ? std::string("the board refused the play lists") : why;
        LogMessage("VideoConformer: %s\n", problem_.c_str());
        step_ = idle;
        RefreshControls(false);
        return false;
    }
    board.Seek(0, 2);
    // Output is enabled only when there is at least one picture segment.
    if (videoSegments_->GetCount() > 0)
        board.EnableOutput();
    playee_->SetClipList(videoSegments_.get());
    if (hooks.setPlayee)
        hooks.setPlayee(playee_.get());
    return true;
}

} // namespace orvik
