#pragma once

#include "platform/mf/EventSink.h"
#include "platform/mf/Flow.h"
#include "platform/mf/InputPin.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/MemAllocator.h"
#include "platform/mf/OutputPin.h"
#include "platform/mf/Quality.h"
#include "platform/mf/RefTime.h"
#include "platform/mf/ReferenceClock.h"
#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace orvik::mf {

enum class FilterState { kStopped, kPaused, kRunning };

// The base of every filter: its name in the graph, its state (stopped,
// paused, running from a start time), the graph's clock and the way to the
// graph's events, and the hooks its pins call. A filter derived from it (or
// from the transform, in-place, source or renderer bases) writes its pin
// table, its type check, its once-per-connection setup and its per-sample
// work; the bases own the streaming protocol.
//
// State changes come from the graph on the application thread. The pin
// hooks are called on the threads the pins name (InputPin, OutputPin),
// with no pin or filter lock held.
class BaseFilter : public Unknown, public std::enable_shared_from_this<BaseFilter> {
public:
    explicit BaseFilter(std::string className);
    ~BaseFilter() override;
    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

    // The pin table.
    virtual int PinCount() const = 0;
    virtual Pin* GetPin(int index) = 0;
    // The index-th pin of a direction, or null.
    Pin* FindPin(PinDirection direction, int index = 0);
    Pin* FindPinByName(const std::string& name);
    int CountPins(PinDirection direction);

    const std::string& ClassName() const { return className_; }
    // The name under which the graph holds the filter (the class name
    // before it joins one).
    std::string Name() const;
    void JoinFilterGraph(EventSink* graph, const std::string& name);
    bool InGraph() const { return graph_.load() != nullptr; }

    virtual Result Stop();
    virtual Result Pause();
    virtual Result Run(RefTime start);
    // The state; a filter still on its way to it (a renderer waiting for its
    // first sample) answers kStateIntermediate after `timeoutMs`.
    virtual Result GetState(int timeoutMs, FilterState* state);
    FilterState State() const { return state_.load(std::memory_order_acquire); }
    RefTime StartTime() const { return start_.load(std::memory_order_acquire); }

    virtual Result SetSyncSource(std::shared_ptr<ReferenceClock> clock);
    std::shared_ptr<ReferenceClock> SyncSource() const;
    // Present stream time: clock time − start time; kNoClock without a clock.
    Result StreamTime(RefTime* time) const;

    // Why the filter's last state change failed, in words for a person
    // ("… cannot compress 640 x 480 pictures at …"); empty when it has none
    // to add to the result's text. Read on the thread that changes states.
    virtual std::string FailureReason() const { return {}; }

    // Whether the filter is one whose completion the graph waits for: it
    // ends streams (a renderer or a file writer) or is a pinless filter
    // that takes part in seeking. By default: input pins and no output pin.
    virtual bool TakesPartInCompletion();

    // Sends an event to the graph; no lock of the filter may be held.
    void NotifyEvent(long code, intptr_t param1 = 0, intptr_t param2 = 0);

    // ---- Pin hooks (called by the pins) ----
    virtual Result CheckMediaType(Pin& pin, const MediaType& type);
    // kOk with the type at `position`, kFalse when there are no more.
    virtual Result GetMediaType(Pin& pin, int position, MediaType& type);
    virtual Result SetMediaType(Pin& pin, const MediaType& type);
    virtual Result CompleteConnect(Pin& pin, Pin& peer);
    virtual void BreakConnect(Pin& pin);
    // The buffers an output pin needs; kFalse when it makes none of its own
    // (it passes on the samples it receives).
    virtual Result DecideBufferSize(OutputPin& pin, AllocatorProperties& properties);
    // The allocator an input pin offers upstream, or null for its own.
    virtual std::shared_ptr<MemAllocator> InputAllocator(InputPin& pin);
    virtual Flow Receive(InputPin& pin, MediaSample& sample);
    virtual Result EndOfStream(InputPin& pin);
    virtual Result BeginFlush(InputPin& pin);
    virtual Result EndFlush(InputPin& pin);
    virtual Result NewSegment(InputPin& pin, RefTime start, RefTime stop, double rate);
    virtual Result Notify(OutputPin& pin, const Quality& quality);
    virtual void* PinQueryInterface(Pin& pin, const InterfaceId& id);

protected:
    // The pins move with the state: inputs are told active, outputs commit
    // their allocators (on Pause from stopped) and decommit them (on Stop).
    void ActivatePins();
    void DeactivatePins();

    const std::string className_;
    std::atomic<FilterState> state_{FilterState::kStopped};
    std::atomic<RefTime> start_{0};
    std::atomic<EventSink*> graph_{nullptr};
    mutable std::mutex filterMutex_;
    std::string name_;
    std::shared_ptr<ReferenceClock> clock_;
};

} // namespace orvik::mf
