#pragma once

#include "platform/mf/Flow.h"
#include "platform/mf/InputPin.h"
#include "platform/mf/MediaSample.h"
#include "platform/mf/MemAllocator.h"
#include "platform/mf/Pin.h"
#include "platform/mf/Quality.h"

#include <memory>

namespace orvik::mf {

// An output pin: it chooses the connection's allocator (the input pin's,
// sized by the filter's DecideBufferSize), commits it while the filter is
// active and hands samples and stream events to the connected input pin.
class OutputPin : public Pin {
public:
    OutputPin(BaseFilter& filter, std::string name)
        : Pin(filter, PinDirection::kOutput, std::move(name)) {}

    InputPin* ConnectedInput() const { return static_cast<InputPin*>(ConnectedTo()); }
    std::shared_ptr<MemAllocator> Allocator() const;

    // A buffer of the connection's allocator (blocks while all are out);
    // kNotConnected, kNotCommitted (stopping) or kFlushing otherwise.
    Result GetDeliveryBuffer(SamplePtr& out, int flags = 0);
    Flow Deliver(MediaSample& sample);
    Result DeliverEndOfStream();
    Result DeliverBeginFlush();
    Result DeliverEndFlush();
    Result DeliverNewSegment(RefTime start, RefTime stop, double rate);

    // A quality message from downstream (on the downstream streaming thread).
    Result Notify(const Quality& quality);

    // Called by the filter: commit and decommit the allocator.
    Result Active();
    Result Inactive();

    Result Disconnect() override;

    // Chooses and sizes the allocator once the connection stands.
    Result DecideAllocator(InputPin& input);

private:
    mutable std::mutex allocatorMutex_;
    std::shared_ptr<MemAllocator> allocator_;
};

} // namespace orvik::mf
