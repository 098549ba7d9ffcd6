/*
 * Runs the queue's worker. Producers append Items to items_ under mutex_ and wake the thread; Loop
 * pops one at a time, marks busy_ and calls the pin with the lock released. last_ carries the
 * latest downstream result that is neither kOk nor kFlushing back to Receive. flushing_ makes
 * Receive and EndOfStream drop input between BeginFlush and EndFlush, and idle_ is signalled after
 * each item so EndFlush and WaitIdle can wait for the current delivery to end.
 */
#include "platform/mf/OutputQueue.h"

namespace orvik::mf {

OutputQueue::OutputQueue(InputPin& pin, std::string name) : pin_(pin), thread_(std::move(name)) {
    // Starting in the constructor body means every member exists before Loop can run.
    thread_.Start([this](WorkerState& state) { Loop(state); });
}

OutputQueue::~OutputQueue() {
    // Three steps: stop state and wake; join; then the queue's samples go.
    thread_.RequestStop();
    thread_.Join();
    // Leftover samples are swapped out and released when `left` goes out of scope, after the lock
    // is gone.
    std::deque<Item> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(items_);
    }
}

Flow OutputQueue::Receive(MediaSample& sample) {
    {
        std::lock_guard lock(mutex_);
        if (flushing_)
            return Flow::kFlushing;
        // A lasting downstream result such as end of stream or an error is returned without
        // queuing; kFlushing does not last.
        if (last_ != Flow::kOk && last_ != Flow::kFlushing)
            return last_;
        Item item;
        // The sample is queued as a SamplePtr and released by Loop after delivery, or by a flush
        // or the destructor.
        item.sample = SamplePtr(&sample);
        items_.push_back(std::move(item));
    }
    thread_.Wake();
    return Flow::kOk;
}

void OutputQueue::EndOfStream() {
    {
        std::lock_guard lock(mutex_);
        if (flushing_)
            return;
        Item item;
        item.kind = Item::Kind::kEndOfStream;
        items_.push_back(std::move(item));
    }
    thread_.Wake();
}

void OutputQueue::NewSegment(RefTime start, RefTime stop, double rate) {
    {
        std::lock_guard lock(mutex_);
        // New segments are queued even while flushing, unlike samples and end of stream.
        Item item;
        item.kind = Item::Kind::kNewSegment;
        item.start = start;
        item.stop = stop;
        item.rate = rate;
        items_.push_back(std::move(item));
    }
    thread_.Wake();
}

void OutputQueue::BeginFlush() {
    std::deque<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        // flushing_ is set in the same locked step as the drop, so a racing Receive cannot refill
        // the queue.
        flushing_ = true;
        dropped.swap(items_);
    }
    // The samples go back to their allocators outside the lock, then the
    // flush goes downstream at once: a delivery blocked there returns.
    dropped.clear();
    pin_.BeginFlush();
}

void OutputQueue::EndFlush() {
    {
        std::unique_lock lock(mutex_);
        // A delivery of a sample from before the flush must be over before
        // the flush ends, or it would pass as a new one.
        idle_.wait(lock, [&] { return !busy_; });
        // Only NewSegment can have queued items since BeginFlush; they are discarded.
        items_.clear();
    }
    // flushing_ is cleared only after the pin's EndFlush, so no new sample reaches the pin before
    // its flush ends; resetting last_ stops an old error or end of stream from blocking Receive.
    pin_.EndFlush();
    std::lock_guard lock(mutex_);
    flushing_ = false;
    last_ = Flow::kOk;
}

size_t OutputQueue::Waiting() const {
    std::lock_guard lock(mutex_);
    // The item being delivered counts as waiting.
    return items_.size() + (busy_ ? 1 : 0);
}

bool OutputQueue::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns false on timeout; success needs both an empty queue and no delivery under way.
    return idle_.wait_for(lock, timeout, [&] { return items_.empty() && !busy_; });
}

void OutputQueue::Loop(WorkerState& state) {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            if (items_.empty()) {
                lock.unlock();
                // A false WaitForWake ends the loop, and the destructor releases whatever is still
                // queued.
                if (!state.WaitForWake())
                    return;
                continue;
            }
            item = std::move(items_.front());
            items_.pop_front();
            // busy_ is set in the same locked step as the pop, so Waiting and WaitIdle never miss
            // an item that is in flight.
            busy_ = true;
        }
        Flow f = Flow::kOk;
        switch (item.kind) {
        case Item::Kind::kSample:
            // Only sample deliveries set f; the results of end of stream and new segment are
            // ignored.
            f = pin_.Receive(*item.sample);
            break;
        case Item::Kind::kEndOfStream:
            pin_.EndOfStream();
            break;
        case Item::Kind::kNewSegment:
            pin_.NewSegment(item.start, item.stop, item.rate);
            break;
        }
        // The sample is released before busy_ clears, so an idle queue holds no samples.
        item.sample.reset();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            if (f != Flow::kOk && f != Flow::kFlushing)
                last_ = f;
        }
        idle_.notify_all();
        // A stop is checked after each item, so the loop ends after the current delivery even if
        // items remain.
        if (state.StopRequested())
            return;
    }
}

} // namespace orvik::mf
