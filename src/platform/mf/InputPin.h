#pragma once

#include "platform/mf/Flow.h"
#include "platform/mf/MediaSample.h"
#include "platform/mf/MemAllocator.h"
#include "platform/mf/Pin.h"

#include <atomic>
#include <memory>

namespace orvik::mf {

// An input pin: it checks the stream protocol (not active, flushing, after
// end of stream, a type change it cannot take) before its filter sees a
// sample, and flushes its allocator with the stream, so that an upstream
// thread blocked for a buffer of this pin is let go by a begin-flush.
//
// Receive, EndOfStream and NewSegment come on the upstream streaming
// thread; BeginFlush and EndFlush on the thread that flushes (a seek on the
// application thread, or a streaming thread); no lock of the pin is held
// when the filter is called.
class InputPin : public Pin {
public:
    InputPin(BaseFilter& filter, std::string name)
        : Pin(filter, PinDirection::kInput, std::move(name)) {}

    // The allocator the upstream pin should use: the filter's choice, else
    // the pin's own.
    std::shared_ptr<MemAllocator> GetAllocator();
    // The allocator the upstream pin chose.
    Result NotifyAllocator(std::shared_ptr<MemAllocator> allocator, bool readOnly);
    std::shared_ptr<MemAllocator> Allocator() const;
    bool ReadOnly() const { return readOnly_; }

    Flow Receive(MediaSample& sample);
    Result EndOfStream();
    Result BeginFlush();
    Result EndFlush();
    Result NewSegment(RefTime start, RefTime stop, double rate);

    bool IsFlushing() const { return flushing_.load(std::memory_order_acquire); }
    bool EndOfStreamReceived() const { return endOfStream_.load(std::memory_order_acquire); }
    bool IsActive() const { return active_.load(std::memory_order_acquire); }

    // Called by the filter on its way from stopped to paused, and to stopped.
    void Active();
    void Inactive();

    Result Disconnect() override;

private:
    std::atomic<bool> active_{false};
    std::atomic<bool> flushing_{false};
    std::atomic<bool> endOfStream_{false};
    bool readOnly_ = false;
    mutable std::mutex allocatorMutex_;
    std::shared_ptr<MemAllocator> allocator_;
};

} // namespace orvik::mf
