/*
 * Keeps the graph's filters as shared pointers under mutex_ and drives them. Building adds, names,
 * connects and removes filters. Control picks a clock, then moves the filters through pause, run
 * and stop, downstream filters first. Seeking and volume go out to the filters that expose those
 * interfaces. State, clock and position sit under mutex_, and the event queue and completion count
 * under eventMutex_; the control, seeking and volume loops work on a copy of the filter list. Run
 * from stopped goes through Pause, and the first Run after a stop notes which filters must report
 * completion.
 */
#include "platform/mf/FilterGraph.h"

#include "platform/audio/SoundOutput.h"
#include "platform/mf/EventCode.h"
#include "platform/mf/FileSink.h"
#include "platform/mf/StockFilters.h"
#include "platform/mf/SystemClock.h"
#include "platform/sys/PlatformLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace orvik::mf {

namespace {
// Ten milliseconds in clock units, added by Run to the start time.
constexpr RefTime kRunLead = 10 * kUnitsPerMillisecond;
} // namespace

// Pictures go to the stock video renderer unless SetDefaultVideoRenderer names another;
// audioRenderer_ starts empty, which Render takes as "choose by sound output".
FilterGraph::FilterGraph() : videoRenderer_(StockFilters::kVideoRenderer) {}

FilterGraph::~FilterGraph() {
    // Stop first so no filter is streaming while its pins are disconnected.
    Stop();
    // RemoveFilter takes mutex_ and erases from filters_, so the loop runs over a copy made under
    // the lock.
    std::vector<std::shared_ptr<BaseFilter>> filters;
    {
        std::lock_guard lock(mutex_);
        filters = filters_;
    }
    for (auto& f : filters)
        RemoveFilter(*f);
}

// Five interface ids give the graph object itself; the video window id gives the window_ member.
void* FilterGraph::QueryInterface(const InterfaceId& id) {
    if (id == kIid || id == InterfaceId{"IFilterGraph"} || id == InterfaceId{"IMediaControl"} ||
        id == InterfaceId{"IMediaEvent"} || id == InterfaceId{"IMediaEventEx"})
        return static_cast<FilterGraph*>(this);
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(this);
    if (id == BasicAudio::kIid)
        return static_cast<BasicAudio*>(this);
    if (id == VideoWindow::kIid)
        return static_cast<VideoWindow*>(&window_);
    return nullptr;
}

// ---- Building ----

Result FilterGraph::AddFilter(std::shared_ptr<BaseFilter> filter, const std::string& name) {
    if (!filter)
        return kPointer;
    std::string unique;
    {
        std::lock_guard lock(mutex_);
        // The same filter object twice gives kAlreadyConnected; a filter that InGraph says is
        // already in a graph gives kUnexpected.
        if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
            return kAlreadyConnected;
        if (filter->InGraph())
            return kUnexpected;
        // With no name the class name is used, and the result is kOk even when a suffix had to be
        // added.
        std::string base = name.empty() ? filter->ClassName() : name;
        unique = base;
        auto taken = [&](const std::string& n) {
            return std::any_of(filters_.begin(), filters_.end(),
                               [&](const auto& f) { return f->Name() == n; });
        };
        // Example: base "Renderer" with "Renderer" and "Renderer 0001" both taken tries " 0001"
        // first and ends on "Renderer 0002".
        for (int i = 1; taken(unique); ++i) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, " %04d", i);
            unique = base + suffix;
        }
        filters_.push_back(filter);
    }
    // The filter joins after the lock is released and gets the clock now in use, which is null if
    // none has been chosen yet.
    filter->JoinFilterGraph(this, unique);
    filter->SetSyncSource(SyncSource());
    // kFalse: added under another name.
    return unique == name || name.empty() ? kOk : kFalse;
}

Result FilterGraph::RemoveFilter(BaseFilter& filter) {
    // Holder returns the graph's own shared_ptr, which keeps the filter alive until this returns,
    // past its erase from filters_. A filter not in the graph gives kNotFound.
    auto held = Holder(filter);
    if (!held)
        return kNotFound;
    // The filter is stopped and each connected pin is disconnected at both ends before it leaves
    // the graph.
    held->Stop();
    for (int i = 0; i < held->PinCount(); ++i)
        if (Pin* p = held->GetPin(i))
            Disconnect(*p);
    held->JoinFilterGraph(nullptr, {});
    held->SetSyncSource(nullptr);
    std::lock_guard lock(mutex_);
    filters_.erase(std::find(filters_.begin(), filters_.end(), held));
    return kOk;
}

std::vector<std::shared_ptr<BaseFilter>> FilterGraph::EnumFilters() const {
    std::lock_guard lock(mutex_);
    return filters_;
}

std::shared_ptr<BaseFilter> FilterGraph::FindFilterByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    for (const auto& f : filters_)
        if (f->Name() == name)
            return f;
    return nullptr;
}

std::shared_ptr<BaseFilter> FilterGraph::Holder(BaseFilter& filter) const {
    std::lock_guard lock(mutex_);
    for (const auto& f : filters_)
        if (f.get() == &filter)
            return f;
    return nullptr;
}

Result FilterGraph::AddSourceFilter(const std::string& path, const std::string& name,
                                    std::shared_ptr<BaseFilter>* filter) {
    // The stock file source must expose FileSink to take the path, else kNotImplemented. With no
    // name given, the path becomes the filter's name.
    auto source = StockFilters::Create(StockFilters::kFileSource);
    auto* sink = Query<FileSink>(source.get());
    if (!sink)
        return kNotImplemented;
    Result r = sink->SetFileName(path, nullptr);
    if (Failed(r))
        return r;
    r = AddFilter(source, name.empty() ? path : name);
    if (Failed(r))
        return r;
    if (filter)
        *filter = source;
    return kOk;
}

Result FilterGraph::ConnectDirect(Pin& out, Pin& in, const MediaType* type) {
    // Only output-to-input order is accepted, and both owning filters must be in this graph.
    if (out.Direction() != PinDirection::kOutput || in.Direction() != PinDirection::kInput)
        return kInvalidArg;
    if (!Holder(out.Filter()) || !Holder(in.Filter()))
        return kNotInGraph;
    return out.Connect(in, type);
}

Result FilterGraph::Connect(Pin& out, Pin& in) {
    Result r = ConnectDirect(out, in);
    // Converters are tried only when the direct attempt failed for another reason. Depth 2 allows
    // at most two converters in a chain.
    if (Succeeded(r) || r == kAlreadyConnected || r == kNotInGraph || r == kInvalidArg)
        return r;
    return ConnectVia(out, in, 2);
}

Result FilterGraph::ConnectVia(Pin& out, Pin& in, int depth) {
    // No converter levels left to spend.
    if (depth <= 0)
        return kCannotConnect;
    for (const auto& entry : StockFilters::All()) {
        if (entry.kind != StockFilters::Kind::kConverter)
            continue;
        // Each converter is created, added and wired as out to converter to in. If that fails,
        // recursing from its output tries a second converter. A converter that leads nowhere is
        // removed, which also disconnects it from out.
        auto converter = entry.create();
        if (Failed(AddFilter(converter, entry.name)))
            continue;
        Pin* cin = converter->FindPin(PinDirection::kInput);
        Pin* cout = converter->FindPin(PinDirection::kOutput);
        if (cin && cout && Succeeded(out.Connect(*cin, nullptr))) {
            if (Succeeded(cout->Connect(in, nullptr)) ||
                Succeeded(ConnectVia(*cout, in, depth - 1)))
                return kOk;
        }
        RemoveFilter(*converter);
    }
    return kCannotConnect;
}

void FilterGraph::SetDefaultAudioRenderer(const std::string& name) {
    std::lock_guard lock(mutex_);
    audioRenderer_ = name;
}

void FilterGraph::SetDefaultVideoRenderer(const std::string& name) {
    std::lock_guard lock(mutex_);
    videoRenderer_ = name;
}

Result FilterGraph::Render(Pin& out) {
    if (out.Direction() != PinDirection::kOutput)
        return kInvalidArg;
    if (out.IsConnected())
        return kAlreadyConnected;
    auto types = out.EnumMediaTypes();
    if (types.empty())
        return kCannotRender;
    std::string rendererName;
    {
        std::lock_guard lock(mutex_);
        // Only the first offered type decides which renderer is used.
        rendererName = types[0].IsVideo() ? videoRenderer_ : audioRenderer_;
    }
    // An empty audio default picks the real sound renderer when sound output exists, else the null
    // audio renderer.
    if (types[0].IsAudio() && rendererName.empty())
        rendererName = SoundOutputAvailable() ? StockFilters::kAudioRenderer
                                              : StockFilters::kNullAudioRenderer;
    if (!types[0].IsVideo() && !types[0].IsAudio())
        return kCannotRender;
    auto renderer = StockFilters::Create(rendererName);
    if (!renderer)
        return kCannotRender;
    Result r = AddFilter(renderer, rendererName);
    if (Failed(r))
        return r;
    Pin* in = renderer->FindPin(PinDirection::kInput);
    // A renderer with no input pin, or one that cannot be connected even through converters, is
    // removed again and reported as kCannotRender whatever the underlying result.
    r = in ? Connect(out, *in) : kCannotRender;
    if (Failed(r)) {
        RemoveFilter(*renderer);
        return kCannotRender;
    }
    return kOk;
}

Result FilterGraph::Disconnect(Pin& pin) {
    // Both ends are cleared; kFalse means the pin had no peer.
    Pin* peer = pin.ConnectedTo();
    if (!peer)
        return kFalse;
    pin.Disconnect();
    peer->Disconnect();
    return kOk;
}

// ---- Control ----

std::vector<std::shared_ptr<BaseFilter>> FilterGraph::DownstreamFirst() const {
    // Each pass moves every filter whose connected outputs all lead to placed filters. Example:
    // source, decoder, renderer listed in that order: the first pass places renderer, the second
    // decoder, the third source.
    std::vector<std::shared_ptr<BaseFilter>> rest = EnumFilters();
    std::vector<std::shared_ptr<BaseFilter>> order;
    std::set<BaseFilter*> placed;
    // A filter goes once every filter its outputs feed is placed; what is
    // left of a loop (there should be none) goes last.
    while (!rest.empty()) {
        bool moved = false;
        for (auto it = rest.begin(); it != rest.end();) {
            bool ready = true;
            for (int i = 0; i < (*it)->PinCount() && ready; ++i) {
                Pin* p = (*it)->GetPin(i);
                if (p && p->Direction() == PinDirection::kOutput && p->ConnectedTo() &&
                    !placed.count(&p->ConnectedTo()->Filter()))
                    ready = false;
            }
            if (ready) {
                placed.insert(it->get());
                order.push_back(*it);
                it = rest.erase(it);
                moved = true;
            } else {
                ++it;
            }
        }
        // A pass that places nothing means the rest cannot be ordered; they are appended as listed
        // so every filter is still returned.
        if (!moved) {
            order.insert(order.end(), rest.begin(), rest.end());
            break;
        }
    }
    return order;
}

// A clock given to SetSyncSource wins. SetNoClock gives every filter a null clock. Otherwise the
// first filter exposing ReferenceClock supplies it, else a new system clock.
void FilterGraph::ChooseClock() {
    std::shared_ptr<ReferenceClock> clock;
    bool none;
    {
        std::lock_guard lock(mutex_);
        clock = chosenClock_;
        none = noClock_;
    }
    if (!none && !clock) {
        for (auto& f : EnumFilters()) {
            if (auto* c = Query<ReferenceClock>(f.get())) {
                // The filter owns its clock; the graph's reference keeps the
                // filter alive with it.
                clock = std::shared_ptr<ReferenceClock>(f, c);
                break;
            }
        }
        if (!clock)
            clock = std::make_shared<SystemClock>();
    }
    {
        std::lock_guard lock(mutex_);
        clock_ = none ? nullptr : clock;
    }
    // Every filter is handed the same clock, or null.
    for (auto& f : EnumFilters())
        f->SetSyncSource(none ? nullptr : clock);
}

Result FilterGraph::SetSyncSource(std::shared_ptr<ReferenceClock> clock) {
    std::lock_guard lock(mutex_);
    // Clock choices are refused outside the stopped state. They take effect at the next pause from
    // stopped, through ChooseClock.
    if (state_ != FilterState::kStopped)
        return kNotStopped;
    chosenClock_ = std::move(clock);
    noClock_ = false;
    return kOk;
}

Result FilterGraph::SetNoClock() {
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::kStopped)
        return kNotStopped;
    chosenClock_.reset();
    noClock_ = true;
    return kOk;
}

std::shared_ptr<ReferenceClock> FilterGraph::SyncSource() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

void FilterGraph::StartCompletionCount() {
    // Participants are the filters whose TakesPartInCompletion is true at this moment; filters
    // added later are not counted.
    std::set<BaseFilter*> participants;
    for (auto& f : EnumFilters())
        if (f->TakesPartInCompletion())
            participants.insert(f.get());
    bool completeNow;
    {
        std::lock_guard lock(eventMutex_);
        participants_ = participants;
        completed_.clear();
        // With no participant the run is complete at once, and completeSent_ keeps any later
        // completion from queuing another.
        completeSent_ = participants.empty();
        completeNow = completeSent_;
    }
    if (completeNow)
        PostEvent(kEcComplete, 0, 0);
}

Result FilterGraph::Pause() {
    FilterState was;
    {
        std::lock_guard lock(mutex_);
        was = state_;
    }
    // The clock is chosen only when leaving stopped, so a pause from running keeps the clock the
    // filters already use.
    if (was == FilterState::kStopped)
        ChooseClock();
    if (was == FilterState::kRunning) {
        auto clock = SyncSource();
        std::lock_guard lock(mutex_);
        // Stream time reached so far, which Run subtracts from its new start so playback resumes
        // where it paused. Example: clock 7 s, start_ 2 s give pausedAt_ 5 s.
        pausedAt_ = clock ? clock->GetTime() - start_ : 0;
    }
    Result result = kOk;
    std::string failure;
    // Every filter is asked even after a failure; result keeps the last failure and failure the
    // first filter's reason.
    for (auto& f : DownstreamFirst()) {
        Result r = f->Pause();
        if (Failed(r)) {
            PlatformLog("FilterGraph::Pause: %s failed %08x: %s\n", f->Name().c_str(),
                        static_cast<unsigned>(r), ResultText(r));
            result = r;
            if (failure.empty()) {
                std::string reason = f->FailureReason();
                failure = reason.empty() ? f->Name() + ": " + ResultText(r) : reason;
            }
        }
    }
    // The graph counts as paused even when a filter failed; LastFailure then tells why, and a
    // pause with no failure clears it.
    std::lock_guard lock(mutex_);
    state_ = FilterState::kPaused;
    lastFailure_ = failure;
    return result;
}

std::string FilterGraph::LastFailure() const {
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

Result FilterGraph::Run() {
    FilterState was;
    {
        std::lock_guard lock(mutex_);
        was = state_;
    }
    // Already running: nothing to do. From stopped, Pause runs first to choose the clock and pause
    // the filters.
    if (was == FilterState::kRunning)
        return kOk;
    if (was == FilterState::kStopped) {
        Result r = Pause();
        if (Failed(r))
            return r;
    }
    auto clock = SyncSource();
    RefTime start;
    {
        std::lock_guard lock(mutex_);
        // Stream time 0 lies a little ahead, so that the first samples
        // are not late by the time it takes to start every filter.
        start_ = clock ? clock->GetTime() - pausedAt_ + kRunLead : 0;
        // Example: clock at 100 ms and pausedAt_ 0 give start_ 110 ms; a clock reading of 105 ms
        // then means stream time of -5 ms, which GetCurrentPosition counts as 0. With no clock,
        // start_ is 0.
        start = start_;
        state_ = FilterState::kRunning;
    }
    bool startCount;
    {
        std::lock_guard lock(eventMutex_);
        // counting_ stays set until Stop, so a later pause and run does not reset the count.
        startCount = !counting_;
        counting_ = true;
    }
    // The first run since the graph left the stopped state (perhaps through
    // a pause) notes who takes part, before any of them runs.
    if (startCount)
        StartCompletionCount();
    Result result = kOk;
    // Every filter gets the same start time; the last failure is returned and no filter is rolled
    // back.
    for (auto& f : DownstreamFirst()) {
        Result r = f->Run(start);
        if (Failed(r))
            result = r;
    }
    return result;
}

Result FilterGraph::Stop() {
    {
        std::lock_guard lock(mutex_);
        // A stopped graph with no filters returns at once; otherwise every filter gets Stop, even
        // one already stopped.
        if (state_ == FilterState::kStopped && filters_.empty())
            return kOk;
        state_ = FilterState::kStopped;
        pausedAt_ = 0;
    }
    for (auto& f : DownstreamFirst())
        f->Stop();
    std::lock_guard lock(eventMutex_);
    // Clearing the completion state lets the next Run note participants afresh.
    participants_.clear();
    completed_.clear();
    completeSent_ = false;
    counting_ = false;
    return kOk;
}

Result FilterGraph::GetState(int timeoutMs, FilterState* state) {
    if (!state)
        return kPointer;
    // One deadline is shared, so each filter gets only the time left. Failures other than
    // kStateIntermediate are not passed on, and the state reported is the graph's own.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Result result = kOk;
    for (auto& f : EnumFilters()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        FilterState s;
        Result r = f->GetState(static_cast<int>(std::max<int64_t>(0, left.count())), &s);
        if (r == kStateIntermediate)
            result = r;
    }
    std::lock_guard lock(mutex_);
    *state = state_;
    return result;
}

// ---- Events ----

void FilterGraph::PostEvent(long code, intptr_t param1, intptr_t param2) {
    {
        // The event is queued under eventMutex_; the handle and any waiting GetEvent are woken
        // after the lock is released.
        std::lock_guard lock(eventMutex_);
        events_.push_back({code, param1, param2});
    }
    eventHandle_.Set();
    eventArrived_.notify_all();
}

void FilterGraph::NotifyEvent(long code, intptr_t param1, intptr_t param2, BaseFilter* sender) {
    if (code == kEcComplete) {
        bool all;
        {
            std::lock_guard lock(eventMutex_);
            // Counted once per taking-part filter and run; a second end from
            // the same filter, or one from a filter that does not take part,
            // does not end the run early.
            if (!sender || !participants_.count(sender) || completed_.count(sender) ||
                completeSent_)
                return;
            completed_.insert(sender);
            all = completed_.size() == participants_.size();
            if (all)
                completeSent_ = true;
        }
        // Posted after eventMutex_ is released, because PostEvent takes that mutex again; the
        // combined completion carries zero parameters.
        if (all)
            PostEvent(kEcComplete, 0, 0);
        return;
    }
    // Every other event is queued as it came.
    PostEvent(code, param1, param2);
}

Result FilterGraph::GetEvent(long* code, intptr_t* param1, intptr_t* param2, int timeoutMs) {
    std::unique_lock lock(eventMutex_);
    // Waits up to timeoutMs for a queued event; a timeout of 0 only checks the queue.
    if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return !events_.empty(); }))
        return kEventsEmpty;
    auto e = events_.front();
    events_.pop_front();
    // The manual-reset handle is cleared only when the queue empties, so it stays set while events
    // remain.
    if (events_.empty())
        eventHandle_.Reset();
    if (code)
        *code = static_cast<long>(e[0]);
    if (param1)
        *param1 = e[1];
    if (param2)
        *param2 = e[2];
    return kOk;
}

Result FilterGraph::WaitForCompletion(int timeoutMs, long* code) {
    // The timeout covers the whole wait, and every other event taken on the way is dropped. An
    // abort ends the wait as completion does; code tells which it was.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        long c = 0;
        if (Failed(GetEvent(&c, nullptr, nullptr,
                            static_cast<int>(std::max<int64_t>(0, left.count())))))
            return kTimeout;
        if (c == kEcComplete || c == kEcUserAbort || c == kEcErrorAbort) {
            if (code)
                *code = c;
            return kOk;
        }
    }
}

// ---- Seeking ----

std::vector<MediaSeeking*> FilterGraph::Seekers() const {
    // Seekers are the filters with no output pins that expose MediaSeeking.
    std::vector<MediaSeeking*> seekers;
    for (auto& f : EnumFilters())
        if (f->CountPins(PinDirection::kOutput) == 0)
            if (auto* s = Query<MediaSeeking>(f.get()))
                seekers.push_back(s);
    return seekers;
}

Result FilterGraph::GetCapabilities(uint32_t* capabilities) {
    // The result keeps only the bits every answering seeker reports. Example: 0b1011 and 0b0110
    // give 0b0010. No answering seeker gives 0 and kNotImplemented.
    uint32_t all = kAllCapabilities;
    bool any = false;
    for (auto* s : Seekers()) {
        uint32_t c = 0;
        if (Succeeded(s->GetCapabilities(&c))) {
            all &= c;
            any = true;
        }
    }
    *capabilities = any ? all : 0;
    return any ? kOk : kNotImplemented;
}

Result FilterGraph::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                                 uint32_t stopFlags) {
    FilterState was;
    RefTime now = 0;
    // The position before the seek is read first, while the graph may still be running, and later
    // handed to ApplyPositioning.
    GetCurrentPosition(&now);
    {
        std::lock_guard lock(mutex_);
        was = state_;
    }
    // A running graph pauses for the seek and runs again from stream time 0.
    if (was == FilterState::kRunning)
        Pause();
    {
        // A seek reopens the completion count: the same participants must report their end again.
        std::lock_guard lock(eventMutex_);
        completed_.clear();
        completeSent_ = false;
    }
    Result result = kNotImplemented;
    for (auto* s : Seekers()) {
        // Each seeker gets its own copies of the times, so one that writes back does not change
        // what the next one receives.
        RefTime cur = current ? *current : 0, st = stop ? *stop : 0;
        Result r = s->SetPositions(current ? &cur : nullptr, currentFlags, stop ? &st : nullptr,
                                   stopFlags);
        // Seekers answering kNotConnected are skipped, and any other failure ends the loop and is
        // returned. kNotImplemented is left only if no seeker succeeded.
        if (Failed(r) && r != kNotConnected) {
            result = r;
            break;
        }
        if (Succeeded(r))
            result = kOk;
    }
    {
        std::lock_guard lock(mutex_);
        // With positioning flags set, seekBase_ is updated; pausedAt_ 0 makes the next Run count
        // stream time from 0 at that base.
        if (current && (currentFlags & kPositioningMask) != kNoPositioning)
            ApplyPositioning(*current, currentFlags, now, seekBase_);
        pausedAt_ = 0;
    }
    if (was == FilterState::kRunning)
        Run();
    return result;
}

Result FilterGraph::GetCurrentPosition(RefTime* current) {
    std::shared_ptr<ReferenceClock> clock;
    FilterState state;
    RefTime start, pausedAt, base;
    double rate;
    {
        std::lock_guard lock(mutex_);
        clock = clock_;
        state = state_;
        start = start_;
        pausedAt = pausedAt_;
        base = seekBase_;
        rate = rate_;
    }
    RefTime streamTime = 0;
    // Running uses clock time since start_, paused uses pausedAt_, and stopped counts as 0.
    if (state == FilterState::kRunning && clock)
        streamTime = clock->GetTime() - start;
    else if (state == FilterState::kPaused)
        streamTime = pausedAt;
    // Example: seekBase_ 10 s, stream time 4 s and rate 2.0 give 18 s; a stop position of 15 s
    // caps it at 15 s.
    RefTime pos =
        base + static_cast<RefTime>(static_cast<double>(std::max<RefTime>(0, streamTime)) * rate);
    RefTime stop = 0;
    if (Succeeded(GetStopPosition(&stop)) && stop > 0)
        pos = std::min(pos, stop);
    *current = pos;
    return kOk;
}

Result FilterGraph::GetStopPosition(RefTime* stop) {
    // The latest stop among seekers that answer; none answering gives 0 and kNotImplemented.
    Result result = kNotImplemented;
    RefTime latest = 0;
    for (auto* s : Seekers()) {
        RefTime t = 0;
        if (Succeeded(s->GetStopPosition(&t))) {
            latest = std::max(latest, t);
            result = kOk;
        }
    }
    *stop = latest;
    return result;
}

Result FilterGraph::GetDuration(RefTime* duration) {
    Result result = kNotImplemented;
    // The longest duration among seekers that answer, as with the stop position.
    RefTime longest = 0;
    for (auto* s : Seekers()) {
        RefTime t = 0;
        if (Succeeded(s->GetDuration(&t))) {
            longest = std::max(longest, t);
            result = kOk;
        }
    }
    *duration = longest;
    return result;
}

Result FilterGraph::SetRate(double rate) {
    // Zero is refused. rate_ changes only when no seeker failed with anything but kNotConnected;
    // with no seekers it changes as well.
    if (rate == 0)
        return kInvalidArg;
    Result result = kOk;
    for (auto* s : Seekers()) {
        Result r = s->SetRate(rate);
        if (Failed(r) && r != kNotConnected)
            result = r;
    }
    if (Succeeded(result)) {
        std::lock_guard lock(mutex_);
        rate_ = rate;
    }
    return result;
}

Result FilterGraph::GetRate(double* rate) {
    std::lock_guard lock(mutex_);
    *rate = rate_;
    return kOk;
}

// ---- Volume ----

std::vector<BasicAudio*> FilterGraph::Volumes() const {
    // Any filter exposing BasicAudio counts, whether or not it is a renderer.
    std::vector<BasicAudio*> volumes;
    for (auto& f : EnumFilters())
        if (auto* a = Query<BasicAudio>(f.get()))
            volumes.push_back(a);
    return volumes;
}

Result FilterGraph::put_Volume(long volume) {
    auto volumes = Volumes();
    if (volumes.empty())
        return kNotImplemented;
    Result result = kOk;
    // Every filter with a volume gets the setting, and the last failure is returned.
    for (auto* a : volumes)
        if (Result r = a->put_Volume(volume); Failed(r))
            result = r;
    return result;
}

Result FilterGraph::get_Volume(long* volume) {
    auto volumes = Volumes();
    // A read comes from the first filter with a volume only.
    return volumes.empty() ? kNotImplemented : volumes[0]->get_Volume(volume);
}

Result FilterGraph::put_Balance(long balance) {
    auto volumes = Volumes();
    if (volumes.empty())
        return kNotImplemented;
    Result result = kOk;
    // Same fan-out as put_Volume.
    for (auto* a : volumes)
        if (Result r = a->put_Balance(balance); Failed(r))
            result = r;
    return result;
}

Result FilterGraph::get_Balance(long* balance) {
    auto volumes = Volumes();
    return volumes.empty() ? kNotImplemented : volumes[0]->get_Balance(balance);
}

} // namespace orvik::mf
