/*
 * Owns one filter graph builder and the thread that reads its events, and drives the graph's run,
 * pause, stop and seek in frame numbers. CreateGraph makes a fresh builder and starts the event
 * thread. SetupVideoWindow marks the window ready and caches the duration. Until then, playback
 * calls do nothing and position calls answer stored values. The event thread turns completion and
 * error events into the play-ended and error handlers, which run on that thread. Cleanup stops the
 * graph, stops and joins the thread, and drops the builder; it runs before each new graph and on
 * destruction.
 */
#include "engine/player/QuartzWnd.h"

#include "base/DiagnosticsLog.h"
#include "engine/graph/ComException.h"
#include "engine/graph/EGraphBuilder.h"
#include "platform/mf/EventCode.h"
#include "platform/mf/FilterGraph.h"

#include <chrono>

namespace orvik {

QuartzWnd::QuartzWnd(int mode) : mode_(mode) {}

QuartzWnd::~QuartzWnd() {
    QuartzWnd::Cleanup();
}

mf::FilterGraph* QuartzWnd::Graph() {
    return graph_ ? &graph_->Graph() : nullptr;
}

void QuartzWnd::SetPlayEndedHandler(std::function<void()> handler) {
    playEnded_ = std::move(handler);
}

void QuartzWnd::SetErrorHandler(std::function<void(long)> handler) {
    errorHandler_ = std::move(handler);
}

bool QuartzWnd::CreateGraph() {
    // The earlier graph's event thread is joined before graph_ is replaced, because that thread
    // reads graph_.
    Cleanup();
    graph_ = std::make_unique<EGraphBuilder>();
    mf::FilterGraph* graph = &graph_->Graph();
    graph->GetEventHandle().Reset();
    eventThread_.Start([this, graph](WorkerState& state) {
        (void)graph;
        EventThread(state);
    });
    return true;
}

bool QuartzWnd::SetupVideoWindow(bool hasVideo) {
    if (!graph_)
        return false;
    ShowVideo(hasVideo);
    ready_ = true;
    // GetPosition and SetPosition clamp against this cached duration.
    duration_ = GetDuration();
    return true;
}

void QuartzWnd::EventThread(WorkerState& state) {
    mf::FilterGraph& graph = graph_->Graph();
    while (!state.StopRequested()) {
        // The event handle stays set while events wait; a stop request is
        // seen within one wait.
        if (!graph.GetEventHandle().Wait(std::chrono::milliseconds(100)))
            continue;
        if (state.StopRequested())
            break;
        long code = 0;
        intptr_t p1 = 0, p2 = 0;
        // Drains every waiting event with no timeout, freeing each one's parameters after handling
        // it.
        while (!state.StopRequested() && mf::Succeeded(graph.GetEvent(&code, &p1, &p2, 0))) {
            HandleEvent(code, p1);
            graph.FreeEventParams(code, p1, p2);
        }
    }
}

void QuartzWnd::HandleEvent(long code, intptr_t) {
    switch (code) {
    case mf::kEcComplete:
        // In the file mode, completion only clears running_. Elsewhere the play-ended handler is
        // called, on the event thread.
        if (InMode(GraphMode::kFile))
            running_ = false;
        else if (playEnded_)
            playEnded_();
        break;
    case mf::kEcUserAbort:
        LogMessage("GetEvent: EC_USERABORT\n");
        break;
    case mf::kEcErrorAbort:
        LogMessage("GetEvent: EC_ERRORABORT\n");
        if (errorHandler_)
            errorHandler_(code);
        break;
    case mf::kEcTime:
        LogMessage("GetEvent: EC_TIME\n");
        break;
    case mf::kEcRepaint:
        LogMessage("GetEvent: EC_REPAINT\n");
        break;
    case mf::kEcStreamErrorStopped:
        LogMessage("GetEvent: EC_STREAM_ERROR_STOPPED\n");
        if (errorHandler_)
            errorHandler_(code);
        break;
    case mf::kEcStreamErrorStillPlaying:
        LogMessage("GetEvent: EC_STREAM_ERROR_STILLPLAYING\n");
        break;
    case mf::kEcStillPlaying:
        LogMessage("GetEvent: EC_STILLPLAYING\n");
        break;
    case 9:
    case 10:
    case 11:
    case 13:
        break;
    case mf::kEcShuttingDown:
        LogMessage("GetEvent: EC_SHUTTING_DOWN\n");
        break;
    case mf::kEcOpeningFile:
        LogMessage("GetEvent: EC_OPENING_FILE\n");
        break;
    case mf::kEcBufferingData:
        LogMessage("GetEvent: EC_BUFFERING_DATA\n");
        break;
    default:
        LogMessage("GetEvent: code %lx\n", code);
        break;
    }
}

bool QuartzWnd::Play() {
    if (!ready_)
        return false;
    if (!InMode(GraphMode::kFile)) {
        // Playing starts from pictures in hand: a graph just opened, sought
        // or stopped finishes its pause (each renderer holds its first
        // sample) before the clock runs. Else the first second plays late
        // while a decoder opens and seeks.
        mf::FilterGraph& graph = graph_->Graph();
        mf::FilterState state = mf::FilterState::kStopped;
        // A stopped graph is paused first. A stopped or half-changed graph then gets up to
        // kPrerollWaitMs to finish its pause.
        if (graph.GetState(0, &state) == mf::kStateIntermediate ||
            state == mf::FilterState::kStopped) {
            if (state == mf::FilterState::kStopped)
                CheckResult(graph.Pause(), "_media_control->Pause", false);
            if (graph.GetState(kPrerollWaitMs, &state) == mf::kStateIntermediate)
                LogMessage("QuartzWnd::Play: starts before every picture is ready");
        }
    }
    // running_ is set before Run and cleared again if Run fails.
    running_ = true;
    if (CheckResult(graph_->Graph().Run(), "_media_control->Run", false))
        return true;
    running_ = false;
    return false;
}

void QuartzWnd::Pause() {
    if (!ready_ || InMode(GraphMode::kFile))
        return;
    // After pausing a running graph, it waits up to 1000 ms for the paused state, then reads the
    // position so position_ holds where playback stopped.
    bool wasRunning = running_.load();
    CheckResult(graph_->Graph().Pause(), "_media_control->Pause", false);
    if (wasRunning) {
        mf::FilterState state = mf::FilterState::kStopped;
        graph_->Graph().GetState(1000, &state);
        if (state != mf::FilterState::kPaused)
            LogMessage("QuartzWnd::Pause: NOT PAUSED");
        GetPosition();
    }
    running_ = false;
}

void QuartzWnd::Stop() {
    if (!ready_)
        return;
    // Paused before stopping. Pause does nothing in the file mode, so there the graph is stopped
    // directly.
    Pause();
    CheckResult(graph_->Graph().Stop(), "_media_control->Stop", false);
    running_ = false;
}

int QuartzWnd::GetState() {
    // The answer is 1 when not ready or when the query fails.
    if (!ready_)
        return 1;
    mf::FilterState state = mf::FilterState::kPaused;
    if (!CheckResult(graph_->Graph().GetState(0, &state), "_media_control->GetState", false))
        return 1;
    return static_cast<int>(state);
}

Time QuartzWnd::GetPosition() {
    if (!ready_)
        return position_;
    mf::RefTime current = 0;
    if (!CheckResult(graph_->Graph().GetCurrentPosition(&current),
                     "_media_seeking->GetCurrentPosition", false))
        return 0;
    Time frame = Timecode::FromMediaTime(current);
    // Outside the file mode the position is clamped below the duration: with duration 250, frame
    // 250 becomes 249; with duration 0 it becomes 0.
    if (frame >= duration_ && !InMode(GraphMode::kFile)) {
        LogMessage("QuartzWnd::GetMediaPosition position(%d) > duration(%d)\n", frame, duration_);
        frame = duration_ > 0 ? duration_ - 1 : 0;
    }
    position_ = frame;
    return frame;
}

void QuartzWnd::SetPosition(Time frame) {
    if (!ready_)
        return;
    // Frame 0 is never clamped, so it stays 0 even when the duration is 0.
    if (frame > 0 && frame >= duration_) {
        LogMessage("QuartzWnd::SetMediaPosition: clipping position(%d) to duration(%d)-1\n", frame,
                   duration_);
        frame = duration_ > 0 ? duration_ - 1 : 0;
    }
    if (frame < 0)
        frame = 0;
    // A running graph is paused before it seeks.
    if (running_)
        Pause();
    position_ = frame;
    mf::RefTime current = Timecode::ToMediaTime(frame, seekNudge_);
    CheckResult(graph_->Graph().SetPositions(&current, mf::MediaSeeking::kAbsolutePositioning,
                                             nullptr, mf::MediaSeeking::kNoPositioning),
                "_media_seeking->PutPositions", false);
}

Time QuartzWnd::GetDuration() {
    if (!ready_)
        return 0;
    mf::RefTime duration = 0;
    if (!CheckResult(graph_->Graph().GetDuration(&duration), "_media_seeking->GetDuration", false))
        return 0;
    return Timecode::FromMediaTime(duration);
}

void QuartzWnd::Cleanup() {
    if (graph_) {
        graph_->Graph().Stop();
        running_ = false;
    }
    // The stop is requested first, then the event handle is set so the thread's 100 ms wait
    // returns at once. The join waits at most 10 seconds.
    if (eventThread_.Running()) {
        eventThread_.RequestStop();
        if (graph_)
            graph_->Graph().GetEventHandle().Set();
        eventThread_.Join(10000);
    }
    // The builder goes only after the thread has been joined, because the thread reads graph_.
    graph_.reset();
    position_ = 0;
    duration_ = 0;
    ready_ = false;
    running_ = false;
}

} // namespace orvik
