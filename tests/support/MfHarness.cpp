/*
 * Places a filter under test between a push filter and a pull filter in one graph with a shared
 * clock, so a test can feed samples into the filter's input and collect what it delivers. The
 * constructor joins all three filters to the graph, which is the harness itself and gathers
 * NotifyEvent calls, then links push to the filter's input and the filter's output to pull.
 * NewSample takes buffers from the push pin's allocator, and Push or PushAsync deliver them. Pull
 * takes delivered samples from a queue that the pull filter guards with its mutex and condition
 * variable.
 */
#include "support/MfHarness.h"

#include "platform/mf/InputPin.h"
#include "platform/mf/OutputPin.h"

namespace orvik::test {

using namespace mf;

// The push side: one output pin offering the input type, with its own
// allocator size when the filter does not ask for one.
class MfHarness::PushFilter : public BaseFilter {
public:
    PushFilter(const MediaType& type, int buffers, size_t size)
        : BaseFilter("HarnessPush"), type_(type), buffers_(buffers), size_(size) {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &out_ : nullptr; }
    // Only the exact type given at construction is accepted, so the filter can connect only if it
    // takes that type.
    Result CheckMediaType(Pin&, const MediaType& t) override {
        return t == type_ ? kOk : kTypeNotAccepted;
    }
    Result GetMediaType(Pin&, int position, MediaType& t) override {
        if (position != 0)
            return kFalse;
        t = type_;
        return kOk;
    }
    Result DecideBufferSize(OutputPin&, AllocatorProperties& p) override {
        p.buffers = buffers_;
        // The size falls back from the constructor's size to the type's sample size and then to
        // 4096: size 0 with sampleSize 0 gives 4096-byte buffers.
        p.bufferSize = size_ ? size_ : (type_.sampleSize ? type_.sampleSize : 4096);
        return kOk;
    }
    OutputPin out_{*this, "Push"};

private:
    MediaType type_;
    int buffers_;
    size_t size_;
};

// The pull side: one input pin taking any type; received samples wait in a
// queue for Pull.
class MfHarness::PullFilter : public BaseFilter {
public:
    PullFilter() : BaseFilter("HarnessPull") {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &in_ : nullptr; }
    // When blocking is on, Receive marks itself blocked and waits until blocking is turned off or
    // a flush begins, which holds the upstream deliver call in place; it returns kFlushing if a
    // flush is under way when it returns.
    Flow Receive(InputPin&, MediaSample& sample) override {
        std::unique_lock lock(mutex_);
        queue_.push_back(SamplePtr(&sample));
        if (blocking_) {
            blocked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !blocking_ || flushing_; });
            blocked_ = false;
        }
        // Wakes Pull and WaitUntilBlocked, which wait on the same condition variable.
        changed_.notify_all();
        return flushing_ ? Flow::kFlushing : Flow::kOk;
    }
    Result EndOfStream(InputPin&) override {
        {
            std::lock_guard lock(mutex_);
            ++endOfStreams_;
        }
        changed_.notify_all();
        return kOk;
    }
    Result BeginFlush(InputPin&) override {
        // The queued samples are swapped out under the lock and released when `dropped` goes out
        // of scope, after the lock is let go; the notify also frees a Receive blocked in its wait.
        std::deque<SamplePtr> dropped;
        {
            std::lock_guard lock(mutex_);
            flushing_ = true;
            dropped.swap(queue_);
        }
        changed_.notify_all();
        return kOk;
    }
    Result EndFlush(InputPin&) override {
        std::lock_guard lock(mutex_);
        flushing_ = false;
        return kOk;
    }

    InputPin in_{*this, "Pull"};
    // Mutable so the const Waiting and EndOfStreams can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<SamplePtr> queue_;
    int endOfStreams_ = 0;
    bool blocking_ = false;
    bool blocked_ = false;
    bool flushing_ = false;
};

MfHarness::MfHarness(std::shared_ptr<BaseFilter> filter, const MediaType& inputType, int buffers,
                     size_t bufferSize)
    : filter_(std::move(filter)),
      push_(std::make_shared<PushFilter>(inputType, buffers, bufferSize)),
      pull_(std::make_shared<PullFilter>()) {
    // Starts true, so a filter with no input pin only needs its output connected.
    connected_ = true;
    for (BaseFilter* f : {static_cast<BaseFilter*>(push_.get()), filter_.get(),
                          static_cast<BaseFilter*>(pull_.get())}) {
        f->JoinFilterGraph(this, f->ClassName());
        f->SetSyncSource(clock_);
    }
    if (Pin* in = filter_->FindPin(PinDirection::kInput))
        connected_ = Succeeded(push_->out_.Connect(*in, nullptr));
    if (Pin* out = filter_->FindPin(PinDirection::kOutput))
        connected_ = connected_ && Succeeded(out->Connect(pull_->in_, nullptr));
}

MfHarness::~MfHarness() {
    // Stopped first so no samples are moving while the pins are disconnected.
    Stop();
    for (BaseFilter* f : {static_cast<BaseFilter*>(push_.get()), filter_.get(),
                          static_cast<BaseFilter*>(pull_.get())}) {
        for (int i = 0; i < f->PinCount(); ++i)
            f->GetPin(i)->Disconnect();
        f->JoinFilterGraph(nullptr, {});
        f->SetSyncSource(nullptr);
    }
}

Result MfHarness::Pause() {
    // Pause, Run and Stop go downstream first, so each receiver is already in the new state when
    // its upstream neighbour changes; only the result of the filter under test is returned.
    pull_->Pause();
    Result r = filter_->Pause();
    push_->Pause();
    return r;
}

Result MfHarness::Run(RefTime start) {
    pull_->Run(start);
    Result r = filter_->Run(start);
    push_->Run(start);
    return r;
}

Result MfHarness::Stop() {
    pull_->Stop();
    Result r = filter_->Stop();
    push_->Stop();
    return r;
}

SamplePtr MfHarness::NewSample(RefTime start, RefTime stop, size_t bytes) {
    SamplePtr s;
    // kNoWait gives null instead of waiting when every buffer is in use, so a test can see the
    // allocator run dry.
    if (Failed(push_->out_.GetDeliveryBuffer(s, MemAllocator::kNoWait)))
        return nullptr;
    s->SetTime(start, stop);
    // A byte count of 0 marks the whole buffer as data.
    s->SetActualDataLength(bytes ? bytes : s->Size());
    return s;
}

Flow MfHarness::Push(MediaSample& sample) {
    return push_->out_.Deliver(sample);
}

std::future<Flow> MfHarness::PushAsync(SamplePtr sample) {
    // The SamplePtr is captured by value, so the task keeps its own pointer while Push runs on
    // another thread, for example while SetBlocking holds it.
    return std::async(std::launch::async, [this, sample] { return Push(*sample); });
}

Result MfHarness::PushEndOfStream() {
    return push_->out_.DeliverEndOfStream();
}

Result MfHarness::BeginFlush() {
    return push_->out_.DeliverBeginFlush();
}

Result MfHarness::EndFlush() {
    return push_->out_.DeliverEndFlush();
}

SamplePtr MfHarness::Pull(std::chrono::milliseconds timeout) {
    std::unique_lock lock(pull_->mutex_);
    // Gives null if nothing arrives within the timeout.
    if (!pull_->changed_.wait_for(lock, timeout, [&] { return !pull_->queue_.empty(); }))
        return nullptr;
    SamplePtr s = pull_->queue_.front();
    pull_->queue_.pop_front();
    return s;
}

size_t MfHarness::Waiting() const {
    std::lock_guard lock(pull_->mutex_);
    return pull_->queue_.size();
}

int MfHarness::EndOfStreams() const {
    std::lock_guard lock(pull_->mutex_);
    return pull_->endOfStreams_;
}

bool MfHarness::WaitForEndOfStream(std::chrono::milliseconds timeout) {
    std::unique_lock lock(pull_->mutex_);
    // Counts any end of stream so far, not only one that comes after this call.
    return pull_->changed_.wait_for(lock, timeout, [&] { return pull_->endOfStreams_ > 0; });
}

void MfHarness::SetBlocking(bool on) {
    {
        std::lock_guard lock(pull_->mutex_);
        // Turning blocking off wakes a Receive waiting in its blocked state.
        pull_->blocking_ = on;
    }
    pull_->changed_.notify_all();
}

bool MfHarness::WaitUntilBlocked(std::chrono::milliseconds timeout) {
    std::unique_lock lock(pull_->mutex_);
    return pull_->changed_.wait_for(lock, timeout, [&] { return pull_->blocked_; });
}

std::vector<MfHarness::Event> MfHarness::Events() const {
    std::lock_guard lock(eventMutex_);
    return events_;
}

void MfHarness::NotifyEvent(long code, intptr_t param1, intptr_t param2, BaseFilter* sender) {
    // Filters may report from their streaming threads, so the list is kept under its own mutex.
    std::lock_guard lock(eventMutex_);
    events_.push_back({code, param1, param2, sender});
}

} // namespace orvik::test
