/*
 * Gives every filter its shared behaviour. Pins are found by walking the pin table the derived
 * class reports, with null entries skipped. The name and clock are guarded by the filter lock,
 * while state, start time and graph are atomics read without it. A move out of stopped activates
 * the pins, and Stop deactivates them. The pin hooks default to accepting anything, offering
 * nothing and doing nothing.
 */
#include "platform/mf/BaseFilter.h"

namespace orvik::mf {

BaseFilter::BaseFilter(std::string className)
    : className_(std::move(className)), name_(className_) {}

BaseFilter::~BaseFilter() = default;

Pin* BaseFilter::FindPin(PinDirection direction, int index) {
    for (int i = 0; i < PinCount(); ++i) {
        Pin* p = GetPin(i);
        // index counts down only on pins of the asked direction, and the post-decrement makes 0
        // the first match. With outputs at table slots 1 and 2, index 1 returns slot 2.
        if (p && p->Direction() == direction && index-- == 0)
            return p;
    }
    return nullptr;
}

Pin* BaseFilter::FindPinByName(const std::string& name) {
    for (int i = 0; i < PinCount(); ++i)
        if (Pin* p = GetPin(i); p && p->Name() == name)
            return p;
    return nullptr;
}

int BaseFilter::CountPins(PinDirection direction) {
    int n = 0;
    for (int i = 0; i < PinCount(); ++i)
        if (Pin* p = GetPin(i); p && p->Direction() == direction)
            ++n;
    return n;
}

std::string BaseFilter::Name() const {
    std::lock_guard lock(filterMutex_);
    return name_;
}

void BaseFilter::JoinFilterGraph(EventSink* graph, const std::string& name) {
    {
        std::lock_guard lock(filterMutex_);
        // Leaving the graph, with a null graph, brings back the class name.
        name_ = graph ? name : className_;
    }
    // The graph is atomic, so NotifyEvent reads it without the lock.
    graph_.store(graph);
}

void BaseFilter::ActivatePins() {
    for (int i = 0; i < PinCount(); ++i) {
        Pin* p = GetPin(i);
        if (!p)
            continue;
        if (p->Direction() == PinDirection::kInput)
            static_cast<InputPin*>(p)->Active();
        else
            static_cast<OutputPin*>(p)->Active();
    }
}

void BaseFilter::DeactivatePins() {
    for (int i = 0; i < PinCount(); ++i) {
        Pin* p = GetPin(i);
        if (!p)
            continue;
        if (p->Direction() == PinDirection::kInput)
            static_cast<InputPin*>(p)->Inactive();
        else
            static_cast<OutputPin*>(p)->Inactive();
    }
}

Result BaseFilter::Stop() {
    // Stop from stopped changes nothing, so the pins are deactivated only once after each
    // activation.
    if (State() == FilterState::kStopped)
        return kOk;
    state_.store(FilterState::kStopped, std::memory_order_release);
    DeactivatePins();
    return kOk;
}

Result BaseFilter::Pause() {
    // Pins are activated only on the move from stopped; a Pause while running only changes the
    // state.
    if (State() == FilterState::kStopped)
        ActivatePins();
    state_.store(FilterState::kPaused, std::memory_order_release);
    return kOk;
}

Result BaseFilter::Run(RefTime start) {
    if (State() == FilterState::kStopped) {
        // Run from stopped goes through the virtual Pause so that a derived filter's Pause work
        // and pin activation come first. If Pause fails, its result is returned and nothing more
        // is set.
        Result r = Pause();
        if (Failed(r))
            return r;
    }
    start_.store(start, std::memory_order_release);
    state_.store(FilterState::kRunning, std::memory_order_release);
    return kOk;
}

Result BaseFilter::GetState(int timeoutMs, FilterState* state) {
    (void)timeoutMs;
    if (!state)
        return kPointer;
    *state = State();
    return kOk;
}

Result BaseFilter::SetSyncSource(std::shared_ptr<ReferenceClock> clock) {
    std::lock_guard lock(filterMutex_);
    clock_ = std::move(clock);
    return kOk;
}

std::shared_ptr<ReferenceClock> BaseFilter::SyncSource() const {
    std::lock_guard lock(filterMutex_);
    return clock_;
}

Result BaseFilter::StreamTime(RefTime* time) const {
    // The clock is taken as a shared copy under the lock, so it stays alive while it is read even
    // if SetSyncSource replaces it meanwhile.
    auto clock = SyncSource();
    if (!clock)
        return kNoClock;
    *time = clock->GetTime() - StartTime();
    return kOk;
}

bool BaseFilter::TakesPartInCompletion() {
    // A filter with two inputs and no output counts; one with any output pin does not.
    return CountPins(PinDirection::kInput) > 0 && CountPins(PinDirection::kOutput) == 0;
}

void BaseFilter::NotifyEvent(long code, intptr_t param1, intptr_t param2) {
    if (EventSink* graph = graph_.load())
        graph->NotifyEvent(code, param1, param2, this);
}

Result BaseFilter::CheckMediaType(Pin&, const MediaType&) {
    return kOk;
}

Result BaseFilter::GetMediaType(Pin&, int, MediaType&) {
    // kFalse already at position 0: no type is offered.
    return kFalse;
}

Result BaseFilter::SetMediaType(Pin&, const MediaType&) {
    return kOk;
}

Result BaseFilter::CompleteConnect(Pin&, Pin&) {
    return kOk;
}

void BaseFilter::BreakConnect(Pin&) {}

Result BaseFilter::DecideBufferSize(OutputPin& pin, AllocatorProperties& properties) {
    MediaType t = pin.ConnectionMediaType();
    properties.buffers = 1;
    // One buffer of the connection's sample size, or 65536 bytes when that size is zero.
    properties.bufferSize = t.sampleSize ? t.sampleSize : 65536;
    return kOk;
}

std::shared_ptr<MemAllocator> BaseFilter::InputAllocator(InputPin&) {
    return nullptr;
}

Flow BaseFilter::Receive(InputPin&, MediaSample&) {
    return Flow::kOk;
}

Result BaseFilter::EndOfStream(InputPin&) {
    return kOk;
}

Result BaseFilter::BeginFlush(InputPin&) {
    return kOk;
}

Result BaseFilter::EndFlush(InputPin&) {
    return kOk;
}

Result BaseFilter::NewSegment(InputPin&, RefTime, RefTime, double) {
    return kOk;
}

Result BaseFilter::Notify(OutputPin&, const Quality&) {
    return kOk;
}

void* BaseFilter::PinQueryInterface(Pin&, const InterfaceId&) {
    return nullptr;
}

} // namespace orvik::mf
