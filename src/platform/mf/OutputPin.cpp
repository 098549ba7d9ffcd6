/*
 * Implements the output side of a connection. Pin::Connect runs DecideAllocator once both sides
 * accept the type; it sizes the input pin's allocator through the filter's DecideBufferSize and
 * keeps it. Active and Inactive commit and decommit that allocator, and the Deliver calls forward
 * samples and stream events to the connected input pin. allocator_ is read and replaced under
 * allocatorMutex_, and readers take their own shared_ptr copy, so an allocator in use outlives a
 * concurrent Disconnect.
 */
#include "platform/mf/OutputPin.h"

#include "platform/mf/BaseFilter.h"

namespace orvik::mf {

std::shared_ptr<MemAllocator> OutputPin::Allocator() const {
    std::lock_guard lock(allocatorMutex_);
    return allocator_;
}

Result OutputPin::DecideAllocator(InputPin& input) {
    AllocatorProperties props;
    // kFalse from the filter leaves allocator_ empty, so GetDeliveryBuffer then returns
    // kNoAllocator.
    Result r = filter_.DecideBufferSize(*this, props);
    if (r == kFalse)
        return kOk; // the filter passes on the samples it receives
    if (Failed(r))
        return r;
    std::shared_ptr<MemAllocator> allocator = input.GetAllocator();
    AllocatorProperties actual;
    r = allocator->SetProperties(props, &actual);
    if (Failed(r))
        return r;
    // Only the buffer size is checked against the request: a smaller granted size fails the
    // connection, while other changed properties are accepted.
    if (actual.bufferSize < props.bufferSize)
        return kSizeNotSet;
    r = input.NotifyAllocator(allocator, false);
    if (Failed(r))
        return r;
    // Stored only after the input pin has taken the allocator, so a failed step leaves allocator_
    // as it was.
    std::lock_guard lock(allocatorMutex_);
    allocator_ = std::move(allocator);
    return kOk;
}

Result OutputPin::GetDeliveryBuffer(SamplePtr& out, int flags) {
    auto allocator = Allocator();
    if (!allocator)
        return kNoAllocator;
    return allocator->GetBuffer(out, flags);
}

Flow OutputPin::Deliver(MediaSample& sample) {
    InputPin* peer = ConnectedInput();
    // An unconnected pin reports a plain flow error, not kNotConnected.
    if (!peer)
        return Flow::kError;
    return peer->Receive(sample);
}

Result OutputPin::DeliverEndOfStream() {
    InputPin* peer = ConnectedInput();
    return peer ? peer->EndOfStream() : kNotConnected;
}

Result OutputPin::DeliverBeginFlush() {
    InputPin* peer = ConnectedInput();
    return peer ? peer->BeginFlush() : kNotConnected;
}

Result OutputPin::DeliverEndFlush() {
    InputPin* peer = ConnectedInput();
    return peer ? peer->EndFlush() : kNotConnected;
}

Result OutputPin::DeliverNewSegment(RefTime start, RefTime stop, double rate) {
    InputPin* peer = ConnectedInput();
    return peer ? peer->NewSegment(start, stop, rate) : kNotConnected;
}

Result OutputPin::Notify(const Quality& quality) {
    return filter_.Notify(*this, quality);
}

Result OutputPin::Active() {
    auto allocator = Allocator();
    // With no allocator there is nothing to commit, and both Active and Inactive succeed.
    return allocator ? allocator->Commit() : kOk;
}

Result OutputPin::Inactive() {
    // Wakes a thread of this filter waiting for a buffer.
    auto allocator = Allocator();
    return allocator ? allocator->Decommit() : kOk;
}

Result OutputPin::Disconnect() {
    // The base clears the peer first; the allocator is dropped even when the pin was not
    // connected.
    Result r = Pin::Disconnect();
    std::lock_guard lock(allocatorMutex_);
    allocator_.reset();
    return r;
}

} // namespace orvik::mf
