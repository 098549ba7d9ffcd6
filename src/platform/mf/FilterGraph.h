#pragma once

#include "platform/mf/BaseFilter.h"
#include "platform/mf/BasicAudio.h"
#include "platform/mf/Event.h"
#include "platform/mf/EventSink.h"
#include "platform/mf/MediaSeeking.h"
#include "platform/mf/ReferenceClock.h"
#include "platform/mf/VideoWindow.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvik::mf {

// The filter graph: it holds the filters under unique names, connects pins
// (directly, or through stock converters), renders an output with the
// default chain, moves every filter between stopped, paused and running in
// step (downstream filters first), picks the clock, passes seeking to every
// renderer and every pinless seeking filter, and queues the filters'
// events for the application.
//
// Completion: at each run the graph notes the filters that take part
// (renderers, writers, pinless seeking filters); their completion events
// are counted once per filter, and when all are in, one completion event
// is queued. Stop and a seek start the count again. A graph with no such
// filter completes at once.
//
// Building, state changes and seeking are for the application thread.
// Filters send events from any thread (NotifyEvent), with no lock of theirs
// held; the graph holds no lock of its own while it calls a filter.
class FilterGraph : public MediaSeeking, public BasicAudio, public EventSink {
public:
    static constexpr InterfaceId kIid{"IGraphBuilder"};

    FilterGraph();
    ~FilterGraph() override;
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    void* QueryInterface(const InterfaceId& id) override;

    // ---- Building ----
    // Adds a filter; a name already taken gets " 0001", " 0002", ... added.
    Result AddFilter(std::shared_ptr<BaseFilter> filter, const std::string& name);
    // Disconnects the filter's pins and takes it out.
    Result RemoveFilter(BaseFilter& filter);
    std::vector<std::shared_ptr<BaseFilter>> EnumFilters() const;
    std::shared_ptr<BaseFilter> FindFilterByName(const std::string& name) const;
    // The stock source of a file (every file the own sources cannot read).
    Result AddSourceFilter(const std::string& path, const std::string& name,
                           std::shared_ptr<BaseFilter>* filter);
    // Direct first, then through one or two stock converters.
    Result Connect(Pin& out, Pin& in);
    // Exactly these two pins, with `type` when given; never inserts a filter.
    Result ConnectDirect(Pin& out, Pin& in, const MediaType* type = nullptr);
    // The default chain from `out` to a renderer (converters as needed).
    Result Render(Pin& out);
    Result Disconnect(Pin& pin);
    // The stock renderer Render uses for sound (kAudioRenderer when sound
    // output is available, else kNullAudioRenderer) and for pictures.
    void SetDefaultAudioRenderer(const std::string& name);
    void SetDefaultVideoRenderer(const std::string& name);

    // ---- Control ----
    Result Run();
    Result Pause();
    Result Stop();
    // Why the last Pause or Run failed: the filter's name and its reason
    // (or the result's text); empty after one that succeeded.
    std::string LastFailure() const;
    Result GetState(int timeoutMs, FilterState* state);

    // The clock: the one set here, else a filter's (a sound renderer), else
    // the system clock. SetNoClock makes the graph run as fast as it can
    // (file output). Only while stopped.
    Result SetSyncSource(std::shared_ptr<ReferenceClock> clock);
    Result SetNoClock();
    std::shared_ptr<ReferenceClock> SyncSource() const;

    // ---- Events ----
    // The next event; kEventsEmpty after `timeoutMs`.
    Result GetEvent(long* code, intptr_t* param1, intptr_t* param2, int timeoutMs);
    Result FreeEventParams(long, intptr_t, intptr_t) { return kOk; }
    // Set while events wait (manual reset: it stays set until the last is
    // taken).
    Event& GetEventHandle() { return eventHandle_; }
    // Waits for the completion (or an abort) event; `code` gets it.
    Result WaitForCompletion(int timeoutMs, long* code);
    void NotifyEvent(long code, intptr_t param1, intptr_t param2, BaseFilter* sender) override;

    // ---- Seeking (passed to every renderer and pinless seeking filter) ----
    Result GetCapabilities(uint32_t* capabilities) override;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override;
    Result GetCurrentPosition(RefTime* current) override;
    Result GetStopPosition(RefTime* stop) override;
    Result GetDuration(RefTime* duration) override;
    Result SetRate(double rate) override;
    Result GetRate(double* rate) override;

    // ---- Sound volume (passed to every filter with a volume) ----
    Result put_Volume(long volume) override;
    Result get_Volume(long* volume) override;
    Result put_Balance(long balance) override;
    Result get_Balance(long* balance) override;

    VideoWindow& Window() { return window_; }

private:
    Result ConnectVia(Pin& out, Pin& in, int depth);
    std::shared_ptr<BaseFilter> Holder(BaseFilter& filter) const;
    // Downstream filters before the ones that feed them.
    std::vector<std::shared_ptr<BaseFilter>> DownstreamFirst() const;
    std::vector<MediaSeeking*> Seekers() const;
    std::vector<BasicAudio*> Volumes() const;
    void ChooseClock();
    void StartCompletionCount();
    void PostEvent(long code, intptr_t param1, intptr_t param2);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<BaseFilter>> filters_;
    std::string audioRenderer_;
    std::string videoRenderer_;

    FilterState state_ = FilterState::kStopped;
    std::string lastFailure_;                     // under mutex_
    std::shared_ptr<ReferenceClock> chosenClock_; // set by SetSyncSource
    bool noClock_ = false;
    std::shared_ptr<ReferenceClock> clock_; // in use
    RefTime start_ = 0;
    RefTime pausedAt_ = 0; // stream time at the last pause from running
    RefTime seekBase_ = 0; // position of stream time 0
    double rate_ = 1.0;

    std::mutex eventMutex_;
    std::deque<std::array<intptr_t, 3>> events_;
    Event eventHandle_{true};
    std::condition_variable eventArrived_;
    std::set<BaseFilter*> participants_;
    std::set<BaseFilter*> completed_;
    bool completeSent_ = false;
    bool counting_ = false; // participants noted since the last stop

    VideoWindow window_;
};

} // namespace orvik::mf
