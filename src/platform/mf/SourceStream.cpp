/*
 * Drives one output stream's worker thread. StartThread launches Loop, which fills and delivers
 * buffers until the end, an error or a stop; StopThread asks and joins. Reposition wraps a
 * position change in a downstream flush and a thread restart.
 */
#include "platform/mf/SourceStream.h"

#include "platform/mf/BaseFilter.h"
#include "platform/mf/EventCode.h"

#include <chrono>

namespace orvik::mf {

SourceStream::SourceStream(BaseFilter& filter, std::string name)
    : OutputPin(filter, name), thread_(filter.ClassName() + " " + name) {}

SourceStream::~SourceStream() {
    thread_.Stop();
}

Result SourceStream::StartThread() {
    // An unconnected pin gets no thread, and a running one is not started twice; both still answer
    // kOk.
    if (!IsConnected() || thread_.Running())
        return kOk;
    // A thread let go after a time-out keeps its filter alive.
    std::shared_ptr<void> keep = filter_.weak_from_this().lock();
    thread_.Start([this](WorkerState& state) { Loop(state); }, std::move(keep));
    return kOk;
}

Result SourceStream::StopThread() {
    thread_.RequestStop();
    // A join that gives up answers kTimeout; the thread is then left running with the filter kept
    // alive by keep.
    return thread_.Join() ? kOk : kTimeout;
}

Result SourceStream::Reposition(const std::function<void()>& change) {
    bool wasRunning = thread_.Running();
    // The flush goes downstream before the stop so a thread blocked in delivery returns and can be
    // joined.
    if (wasRunning)
        DeliverBeginFlush();
    StopThread();
    change();
    if (wasRunning) {
        DeliverEndFlush();
        // Restarts only if the thread ran and the filter was not stopped meanwhile.
        if (filter_.State() != FilterState::kStopped)
            return StartThread();
    }
    return kOk;
}

void SourceStream::Loop(WorkerState& state) {
    // Parks the thread after an end or error until a stop is requested.
    auto waitForStop = [&] {
        while (state.WaitForWake()) {
        }
    };
    Result r = OnThreadStart();
    // A failed start delivers end of stream and reports the result; OnThreadStop is not called on
    // this path.
    if (Failed(r)) {
        DeliverEndOfStream();
        filter_.NotifyEvent(kEcErrorAbort, r, 0);
        waitForStop();
        return;
    }
    while (!state.StopRequested()) {
        SamplePtr sample;
        r = GetDeliveryBuffer(sample);
        if (r == kFlushing) {
            // Downstream is flushing on its own (no seek of ours): wait a
            // little for its end, or for a stop.
            state.WaitForWake(std::chrono::milliseconds(5));
            continue;
        }
        if (Failed(r)) {
            // Decommitted: the filter is stopping.
            waitForStop();
            break;
        }
        r = FillBuffer(*sample);
        // A kFalse from FillBuffer falls below: end of stream is delivered with no error event.
        if (r == kOk) {
            Flow f = Deliver(*sample);
            sample.reset();
            if (f == Flow::kOk || f == Flow::kFlushing)
                continue;
            if (f != Flow::kEndOfStream)
                filter_.NotifyEvent(kEcErrorAbort,
                                    f == Flow::kNotNegotiated ? kTypeNotAccepted : kFail, 0);
            waitForStop();
            break;
        }
        sample.reset();
        DeliverEndOfStream();
        if (Failed(r))
            filter_.NotifyEvent(kEcErrorAbort, r, 0);
        waitForStop();
        break;
    }
    OnThreadStop();
}

} // namespace orvik::mf
