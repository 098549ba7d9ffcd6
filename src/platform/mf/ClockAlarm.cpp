#include "platform/mf/ClockAlarm.h"

namespace orvik::mf {

Result ClockAdvice::Advise(std::shared_ptr<ReferenceClock> clock, RefTime baseTime,
                           RefTime streamTime, std::shared_ptr<AdviseSink> sink) {
    Cancel();
    if (!clock)
        return kNoClock;
    uint32_t cookie = 0;
    Result r = clock->AdviseTime(baseTime, streamTime, std::move(sink), &cookie);
    if (Failed(r))
        return r;
    clock_ = std::move(clock);
    cookie_ = cookie;
    return r;
}

Result ClockAdvice::Cancel() {
    Result r = clock_ ? clock_->Unadvise(cookie_) : kOk;
    Forget();
    return r;
}

void ClockAdvice::Forget() {
    clock_.reset();
    cookie_ = 0;
}

// What the clock signals: the generation of the alarm it belongs to, so
// that a signal of an alarm since replaced runs nothing. It shares the
// event, so a signal in flight never reaches a freed one.
class ClockAlarm::Sink : public AdviseSink {
public:
    Sink(std::shared_ptr<Event> event, std::shared_ptr<std::atomic<uint64_t>> fired,
         uint64_t generation)
        : event_(std::move(event)), fired_(std::move(fired)), generation_(generation) {}
    void Signal() override {
        fired_->store(generation_);
        event_->Set();
    }

private:
    std::shared_ptr<Event> event_;
    std::shared_ptr<std::atomic<uint64_t>> fired_;
    const uint64_t generation_;
};

ClockAlarm::ClockAlarm(std::string threadName, std::function<void()> onAlarm,
                       std::function<void()> onExit)
    : onAlarm_(std::move(onAlarm)), onExit_(std::move(onExit)), thread_(std::move(threadName)) {}

ClockAlarm::~ClockAlarm() {
    Stop();
}

void ClockAlarm::Start(std::shared_ptr<void> keepAlive) {
    if (thread_.Running())
        return;
    event_->Reset();
    thread_.Start([this](WorkerState& state) { Loop(state); }, std::move(keepAlive));
}

void ClockAlarm::Stop() {
    Cancel();
    thread_.RequestStop();
    event_->Set();
    thread_.Join();
}

Result ClockAlarm::Advise(std::shared_ptr<ReferenceClock> clock, RefTime baseTime,
                          RefTime streamTime) {
    std::lock_guard lock(mutex_);
    const uint64_t generation = ++generation_;
    return advice_.Advise(std::move(clock), baseTime, streamTime,
                          std::make_shared<Sink>(event_, fired_, generation));
}

Result ClockAlarm::Disarm() {
    std::lock_guard lock(mutex_);
    return advice_.Cancel();
}

Result ClockAlarm::Cancel() {
    if (thread_.IsCurrentThread())
        return Disarm();
    // A handler under way finishes first; one not yet begun finds the
    // alarm gone.
    std::lock_guard running(running_);
    return Disarm();
}

bool ClockAlarm::Pending() const {
    std::lock_guard lock(mutex_);
    return advice_.Pending();
}

void ClockAlarm::Loop(WorkerState& state) {
    // The event is reset before the stop state is looked at: a stop that
    // sets it after that is seen at the next wait, one that came before is
    // seen now. Reset after the look, it could swallow the stop's wake-up.
    for (;;) {
        event_->Wait();
        event_->Reset();
        if (state.StopRequested())
            break;
        if (wakeHook_)
            wakeHook_();
        std::lock_guard running(running_);
        {
            std::lock_guard lock(mutex_);
            if (!advice_.Pending() || fired_->load() != generation_)
                continue;
            // A single alarm that fired has nothing to take back.
            advice_.Forget();
        }
        onAlarm_();
    }
    if (onExit_)
        onExit_();
}

} // namespace orvik::mf
