#pragma once

#include "base/Timecode.h"
#include "engine/graph/GraphMode.h"
#include "platform/sys/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orvik {

class EGraphBuilder;
namespace mf {
class FilterGraph;
}

// Holds one media graph and runs it: run, pause, stop, positions in movie
// frames, the duration, and the event thread that reports the end of
// playback. The player window builds on it; file output runs one without a
// picture window.
//
// Every operation is for the user-interface thread, except GetPosition and
// SetPosition, which the player's refresh thread also calls under the
// player's lock. The event thread only reads the graph's events: it calls
// the play-ended handler (which must do no more than post a message) or, in
// file output, clears the running flag.
class QuartzWnd {
public:
    explicit QuartzWnd(int mode = 2);
    virtual ~QuartzWnd();
    QuartzWnd(const QuartzWnd&) = delete;
    QuartzWnd& operator=(const QuartzWnd&) = delete;

    // Creates the graph and starts the event thread; false (logged) when the
    // graph cannot be made.
    bool CreateGraph();
    // Reads the duration and makes the window ready. The graph has no
    // window of its own to place yet: the picture goes to the renderer the
    // graph rendered into.
    bool SetupVideoWindow(bool hasVideo);

    // False when the graph would not run (a filter refused to start).
    bool Play();
    // How long Play waits for a pause to complete before the clock runs.
    static constexpr int kPrerollWaitMs = 3000;
    void Pause();
    void Stop();
    // 0 stopped, 1 paused, 2 running; 1 when not ready.
    int GetState();
    Time GetPosition();
    void SetPosition(Time frame);
    // Seeks land this many nudges (2 ms each) into their frame. The
    // preview's video window sets 1: repositioned while it stands paused,
    // its graph presents the frame before a frame's truncated start.
    void SetSeekNudge(int32_t nudge) { seekNudge_ = nudge; }
    Time GetDuration();
    bool IsRunning() const { return running_.load(); }
    bool IsReady() const { return ready_; }
    int Mode() const { return mode_; }

    // Called on the event thread when the movie played to its end (outside
    // file output). It must only post.
    void SetPlayEndedHandler(std::function<void()> handler);
    // Called on the event thread when a stream stopped on an error.
    void SetErrorHandler(std::function<void(long code)> handler);

    // Stops the graph and its event thread and lets go of the graph.
    virtual void Cleanup();

    EGraphBuilder* GraphBuilder() { return graph_.get(); }
    mf::FilterGraph* Graph();
    // The picture is shown (a list with scenes or graphics) or hidden.
    bool VideoShown() const { return videoShown_; }

protected:
    void ShowVideo(bool show) { videoShown_ = show; }
    // The length the graph plays, once its clips are handed over.
    void SetKnownDuration(Time duration) { duration_ = duration; }

    // Whether the player's mode (its number) is `mode`.
    bool InMode(GraphMode mode) const { return static_cast<GraphMode>(mode_) == mode; }

    int mode_ = 2;
    int32_t seekNudge_ = 0;
    double rate_ = 1.0;

private:
    void EventThread(WorkerState& state);
    void HandleEvent(long code, intptr_t param1);

    std::unique_ptr<EGraphBuilder> graph_;
    WorkerThread eventThread_{"QuartzWnd::Cleanup"};
    bool ready_ = false;
    bool videoShown_ = false;
    Time position_ = 0;
    Time duration_ = 0;
    std::atomic<bool> running_{false};
    std::function<void()> playEnded_;
    std::function<void(long)> errorHandler_;
};

} // namespace orvik
