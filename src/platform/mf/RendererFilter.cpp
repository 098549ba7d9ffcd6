/*
 * Implements the shared renderer logic. While paused, Receive holds the first sample to complete
 * the preroll; while running, it waits on the graph's clock until each sample's start time and
 * then calls the subclass's DoRenderSample. The state flags live under sync_->mutex, and each
 * change is followed by notifying sync_->changed so that a waiting Receive or GetState re-checks.
 * Completion is raised once, by whichever of Run and EndOfStream finds end of stream while
 * running.
 */
#include "platform/mf/RendererFilter.h"

#include "platform/mf/EventCode.h"

#include <chrono>

namespace orvik::mf {

RendererFilter::RendererFilter(std::string className, std::string pinName)
    : BaseFilter(std::move(className)), input_(*this, std::move(pinName)), seeking_(input_) {}

RendererFilter::~RendererFilter() {
    // The alarm is cancelled under the same lock its clock sink takes.
    std::lock_guard lock(sync_->mutex);
    alarm_.Cancel();
}

void* RendererFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&seeking_);
    return BaseFilter::QueryInterface(id);
}

Result RendererFilter::CheckMediaType(Pin&, const MediaType& type) {
    // Any answer from the subclass other than kOk, kFalse included, becomes kTypeNotAccepted.
    return CheckInputType(type) == kOk ? kOk : kTypeNotAccepted;
}

Result RendererFilter::GetMediaType(Pin&, int position, MediaType& type) {
    return GetPreferredType(position, type);
}

bool RendererFilter::TakeCompletionLocked() {
    // Completion needs end of stream while running and is handed out once; Stop, a Pause from
    // stopped and EndFlush clear completed_.
    if (!endOfStream_ || completed_ || State() != FilterState::kRunning)
        return false;
    completed_ = true;
    return true;
}

bool RendererFilter::HoldsSample() const {
    std::lock_guard lock(sync_->mutex);
    return holding_;
}

Result RendererFilter::Stop() {
    {
        std::lock_guard lock(sync_->mutex);
        // State is set under the lock before BaseFilter::Stop, so a Receive woken by the notify
        // sees kStopped and returns kFlushing.
        state_.store(FilterState::kStopped);
        alarm_.Cancel();
        prerolled_ = false;
        endOfStream_ = false;
        completed_ = false;
    }
    sync_->changed.notify_all();
    return BaseFilter::Stop();
}

Result RendererFilter::Pause() {
    // Read before BaseFilter::Pause changes it; only a pause from stopped resets the preroll and
    // completion flags, so pausing a running renderer keeps them.
    bool fromStopped = State() == FilterState::kStopped;
    Result r = BaseFilter::Pause();
    {
        std::lock_guard lock(sync_->mutex);
        if (fromStopped) {
            // Nothing will come on an unconnected pin: it is ready at once.
            prerolled_ = !input_.IsConnected();
            endOfStream_ = false;
            completed_ = false;
        }
    }
    sync_->changed.notify_all();
    return r;
}

Result RendererFilter::Run(RefTime start) {
    Result r = BaseFilter::Run(start);
    bool complete;
    {
        std::lock_guard lock(sync_->mutex);
        // End of stream reached while paused completes here, once running.
        complete = TakeCompletionLocked();
    }
    sync_->changed.notify_all();
    if (complete) {
        ++completions_;
        NotifyEvent(kEcComplete, 0, 0);
    }
    return r;
}

Result RendererFilter::GetState(int timeoutMs, FilterState* state) {
    if (!state)
        return kPointer;
    std::unique_lock lock(sync_->mutex);
    *state = State();
    // Only a paused renderer can be in transition; it waits up to timeoutMs for a preroll, a flush
    // or a state change, else returns kStateIntermediate.
    if (*state != FilterState::kPaused)
        return kOk;
    bool ready = sync_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return prerolled_ || flushing_ || State() != FilterState::kPaused;
    });
    *state = State();
    return ready ? kOk : kStateIntermediate;
}

Flow RendererFilter::Receive(InputPin&, MediaSample& sample) {
    std::unique_lock lock(sync_->mutex);
    for (;;) {
        if (flushing_ || State() == FilterState::kStopped) {
            holding_ = false;
            return Flow::kFlushing;
        }
        // Once end of stream has come, further samples are refused.
        if (endOfStream_)
            return Flow::kEndOfStream;
        if (State() == FilterState::kPaused) {
            // Hold the sample: the pause is complete once it is here.
            const bool first = !holding_;
            holding_ = true;
            // prerolls_ counts each change to prerolled, not samples.
            if (!prerolled_)
                ++prerolls_;
            prerolled_ = true;
            sync_->changed.notify_all();
            if (first) {
                // A paused window shows the picture it holds: the one a
                // seek or a step went to.
                lock.unlock();
                {
                    std::lock_guard hold(tapMutex_);
                    if (prerollTap_)
                        prerollTap_(sample);
                }
                lock.lock();
                continue;
            }
            sync_->changed.wait(lock, [&] { return flushing_ || State() != FilterState::kPaused; });
            continue;
        }
        // Running: wait for the sample's time on the clock.
        RefTime start = 0, stop = 0;
        auto clock = SyncSource();
        // With no clock or no sample times, the sample renders at once.
        if (!clock || !sample.GetTime(start, stop))
            break;
        // E.g. StartTime 5,000,000 and a sample start of 2,000,000 give a due time of 7,000,000 on
        // the clock.
        RefTime due = StartTime() + start;
        RefTime now = clock->GetTime();
        if (now >= due) {
            // Late samples still render; only those later than LateThreshold are counted, and at
            // most kLateTimesKept are recorded.
            if (now - due > LateThreshold()) {
                ++late_;
                if (lateTimes_.size() < kLateTimesKept)
                    lateTimes_.push_back({start, now - due});
            }
            break;
        }
        holding_ = true;
        // fired, which the wait below tests, is cleared before advising so that only this alarm
        // can set it.
        sync_->fired = false;
        // The clock may signal at once; its sink takes this same lock, so
        // the alarm is asked for with the lock let go.
        ClockAdvice advice;
        lock.unlock();
        Result r = advice.Advise(clock, StartTime(), start, sync_);
        lock.lock();
        if (Failed(r))
            break;
        alarm_ = std::move(advice);
        // A new Run changes StartTime, which ends the wait so the due time is computed again.
        RefTime startAtAdvise = StartTime();
        sync_->changed.wait(lock, [&] {
            return sync_->fired || flushing_ || State() != FilterState::kRunning ||
                   StartTime() != startAtAdvise;
        });
        bool fired = sync_->fired;
        alarm_.Cancel();
        // Renders only if the alarm fired while still running and not flushing; after a pause the
        // loop returns to holding the sample.
        if (fired && State() == FilterState::kRunning && !flushing_)
            break;
        // Paused, flushed, stopped or restarted meanwhile: look again.
    }
    holding_ = false;
    lock.unlock();
    {
        // Taps are called under tapMutex_, so SetSampleTap and SetPrerollTap wait for a tap in
        // progress.
        std::lock_guard hold(tapMutex_);
        if (tap_)
            tap_(sample);
    }
    // Runs without the sample lock; rendered_ also counts failures, which raise an error-abort
    // event with the result and return kError.
    Result r = DoRenderSample(sample);
    ++rendered_;
    if (Failed(r)) {
        NotifyEvent(kEcErrorAbort, r, 0);
        return Flow::kError;
    }
    return Flow::kOk;
}

std::vector<RendererFilter::Lateness> RendererFilter::LateTimes() const {
    std::lock_guard lock(sync_->mutex);
    return lateTimes_;
}

void RendererFilter::SetSampleTap(SampleTap tap) {
    std::lock_guard hold(tapMutex_);
    tap_ = std::move(tap);
}

void RendererFilter::SetPrerollTap(SampleTap tap) {
    std::lock_guard hold(tapMutex_);
    prerollTap_ = std::move(tap);
}

Result RendererFilter::EndOfStream(InputPin&) {
    // OnEndOfStream runs outside the lock, before the flags change.
    OnEndOfStream();
    bool complete;
    {
        std::lock_guard lock(sync_->mutex);
        endOfStream_ = true;
        // End of stream also counts as preroll, so a paused GetState completes even with no
        // sample.
        prerolled_ = true;
        complete = TakeCompletionLocked();
    }
    sync_->changed.notify_all();
    if (complete) {
        ++completions_;
        NotifyEvent(kEcComplete, 0, 0);
    }
    return kOk;
}

Result RendererFilter::BeginFlush(InputPin&) {
    {
        std::lock_guard lock(sync_->mutex);
        // Cancelling the alarm and waking waiters makes a Receive blocked on the clock or on pause
        // return kFlushing.
        flushing_ = true;
        alarm_.Cancel();
    }
    sync_->changed.notify_all();
    return kOk;
}

Result RendererFilter::EndFlush(InputPin&) {
    {
        std::lock_guard lock(sync_->mutex);
        flushing_ = false;
        // Clearing end of stream and completion lets the renderer complete again after a flush.
        endOfStream_ = false;
        completed_ = false;
        // A paused renderer waits for a new first sample.
        prerolled_ = !input_.IsConnected();
    }
    sync_->changed.notify_all();
    return kOk;
}

} // namespace orvik::mf
