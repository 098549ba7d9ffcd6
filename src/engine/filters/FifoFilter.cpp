/*
 * Routes each input event of a pass-through filter either into an output queue, which delivers on
 * a thread of its own, or straight to the output pin when there is no queue. Pause builds the
 * queue when it leaves the stopped state with a connected downstream input. Stop detaches the
 * queue and flushes it. Each stream call takes its own shared copy of the queue under the mutex,
 * so a concurrent Stop cannot destroy it mid-call.
 */
#include "engine/filters/FifoFilter.h"

#include "engine/filters/InstanceName.h"

namespace orvik {

using namespace mf;

FifoFilter::FifoFilter()
    : Answering(InstanceName<FifoFilter>("Fifo"), "Fifo Input", "Fifo Output") {}

FifoFilter::~FifoFilter() {
    Stop();
}

// A shared copy keeps the queue alive for the caller after the lock is released, even if Stop
// clears queue_ in the meantime.
std::shared_ptr<OutputQueue> FifoFilter::Queue() const {
    std::lock_guard lock(queueMutex_);
    return queue_;
}

Result FifoFilter::Pause() {
    if (State() == FilterState::kStopped) {
        if (InputPin* down = output_.ConnectedInput()) {
            // Built outside the lock; only the assignment needs queueMutex_. With no connected
            // downstream input no queue is made, and every stream call falls through to direct
            // delivery.
            auto queue = std::make_shared<OutputQueue>(*down, Name() + " queue");
            std::lock_guard lock(queueMutex_);
            queue_ = std::move(queue);
        }
    }
    return TransInPlaceFilter::Pause();
}

Result FifoFilter::Stop() {
    // The base stops first. The queue is then taken out under the lock and flushed outside it, so
    // no lock is held while a blocked delivery unwinds.
    Result r = TransInPlaceFilter::Stop();
    std::shared_ptr<OutputQueue> queue;
    {
        std::lock_guard lock(queueMutex_);
        queue.swap(queue_);
    }
    if (queue)
        queue->BeginFlush(); // lets a delivery blocked downstream go
    // The queue's thread stops as the last holder lets it go.
    return r;
}

Flow FifoFilter::Receive(InputPin&, MediaSample& sample) {
    if (auto queue = Queue())
        return queue->Receive(sample);
    return output_.Deliver(sample);
}

Result FifoFilter::EndOfStream(InputPin&) {
    if (auto queue = Queue()) {
        queue->EndOfStream();
        return kOk;
    }
    return output_.DeliverEndOfStream();
}

Result FifoFilter::BeginFlush(InputPin&) {
    if (auto queue = Queue()) {
        queue->BeginFlush();
        return kOk;
    }
    return output_.DeliverBeginFlush();
}

Result FifoFilter::EndFlush(InputPin&) {
    if (auto queue = Queue()) {
        queue->EndFlush();
        return kOk;
    }
    return output_.DeliverEndFlush();
}

Result FifoFilter::NewSegment(InputPin&, RefTime start, RefTime stop, double rate) {
    if (auto queue = Queue()) {
        queue->NewSegment(start, stop, rate);
        return kOk;
    }
    return output_.DeliverNewSegment(start, stop, rate);
}

// The count is zeroed before the state check, so every result after the pointer check leaves a
// defined count.
Result FifoFilter::GetQueueCount(int* count) {
    if (!count)
        return kPointer;
    *count = 0;
    if (State() == FilterState::kStopped)
        return kUnexpected;
    auto queue = Queue();
    if (!queue)
        return kFalse;
    *count = static_cast<int>(queue->Waiting());
    return kOk;
}

} // namespace orvik
