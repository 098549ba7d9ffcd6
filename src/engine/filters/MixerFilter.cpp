/*
 * Provides the shared machinery of the multi-input filters. Each input's streaming thread parks
 * its sample on its pin under mutex_, calls Process, and waits on changed_ until Process, run on
 * any input's thread, releases or discards it. A released sample is delivered downstream on its
 * own thread after the lock is dropped. Seek closes the gates, flushes downstream, passes the
 * positions upstream and reopens the gates. Ends of stream are collected until no connected input
 * is idle or pending, and one end is then sent downstream. Subclasses such as the keyer override
 * Process and Deliver.
 */
#include "engine/filters/MixerFilter.h"

#include "engine/filters/FilterFailure.h"

#include "base/DiagnosticsLog.h"

#include <utility>

namespace orvik {

using namespace mf;

MixerFilter::MixerFilter(std::string name, int inputs)
    : Answering(std::move(name)), output_(*this, "Output1"),
      passThru_(std::make_unique<MixerPosPassThru>(*this)) {
    for (int i = 0; i < inputs; ++i)
        AddInput();
}

MixerFilter::~MixerFilter() = default;

// Inputs are pins 0..n-1 and the output is pin n: with 2 inputs, GetPin(2) is the output and
// GetPin(3) is null.
int MixerFilter::PinCount() const {
    return static_cast<int>(inputs_.size()) + 1;
}

Pin* MixerFilter::GetPin(int index) {
    if (index >= 0 && index < static_cast<int>(inputs_.size()))
        return inputs_[static_cast<size_t>(index)].get();
    return index == static_cast<int>(inputs_.size()) ? &output_ : nullptr;
}

Result MixerFilter::AddInput() {
    // Inputs may be added only while stopped, so no streaming thread sees inputs_ change.
    if (State() != FilterState::kStopped)
        return kNotStopped;
    int index = static_cast<int>(inputs_.size());
    inputs_.push_back(
        std::make_unique<MixerInputPin>(*this, index, "Input" + std::to_string(index + 1)));
    return kOk;
}

void* MixerFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(passThru_.get());
    return Answering::QueryInterface(id);
}

void* MixerFilter::PinQueryInterface(Pin& pin, const InterfaceId& id) {
    if (&pin == &output_ && id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(passThru_.get());
    return nullptr;
}

// A leaving pin ends every wait in Receive, whatever the gate or sample state.
bool MixerFilter::Leaving(const MixerInputPin& pin) const {
    return pin.IsFlushing() || !pin.IsActive();
}

Result MixerFilter::Stop() {
    // After the base stops, every input is reset to idle with no sample, and the gate and pending
    // end are cleared. The notify wakes any thread still waiting in Receive so it can see its
    // inactive pin and return.
    Result r = BaseFilter::Stop();
    {
        std::lock_guard lock(mutex_);
        for (auto& p : inputs_) {
            p->state = MixerInputPin::kIdle;
            p->sample = nullptr;
        }
        gatesClosed_ = false;
        endDue_ = false;
    }
    changed_.notify_all();
    return r;
}

Result MixerFilter::Run(RefTime start) {
    bool starting = State() != FilterState::kRunning;
    Result r = BaseFilter::Run(start);
    // Only the change into running checks the inputs; a repeated Run adds nothing.
    if (Failed(r) || !starting)
        return r;
    // With no input connected nothing would ever end the stream: a movie
    // whose files are all missing must still finish.
    bool anyInput = false;
    for (auto& p : inputs_)
        anyInput = anyInput || p->IsConnected();
    if (!anyInput && output_.IsConnected())
        output_.DeliverEndOfStream();
    return r;
}

Result MixerFilter::CheckMediaType(Pin& pin, const MediaType& type) {
    if (&pin == &output_) {
        // With no connected first input, the output accepts only the suggested type; otherwise it
        // accepts exactly the first input's connection type.
        if (inputs_.empty() || !inputs_[0]->IsConnected())
            return suggested_ && type == *suggested_ ? kOk : kTypeNotAccepted;
        return type == inputs_[0]->ConnectionMediaType() ? kOk : kTypeNotAccepted;
    }
    // Other inputs must match the first input's type, or the suggested type while the first input
    // is unconnected.
    if (&pin != inputs_[0].get()) {
        if (!inputs_[0]->IsConnected())
            return suggested_ && type == *suggested_ ? kOk : kTypeNotAccepted;
        return type == inputs_[0]->ConnectionMediaType() ? kOk : kTypeNotAccepted;
    }
    // The first input takes the suggested type, otherwise whatever downstream accepts. With
    // neither a suggestion nor a downstream pin, it takes any type.
    if (suggested_ && type == *suggested_)
        return kOk;
    if (Pin* down = output_.ConnectedTo())
        return down->QueryAccept(type) == kOk ? kOk : kTypeNotAccepted;
    return suggested_ ? kTypeNotAccepted : kOk;
}

Result MixerFilter::GetMediaType(Pin& pin, int position, MediaType& type) {
    if (position != 0)
        return kFalse;
    // One type is offered: the first input's connection type on the output, otherwise the
    // suggested type.
    if (&pin == &output_ && !inputs_.empty() && inputs_[0]->IsConnected()) {
        type = inputs_[0]->ConnectionMediaType();
        return kOk;
    }
    if (!suggested_)
        return kFalse;
    type = *suggested_;
    return kOk;
}

Result MixerFilter::CompleteConnect(Pin& pin, Pin&) {
    if (pin.Direction() == PinDirection::kInput) {
        std::vector<InputPin*> connected;
        for (auto& p : inputs_)
            if (p->IsConnected())
                connected.push_back(p.get());
        // Upstream seeking is passed to every connected input; the list is rebuilt on each input
        // connection.
        Result r = passThru_->SetPins(connected, {});
        if (Failed(r))
            LogFilterFailure(r, "MixerFilter _mixer_pass_thru->SetPins");
    }
    return kOk;
}

Result MixerFilter::DecideBufferSize(OutputPin&, AllocatorProperties&) {
    return kFalse; // the inputs' samples are passed on
}

RefTime MixerFilter::InputStop(MixerInputPin&, MediaSample&, RefTime, RefTime stop) {
    return stop;
}

Flow MixerFilter::Receive(InputPin& in, MediaSample& sample) {
    auto& p = static_cast<MixerInputPin&>(in);
    RefTime start = 0, stop = 0;
    // Untimed samples, and samples that end at or before zero or at or before their start, are
    // dropped and reported as success.
    if (!sample.GetTime(start, stop))
        return Flow::kOk;
    stop = InputStop(p, sample, start, stop);
    if (stop <= start || stop <= 0)
        return Flow::kOk;
    std::unique_lock lock(mutex_);
    // A seek holds new samples at the gate; a flush of this input lets them
    // go (the seek flushes the upstream, which waits for this thread).
    p.gateHeld = gatesClosed_;
    // gateHeld is set while the thread waits, so HeldAtGate can report it.
    changed_.wait(lock, [&] { return !gatesClosed_ || Leaving(p); });
    p.gateHeld = false;
    if (Leaving(p))
        return Flow::kFlushing;
    p.sample = &sample;
    p.start = start;
    p.stop = stop;
    p.state = MixerInputPin::kPending;
    OnPending(p);
    Process();
    changed_.notify_all();
    // Waits until Process, here or on another input's thread, releases or discards this sample, or
    // the pin leaves.
    changed_.wait(lock, [&] { return p.state != MixerInputPin::kPending || Leaving(p); });
    // The sample was not released: it is dropped, and flushing is reported if the pin is leaving.
    if (p.state != MixerInputPin::kRelease) {
        if (p.state == MixerInputPin::kPending)
            p.state = MixerInputPin::kIdle;
        p.sample = nullptr;
        return Leaving(p) ? Flow::kFlushing : Flow::kOk;
    }
    // The segment and times are copied under the lock and delivered with the lock released, so a
    // downstream call cannot block the other inputs.
    bool newSegment = std::exchange(p.hasNewSegment, false);
    RefTime segStart = p.segmentStart, segStop = p.segmentStop;
    double segRate = p.segmentRate;
    RefTime s = p.start, e = p.stop;
    p.state = MixerInputPin::kIdle;
    p.sample = nullptr;
    currentPin_ = p.index;
    lock.unlock();
    if (newSegment)
        output_.DeliverNewSegment(segStart, segStop, segRate);
    // A sample that Align moved up to its own stop is not delivered.
    if (s >= e)
        return Flow::kOk;
    sample.SetTime(s, e);
    return output_.Deliver(sample);
}

Result MixerFilter::EndOfStream(InputPin& in) {
    // No input waits here for the others. The end goes downstream once
    // every input has ended, sent by the input whose end completes the set,
    // on its own thread, after everything it delivered. An input that waited
    // for the others could hold the thread that runs the graph (a mixer
    // with no input ends its stream from Run) while the others' sources,
    // not started yet or waiting on that very thread, never came.
    auto& p = static_cast<MixerInputPin&>(in);
    std::unique_lock lock(mutex_);
    // Select picks an ending input only when no connected input is idle, releasing or pending;
    // HandleEnd then marks all ending inputs ended and sets endDue_.
    p.state = MixerInputPin::kEnding;
    Process();
    changed_.notify_all();
    return DeliverEndIfDue(lock);
}

Result MixerFilter::DeliverEndIfDue(std::unique_lock<std::mutex>& lock) {
    // The exchange clears the flag, so exactly one thread sends the end; the lock is dropped
    // before the downstream call.
    if (!std::exchange(endDue_, false))
        return kOk;
    lock.unlock();
    BeforeEndOfStream();
    return output_.DeliverEndOfStream();
}

Result MixerFilter::BeginFlush(InputPin& in) {
    auto& p = static_cast<MixerInputPin&>(in);
    bool pass;
    {
        std::lock_guard lock(mutex_);
        p.state = MixerInputPin::kIdle;
        p.sample = nullptr;
        // During the mixer's own Seek the downstream flush has already been sent, so input flushes
        // are absorbed; otherwise each input's flush is passed on.
        pass = !flushing_;
    }
    changed_.notify_all();
    if (!pass)
        return kOk; // the mixer's own seek flushes downstream
    Result r = output_.DeliverBeginFlush();
    if (Failed(r))
        LogFilterFailure(r, "Mixer::DeliverBeginFlush");
    return r;
}

Result MixerFilter::EndFlush(InputPin& in) {
    auto& p = static_cast<MixerInputPin&>(in);
    bool pass;
    {
        std::lock_guard lock(mutex_);
        p.state = MixerInputPin::kIdle;
        pass = !flushing_;
    }
    if (!pass)
        return kOk;
    Result r = output_.DeliverEndFlush();
    if (Failed(r))
        LogFilterFailure(r, "Mixer::DeliverEndFlush");
    return r;
}

Result MixerFilter::NewSegment(InputPin& in, RefTime start, RefTime stop, double rate) {
    auto& p = static_cast<MixerInputPin&>(in);
    std::lock_guard lock(mutex_);
    // Kept on the pin and sent downstream just before that input's next released sample.
    p.hasNewSegment = true;
    p.segmentStart = start;
    p.segmentStop = stop;
    p.segmentRate = rate;
    return kOk;
}

Result MixerFilter::Notify(OutputPin&, const Quality& quality) {
    std::vector<OutputPin*> targets;
    {
        std::lock_guard lock(mutex_);
        // While mixing, quality goes to every connected input's upstream; otherwise only to the
        // input that delivered last. It is sent after the lock is dropped.
        for (auto& p : inputs_)
            if ((mixing_ || p->index == currentPin_) && p->IsConnected())
                targets.push_back(static_cast<OutputPin*>(p->ConnectedTo()));
    }
    for (OutputPin* up : targets)
        up->Notify(quality);
    return kOk;
}

Result MixerFilter::SetSuggestedMediaType(const MediaType& type) {
    suggested_ = type;
    return kOk;
}

Result MixerFilter::SetClipList(ClipList* feed) {
    // The new feed is wrapped before the lock is taken. The old feed, swapped into clips, is
    // released when clips goes out of scope, after the lock.
    ClipFeed clips(feed);
    std::lock_guard lock(clipMutex_);
    std::swap(clips_, clips);
    return kOk;
}

Result MixerFilter::Seek(RefTime* current, uint32_t currentFlags, RefTime* stop,
                         uint32_t stopFlags) {
    {
        std::lock_guard lock(mutex_);
        // The order is: mark flushing and close the gates so Process selects nothing, flush
        // downstream, seek upstream (whose flushes free threads parked in Receive), reopen the
        // gates, end the flush, then process what arrived and send any end that became due.
        flushing_ = true;
        discontinuity_ = true;
        gatesClosed_ = true;
        OnSeek();
    }
    {
        std::lock_guard lock(clipMutex_);
        clips_.Forget();
    }
    Result r = output_.DeliverBeginFlush();
    // An unconnected output is not logged as a failure.
    if (Failed(r) && r != kNotConnected)
        LogFilterFailure(r, "Mixer::DeliverBeginFlush");
    // The upstream seek's result is the one returned; the flush results are only logged.
    Result seek = passThru_->PassPositions(current, currentFlags, stop, stopFlags);
    {
        std::lock_guard lock(mutex_);
        gatesClosed_ = false;
    }
    changed_.notify_all();
    r = output_.DeliverEndFlush();
    if (Failed(r) && r != kNotConnected)
        LogFilterFailure(r, "Mixer::DeliverEndFlush");
    {
        std::unique_lock lock(mutex_);
        flushing_ = false;
        Process();
        changed_.notify_all();
        DeliverEndIfDue(lock);
    }
    return seek;
}

bool MixerFilter::HeldAtGate(int input) {
    std::lock_guard lock(mutex_);
    return input >= 0 && input < InputCount() && Input(input).gateHeld;
}

MixerInputPin* MixerFilter::Next() {
    if (flushing_)
        return nullptr;
    bool ending = false;
    MixerInputPin* p = Select(&ending);
    if (p && ending) {
        HandleEnd();
        return nullptr;
    }
    return p;
}

MixerInputPin* MixerFilter::Select(bool* ending) {
    *ending = false;
    MixerInputPin* best = nullptr;
    MixerInputPin* end = nullptr;
    for (auto& up : inputs_) {
        MixerInputPin& p = *up;
        if (!p.IsConnected())
            continue;
        // Any connected input that is idle or still releasing blocks the choice, so nothing is
        // mixed until every input has a sample or an end.
        if (p.state == MixerInputPin::kIdle || p.state == MixerInputPin::kRelease)
            return nullptr;
        if (p.state == MixerInputPin::kEnding && !end)
            end = &p;
        if (p.state != MixerInputPin::kPending)
            continue;
        // The earliest start wins. On equal starts, LaterStopFirst decides: with starts of 0 and
        // stops of 400000 and 200000, the first is picked when it is true.
        if (!best || p.start < best->start ||
            (p.start == best->start &&
             (LaterStopFirst() ? p.stop > best->stop : p.stop < best->stop)))
            best = &p;
    }
    if (!best && end)
        *ending = true;
    return best ? best : end;
}

void MixerFilter::HandleEnd() {
    for (auto& p : inputs_)
        if (p->state == MixerInputPin::kEnding)
            p->state = MixerInputPin::kEnded;
    endDue_ = true;
    changed_.notify_all();
}

void MixerFilter::Align(MixerInputPin& pin) {
    for (auto& up : inputs_) {
        MixerInputPin& q = *up;
        if (&q == &pin || !q.IsPending())
            continue;
        // A pending sample that overlaps the chosen one's end is moved to start there: with the
        // chosen sample at 0..400000, a sample at 200000..600000 becomes 400000..600000. A sample
        // wholly inside is left unchanged.
        if (q.start < pin.stop && q.stop > pin.stop) {
            q.start = pin.stop;
            q.sample->SetTime(q.start, q.stop);
        }
    }
}

void MixerFilter::Discard(MixerInputPin& pin) {
    if (!pin.IsPending())
        return;
    pin.state = MixerInputPin::kIdle;
    changed_.notify_all();
}

void MixerFilter::Deliver(MixerInputPin& pin) {
    if (!pin.IsPending())
        return;
    // A missing or empty sample is discarded instead of released.
    if (!pin.sample || pin.sample->ActualDataLength() == 0) {
        Discard(pin);
        return;
    }
    pin.state = MixerInputPin::kRelease;
    changed_.notify_all();
}

void MixerFilter::Process() {
    MixerInputPin* r = Next();
    if (!r)
        return;
    Align(*r);
    Deliver(*r);
}

double MixerFilter::Rate() const {
    double rate = 1.0;
    passThru_->GetRate(&rate);
    // A failed query or a non-positive rate counts as 1.
    return rate > 0 ? rate : 1.0;
}

RefTime MixerFilter::SegmentStart() const {
    return passThru_->SegmentStart();
}

RefTime MixerFilter::MovieTime(RefTime streamTime) const {
    // With a segment start of 10000000, a rate of 2 and a stream time of 5000000, the movie time
    // is 20000000.
    return SegmentStart() + static_cast<RefTime>(Rate() * static_cast<double>(streamTime));
}

} // namespace orvik
