/*
 * Plays the clips of a ClipList in turn from one upstream source: each clip's stretch is set on
 * the upstream seeking, and passing samples are shifted onto the movie timeline, with a volume
 * envelope on PCM audio when a volume list is set. SeekTo and InitialSeek place the clip covering
 * the wanted time; an end of stream with a later clip becomes an advance done by the worker
 * thread. A position is computed as a pending segment and committed when the upstream seek
 * succeeds or a flush begins. positionMutex_ keeps repositionings one at a time; clipMutex_ guards
 * the clips and segments.
 */
#include "engine/filters/SequencerFilter.h"

#include "engine/filters/FilterFailure.h"
#include "engine/filters/InstanceName.h"

#include "base/DiagnosticsLog.h"
#include "engine/filters/AudioStream.h"

namespace orvik {

using namespace mf;

SequencerFilter::SequencerFilter()
    : Answering(InstanceName<SequencerFilter>("Seq"), "Sequencer Input", "Sequencer Output"),
      seeking_(std::make_unique<SequencerPosPassThru>(*this)) {}

// The worker is stopped before the members it uses go away.
SequencerFilter::~SequencerFilter() {
    worker_.Stop();
}

// The filter and its output pin both answer seeking with the sequencer's own pass-through, not the
// base's; the input pin gets the base answer.
void* SequencerFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(seeking_.get());
    return Answering::QueryInterface(id);
}

void* SequencerFilter::PinQueryInterface(Pin& pin, const InterfaceId& id) {
    if (&pin == &output_ && id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(seeking_.get());
    return TransInPlaceFilter::PinQueryInterface(pin, id);
}

Result SequencerFilter::Pause() {
    // Only a pause out of the stopped state starts the worker.
    if (State() == FilterState::kStopped) {
        // The worker uses the filter: a worker let go after a time-out keeps
        // it alive.
        std::shared_ptr<void> keep = weak_from_this().lock();
        worker_.Start([this](WorkerState& state) { WorkerLoop(state); }, std::move(keep));
    }
    return TransInPlaceFilter::Pause();
}

Result SequencerFilter::Stop() {
    // Set the stop state (it wakes the worker's wait, or the worker finds it
    // at its next wait when it is busy advancing), stop the pins, then wait
    // for the worker: an advance under way ends against stopped pins.
    worker_.RequestStop();
    Result r = TransInPlaceFilter::Stop();
    worker_.Join();
    // A requested advance is dropped, so the next run does not move to the next clip by itself.
    advance_ = false;
    return r;
}

void SequencerFilter::WorkerLoop(WorkerState& state) {
    // The worker thread: no lock held while it waits.
    while (state.WaitForWake()) {
        if (advance_.exchange(false))
            AdvanceToNextClip();
    }
}

Result SequencerFilter::CheckMediaType(Pin& pin, const MediaType& type) {
    // For the output: once the input is connected only its exact type passes, otherwise only the
    // suggested type; with neither every type is refused.
    if (&pin != &input_) {
        if (input_.IsConnected())
            return type == input_.ConnectionMediaType() ? kOk : kTypeNotAccepted;
        return suggested_ && type == *suggested_ ? kOk : kTypeNotAccepted;
    }
    // For the input: a suggested type decides alone, else the downstream peer does; with the
    // output unconnected any type passes.
    if (suggested_)
        return type == *suggested_ ? kOk : kTypeNotAccepted;
    Pin* down = output_.ConnectedTo();
    if (!down)
        return kOk;
    // A query that comes back to us while we ask is refused.
    if (querying_.exchange(true))
        return kTypeNotAccepted;
    Result r = down->QueryAccept(type);
    // Cleared after the answer so that a later query can ask again.
    querying_ = false;
    return r == kOk ? kOk : kTypeNotAccepted;
}

Result SequencerFilter::GetMediaType(Pin& pin, int position, MediaType& type) {
    if (&pin == &input_)
        return TransInPlaceFilter::GetMediaType(pin, position, type);
    // The output offers at most two types in order, the input's connection type and then the
    // suggested one; e.g. with both, position 1 is the suggested type and 2 gives kFalse.
    std::vector<MediaType> offered;
    if (input_.IsConnected())
        offered.push_back(input_.ConnectionMediaType());
    if (suggested_)
        offered.push_back(*suggested_);
    if (position < 0 || position >= static_cast<int>(offered.size()))
        return kFalse;
    type = offered[static_cast<size_t>(position)];
    return kOk;
}

Result SequencerFilter::CompleteConnect(Pin& pin, Pin& peer) {
    // The one input pin becomes the pass-through's only upstream, with offset 0.
    if (&pin == &input_)
        seeking_->SetPins({&input_}, {0});
    return TransInPlaceFilter::CompleteConnect(pin, peer);
}

Result SequencerFilter::SetSuggestedMediaType(const MediaType& type) {
    suggested_ = type;
    return kOk;
}

Result SequencerFilter::SetClipList(ClipList* feed) {
    // The old clip vector is swapped into the local one, so its clips are let go only after the
    // lock.
    std::vector<RefPtr<Clip>> clips;
    RefPtr<ClipList> held = feed;
    if (feed)
        for (const RefPtr<Clip>& c : feed->GetClips())
            clips.push_back(c);
    // An empty feed has no length: the stop goes back to 0.
    RefTime stop = clips.empty() ? 0 : clips.back()->GetMediaEnd();
    {
        std::lock_guard lock(clipMutex_);
        feed_.reset();
        std::swap(feed_, held);
        clips_.swap(clips);
        // With no current clip, NextClipLocked starts again from the first clip.
        current_.reset();
        pending_.reset();
        pendingWaiting_ = false;
    }
    // The pass-through's stop becomes the end of the list's last clip, e.g. clips ending at 4 s
    // and 9 s give 9 s.
    seeking_->SetStop(stop);
    return kOk;
}

// Places the clip covering movie time 0 with state 3, under positionMutex_ so it cannot run into a
// seek or an advance.
Result SequencerFilter::InitialSeek() {
    bool ended = false;
    Result r;
    {
        std::lock_guard position(positionMutex_);
        RefPtr<Clip> clip;
        {
            std::lock_guard lock(clipMutex_);
            clip = FindClipLocked(0);
        }
        r = PositionClip(clip, 3, 0, &ended);
    }
    return r;
}

Result SequencerFilter::SetVolumeList(VolumeList* list) {
    std::lock_guard lock(clipMutex_);
    volume_ = list;
    return kOk;
}

// Without a connected input there is nothing to seek and the call succeeds.
Result SequencerFilter::SeekTo(RefTime position) {
    if (!input_.IsConnected())
        return kOk;
    bool ended = false;
    std::lock_guard lockPosition(positionMutex_);
    RefPtr<Clip> clip;
    {
        std::lock_guard lock(clipMutex_);
        clip = FindClipLocked(position);
    }
    return PositionClip(clip, 2, position, &ended);
}

void SequencerFilter::SetRateUsed(double rate) {
    std::lock_guard lock(clipMutex_);
    // A rate of 0 or less is taken as 1, which keeps the divisions in Transform and Notify off
    // zero.
    rate_ = rate > 0 ? rate : 1.0;
}

SequencerFilter::Segment SequencerFilter::CommittedSegment() const {
    std::lock_guard lock(clipMutex_);
    return committed_;
}

// Picks the first clip ending after position, or the last clip past every end; e.g. clips ending
// at 4 s and 9 s: 4 s and 12 s both pick the second. Null only with no clips.
RefPtr<Clip> SequencerFilter::FindClipLocked(RefTime position) const {
    for (const RefPtr<Clip>& c : clips_)
        if (c->GetMediaEnd() > position)
            return c;
    return clips_.empty() ? nullptr : clips_.back();
}

// With no current clip the list starts over; when current is the last clip or is no longer listed,
// null comes back.
RefPtr<Clip> SequencerFilter::NextClipLocked() const {
    if (!current_)
        return clips_.empty() ? nullptr : clips_.front();
    for (size_t i = 0; i + 1 < clips_.size(); ++i)
        if (clips_[i] == current_)
            return clips_[i + 1];
    return nullptr;
}

// Only a waiting pending position is moved in; otherwise current and committed stay as they are.
void SequencerFilter::CommitPendingLocked() {
    if (!pendingWaiting_)
        return;
    current_ = pending_;
    committed_ = pendingSegment_;
    pendingWaiting_ = false;
}

Result SequencerFilter::PositionClip(RefPtr<Clip> clip, int state, RefTime p, bool* ended) {
    auto* upstream = Query<MediaSeeking>(input_.ConnectedTo());
    if (!upstream)
        return kOk;
    // With no clip, pending and current are cleared and the source is set to a short fixed stretch
    // from 0.
    if (!clip) {
        {
            std::lock_guard lock(clipMutex_);
            pending_.reset();
            pendingWaiting_ = false;
            current_.reset();
        }
        RefTime start = 0, stop = 50000;
        return upstream->SetPositions(&start, MediaSeeking::kAbsolutePositioning, &stop,
                                      MediaSeeking::kAbsolutePositioning);
    }
    // Set before the seek, so the flush and end of stream the seek causes find a repositioning
    // under way.
    state_ = state;
    Segment seg;
    {
        std::lock_guard lock(clipMutex_);
        // An advance (state 1) goes on after the committed segment, at its o plus l; a seek or
        // initial seek starts at 0.
        seg.o = state == 1 ? committed_.o + committed_.l : 0;
        const RefTime s = clip->GetMediaStart(), d = clip->GetMediaDuration(),
                      t = clip->GetMediaOffset(), e = s + d;
        // Example with start s = 10, duration d = 5, offset t = 2 (e = 15): p = 7 gives l 5, x 5,
        // o up by 3, m 10, source 2 to 7; p = 12 gives l 3, x 8, m 12, source 4 to 7; p = 20 gives
        // l 0, x 13, m 0, source 7 to 7.
        if (p < s) {
            seg.l = d;
            seg.x = p - t;
            seg.o += s - p;
            seg.m = s;
        } else if (p <= e) {
            seg.l = e - p;
            seg.x = s - t;
            seg.m = p;
        } else {
            seg.l = 0;
            seg.x = p - t - d;
            seg.m = 0;
        }
        // The segment waits as pending until the seek succeeds or a flush commits it.
        pending_ = clip;
        pendingSegment_ = seg;
        pendingWaiting_ = true;
    }
    RefTime start = p - seg.x, stop = p - seg.x + seg.l;
    Result r = upstream->SetPositions(&start, MediaSeeking::kAbsolutePositioning, &stop,
                                      MediaSeeking::kAbsolutePositioning);
    if (Failed(r)) {
        // Nothing will flush: leave the repositioning, or every later sample
        // would be dropped and the end of the stream swallowed.
        LogFilterFailure(r, "PositionClip::SetPositions");
        {
            std::lock_guard lock(clipMutex_);
            pendingWaiting_ = false;
            pending_.reset();
        }
        // A failed advance (state 1) sets ended, so AdvanceToNextClip sends the end of stream
        // itself.
        state_ = 0;
        *ended = state == 1;
        return r;
    }
    {
        std::lock_guard lock(clipMutex_);
        // Commits here unless BeginFlush already did during the seek; either way samples after the
        // flush use the new segment.
        CommitPendingLocked();
    }
    state_ = 0;
    return kOk;
}

// Runs on the worker thread. positionMutex_ is held through the seek, so a SeekTo waits until the
// next clip is placed.
void SequencerFilter::AdvanceToNextClip() {
    bool ended = false;
    {
        std::lock_guard position(positionMutex_);
        RefPtr<Clip> current, next;
        {
            std::lock_guard lock(clipMutex_);
            current = current_;
            next = current ? NextClipLocked() : nullptr;
        }
        // No current or no next clip means the sequence is done.
        if (!current || !next)
            ended = true;
        else
            PositionClip(next, 1, current->GetMediaEnd(), &ended);
    }
    // The end of the stream that the advance swallowed goes on now, with no
    // lock held.
    if (ended)
        output_.DeliverEndOfStream();
}

Result SequencerFilter::Transform(MediaSample& sample) {
    // While a repositioning is under way samples are not passed on; nor are samples without times,
    // or any before a clip is current.
    if (state_ != 0)
        return kFalse;
    RefTime start = 0, stop = 0;
    if (!sample.GetTime(start, stop))
        return kFalse;
    Segment seg;
    double rate;
    RefPtr<VolumeList> volume;
    {
        std::lock_guard lock(clipMutex_);
        if (!current_)
            return kFalse;
        seg = committed_;
        rate = rate_;
        volume = volume_;
    }
    // Times are shifted by o divided by the rate, e.g. o = 4 s at rate 2 gives 2 s; a negative
    // start is set to the shift itself.
    const RefTime offset = static_cast<RefTime>(static_cast<double>(seg.o) / rate);
    const RefTime outStart = start < 0 ? offset : start + offset;
    const RefTime outStop = stop + offset;
    // Not passed on: empty or inverted samples, samples whose stop is at most 10000, and every
    // sample after the segment's end was reached, until the next end of stream or flush.
    if (start >= stop || stop < 0 || stop <= 10000 || endOfSegment_)
        return kFalse;
    // The first sample reaching l divided by the rate still passes, then endOfSegment_ holds back
    // the rest; e.g. l = 6 s at rate 2 ends at sample stop 3 s.
    if (stop >= static_cast<RefTime>(static_cast<double>(seg.l) / rate))
        endOfSegment_ = true;
    const MediaType type = input_.ConnectionMediaType();
    // The envelope needs PCM with a nonzero block align, which also keeps the frame count's
    // division off zero.
    if (volume && type.IsPcm() && type.wave.blockAlign) {
        // Movie time of the sample's start: the segment's start plus the
        // sample's time in the stretch.
        const int64_t frames =
            static_cast<int64_t>(sample.ActualDataLength()) / type.wave.blockAlign;
        AudioStream::ApplyEnvelope(*volume, seg.m + std::max<RefTime>(start, 0), sample.Pointer(),
                                   frames, type.wave);
    }
    sample.SetTime(outStart, outStop);
    return kOk;
}

Result SequencerFilter::EndOfStream(InputPin&) {
    // Reset so that the next segment's samples pass again.
    endOfSegment_ = false;
    if (state_ != 0)
        return kOk; // a repositioning is under way: its flush starts again
    bool hasNext;
    {
        std::lock_guard lock(clipMutex_);
        hasNext = current_ && NextClipLocked();
    }
    if (hasNext) {
        // Positioning the source would stop the thread we are on: the worker
        // does it.
        advance_ = true;
        worker_.Wake();
        return kOk;
    }
    // The last clip's end goes downstream at once.
    return output_.DeliverEndOfStream();
}

Result SequencerFilter::BeginFlush(InputPin&) {
    {
        std::lock_guard lock(clipMutex_);
        CommitPendingLocked();
    }
    advance_ = false;
    endOfSegment_ = false;
    if (state_ == 1)
        return kOk; // the switch to the next clip stays inside
    Result r = output_.DeliverBeginFlush();
    if (Failed(r))
        LogFilterFailure(r, "SeqInput::DeliverBeginFlush");
    return r;
}

Result SequencerFilter::EndFlush(InputPin&) {
    Result r = kOk;
    // Matches BeginFlush: only a flush passed downstream is ended there; state_ goes back to 0, so
    // samples flow again.
    if (state_ != 1) {
        r = output_.DeliverEndFlush();
        if (Failed(r))
            LogFilterFailure(r, "SeqInput::DeliverEndFlush");
    }
    state_ = 0;
    return r;
}

Result SequencerFilter::Notify(OutputPin&, const Quality& quality) {
    Quality q = quality;
    {
        std::lock_guard lock(clipMutex_);
        // Quality timestamps go upstream in source time: o divided by the rate is taken off, e.g.
        // o = 4 s at rate 1 turns 10 s into 6 s.
        q.timestamp -= static_cast<RefTime>(static_cast<double>(committed_.o) / rate_);
    }
    if (auto* up = static_cast<OutputPin*>(input_.ConnectedTo()))
        return up->Notify(q);
    return kOk;
}

} // namespace orvik
