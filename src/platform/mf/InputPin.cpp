/*
 * Input end of a connection: hands samples, end of stream, flushes and segments to the owning
 * filter. It keeps per-pin atomic flags for active, flushing and end of stream, and these decide
 * what Receive and EndOfStream do. It also holds the allocator agreed with upstream, under its own
 * mutex.
 */
#include "platform/mf/InputPin.h"

#include "platform/mf/BaseFilter.h"

namespace orvik::mf {

std::shared_ptr<MemAllocator> InputPin::GetAllocator() {
    // A buffer allocator chosen by the filter wins over the pin's own.
    if (auto chosen = filter_.InputAllocator(*this))
        return chosen;
    std::lock_guard lock(allocatorMutex_);
    // Created on first request and named after the filter and the pin.
    if (!allocator_)
        allocator_ = MemAllocator::Create(filter_.Name() + " " + name_);
    return allocator_;
}

Result InputPin::NotifyAllocator(std::shared_ptr<MemAllocator> allocator, bool readOnly) {
    if (!allocator)
        return kPointer;
    std::lock_guard lock(allocatorMutex_);
    allocator_ = std::move(allocator);
    readOnly_ = readOnly;
    return kOk;
}

std::shared_ptr<MemAllocator> InputPin::Allocator() const {
    std::lock_guard lock(allocatorMutex_);
    return allocator_;
}

Flow InputPin::Receive(MediaSample& sample) {
    // An inactive or flushing pin answers kFlushing so upstream drops the sample without treating
    // it as a failure.
    if (!IsActive() || IsFlushing())
        return Flow::kFlushing;
    if (EndOfStreamReceived())
        return Flow::kEndOfStream;
    // A type change is checked by the filter and recorded on the connection before the filter
    // receives the sample.
    if (const MediaType* change = sample.MediaTypeChange()) {
        if (filter_.CheckMediaType(*this, *change) != kOk)
            return Flow::kNotNegotiated;
        SetConnection(ConnectedTo(), *change);
        filter_.SetMediaType(*this, *change);
    }
    return filter_.Receive(*this, sample);
}

Result InputPin::EndOfStream() {
    if (IsFlushing())
        return kOk;
    if (endOfStream_.exchange(true))
        return kOk; // a second end of stream from upstream changes nothing
    return filter_.EndOfStream(*this);
}

Result InputPin::BeginFlush() {
    // The flag is set before the filter's flush so Receive drops new samples at once.
    flushing_.store(true, std::memory_order_release);
    // The upstream thread may be waiting for one of this pin's buffers.
    if (auto a = Allocator())
        a->BeginFlush();
    return filter_.BeginFlush(*this);
}

Result InputPin::EndFlush() {
    if (auto a = Allocator())
        a->EndFlush();
    Result r = filter_.EndFlush(*this);
    // End of stream is cleared only after the filter's EndFlush, and flushing last, so a new
    // stream can end again.
    endOfStream_.store(false, std::memory_order_release);
    flushing_.store(false, std::memory_order_release);
    return r;
}

Result InputPin::NewSegment(RefTime start, RefTime stop, double rate) {
    return filter_.NewSegment(*this, start, stop, rate);
}

void InputPin::Active() {
    endOfStream_.store(false, std::memory_order_release);
    flushing_.store(false, std::memory_order_release);
    active_.store(true, std::memory_order_release);
}

void InputPin::Inactive() {
    active_.store(false, std::memory_order_release);
    endOfStream_.store(false, std::memory_order_release);
    flushing_.store(false, std::memory_order_release);
}

Result InputPin::Disconnect() {
    // The allocator is dropped so a later connection starts without it.
    Result r = Pin::Disconnect();
    std::lock_guard lock(allocatorMutex_);
    allocator_.reset();
    return r;
}

} // namespace orvik::mf
