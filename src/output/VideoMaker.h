#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "model/MovieFormat.h"
#include "output/TapeSegments.h"
#include "platform/sys/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class Clip;
class ClipList;
class CompoundAsset;
class GroupRenderer;

// Pre-renders a tape's render segments in the background: prepared with the
// tape's format and the movie, it cuts the movie into its picture and sound
// segment lists, then, once started, renders one group after the other
// (the picture segment first where a sound segment starts with it) into
// files of the render folder, through renderers made for the picture or the
// sound format. A group whose render fails loses its file (deleted, the name
// cleared) and the making stops with the reason in Error(); a stopped
// making deletes the file it was writing.
//
// The worker thread (a WorkerThread) and the user-interface thread share
// everything under the maker's lock; the worker holds the shared state, so a
// thread that outlives its maker (a shutdown that timed out) never uses
// freed memory.
class VideoMaker {
public:
    using RendererFactory = std::function<std::unique_ptr<GroupRenderer>(const MovieFormat&)>;

    enum ThreadState : int32_t { noThread = 0, threadRunning = 1, stopRequested = 2 };
    static constexpr int kShutdownTimeoutMs = 10000;
    static constexpr int kPollMs = 100;

    // Starts the worker thread; `renders` (the groups of earlier makings)
    // must outlive the maker's Prepare calls.
    VideoMaker(RendererFactory factory, std::string renderFolder, TapeRenders& renders);
    ~VideoMaker();
    VideoMaker(const VideoMaker&) = delete;
    VideoMaker& operator=(const VideoMaker&) = delete;

    // `rangeStart` and `rangeEnd` are not used: the whole movie is cut.
    void Prepare(const MovieFormat& format, ClipList& list, Time rangeStart, Time rangeEnd);
    void Start();
    bool IsRunning();
    void Stop();

    double RenderBytes();
    double RenderedBytes();
    Time GetRenderTotal();
    RefPtr<Clip> GetCurrentSegment();
    Time GetCurrentPosition();
    Time GetDoneProgress();
    RefPtr<ClipList> GetVideoSegments();
    RefPtr<ClipList> GetAudioSegments();
    // Why the making stopped early (empty when it did not).
    std::string Error();
    // Groups rendered by this maker so far.
    int RenderedCount();
    // Whether the renders stay after the run (named tape-kept-...): without,
    // a render is the run's working file (tape-PID-START-XXXXXX.avi), and a
    // later run in the folder removes it once its run has gone.
    void KeepRenders(bool keep);
    // Removes from `folder` the renders and their making's files whose runs
    // have gone (a kept render only while it is unfinished); answers how
    // many.
    static int RemoveAbandonedRenders(const std::string& folder);
    ThreadState GetThreadState() const;

private:
    struct Shared;
    static void Worker(Shared& s, WorkerState& state);
    static void StopLocked(Shared& s);

    std::shared_ptr<Shared> shared_;
    TapeRenders& renders_;
    WorkerThread worker_{"VideoMaker"};
};

} // namespace orvik
