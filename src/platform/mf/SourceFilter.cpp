/*
 * Runs a source filter's streams: their threads start on leaving the stopped state and stop on
 * returning to it, and the destructor drops them all.
 */
#include "platform/mf/SourceFilter.h"

namespace orvik::mf {

SourceFilter::~SourceFilter() {
    RemoveStreams();
}

Pin* SourceFilter::GetPin(int index) {
    return index >= 0 && index < PinCount() ? streams_[index].get() : nullptr;
}

Result SourceFilter::Pause() {
    bool starting = State() == FilterState::kStopped;
    Result r = BaseFilter::Pause();
    // Threads start only on the step out of stopped, and only if the base pause succeeded.
    if (Failed(r) || !starting)
        return r;
    for (auto& s : streams_)
        s->StartThread();
    return kOk;
}

Result SourceFilter::Stop() {
    // Every thread is asked first, so none goes on filling while the base stop decommits.
    for (auto& s : streams_)
        s->RequestStopOnly();
    Result r = BaseFilter::Stop();
    for (auto& s : streams_)
        s->StopThread();
    return r;
}

void SourceFilter::RemoveStreams() {
    for (auto& s : streams_)
        s->StopThread();
    streams_.clear();
}

} // namespace orvik::mf
