#pragma once

#include "base/RefPtr.h"
#include "engine/filters/ISequencer.h"
#include "engine/filters/SequencerPosPassThru.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/VolumeList.h"
#include "platform/mf/TransInPlaceFilter.h"
#include "platform/sys/WorkerThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvik {

// Turns a stock source that plays one stretch of one file into the movie's
// view of that file: for each clip of its feed it positions the source at
// the clip's stretch, shifts the sample times from file time into the
// stream's time, drops what lies outside the clip, joins the clips into one
// stream without a flush between them, and scales sound by the track's
// envelope. Named "Seq%d"; pins "Sequencer Input" and "Sequencer Output".
//
// Threads: the upstream streaming thread (Receive, EndOfStream, flushes),
// the input's worker thread (advancing to the next clip), the application
// thread (seeks, SetClipList, InitialSeek, SetVolumeList). Positionings are
// serialised by the position lock; the feed, the clips, the segments and
// the envelope are read and replaced under the clip lock. The worker runs
// while the filter is paused or running and stops through its worker
// state.
class SequencerFilter : public mf::Answering<mf::TransInPlaceFilter, ISequencer> {
public:
    // The four values of a played segment: movie time − file time, file time
    // to play, offset added to the source's times, movie time of its start.
    struct Segment {
        mf::RefTime x = 0, l = 0, o = 0, m = 0;
    };

    SequencerFilter();
    ~SequencerFilter() override;

    void* QueryInterface(const mf::InterfaceId& id) override;
    void* PinQueryInterface(mf::Pin& pin, const mf::InterfaceId& id) override;
    mf::Result Pause() override;
    mf::Result Stop() override;

    mf::Result CheckMediaType(mf::Pin& pin, const mf::MediaType& type) override;
    mf::Result GetMediaType(mf::Pin& pin, int position, mf::MediaType& type) override;
    mf::Result CompleteConnect(mf::Pin& pin, mf::Pin& peer) override;
    mf::Result EndOfStream(mf::InputPin& pin) override;
    mf::Result BeginFlush(mf::InputPin& pin) override;
    mf::Result EndFlush(mf::InputPin& pin) override;
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

    mf::Result SetSuggestedMediaType(const mf::MediaType& type) override;
    mf::Result SetClipList(ClipList* feed) override;
    mf::Result InitialSeek() override;
    mf::Result SetVolumeList(VolumeList* list) override;

    // A seek from downstream to movie position `position` (application
    // thread).
    mf::Result SeekTo(mf::RefTime position);
    void SetRateUsed(double rate);
    // The worker's step after the end of a clip's stretch: position at the
    // next clip from the end of the current one. Without a current clip
    // (a new feed came in between) or a next one, the stream ends instead.
    void AdvanceToNextClip();

    // For tests and the log: the repositioning state and the played segment.
    int RepositioningState() const { return state_.load(); }
    Segment CommittedSegment() const;

protected:
    mf::Result Transform(mf::MediaSample& sample) override;

private:
    // Under the position lock: positions at `clip` from movie position
    // `position` with repositioning state `state`.
    mf::Result PositionClip(RefPtr<Clip> clip, int state, mf::RefTime position, bool* ended);
    // Under the clip lock.
    RefPtr<Clip> FindClipLocked(mf::RefTime position) const;
    RefPtr<Clip> NextClipLocked() const;
    void CommitPendingLocked();
    void WorkerLoop(WorkerState& state);

    std::optional<mf::MediaType> suggested_; // set before the input connects
    std::unique_ptr<SequencerPosPassThru> seeking_;

    mutable std::mutex clipMutex_;
    RefPtr<ClipList> feed_;           // under clipMutex_
    std::vector<RefPtr<Clip>> clips_; // under clipMutex_
    RefPtr<VolumeList> volume_;       // under clipMutex_
    RefPtr<Clip> current_;            // under clipMutex_
    RefPtr<Clip> pending_;            // under clipMutex_
    bool pendingWaiting_ = false;     // under clipMutex_
    Segment committed_;               // under clipMutex_
    Segment pendingSegment_;          // under clipMutex_
    double rate_ = 1.0;               // under clipMutex_

    std::mutex positionMutex_;
    std::atomic<int> state_{0};
    std::atomic<bool> advance_{false};
    std::atomic<bool> endOfSegment_{false};
    std::atomic<bool> querying_{false};
    WorkerThread worker_{"SequencerInputPin"};
};

} // namespace orvik
