#pragma once

#include "platform/mf/BaseFilter.h"
#include "platform/mf/PosPassThru.h"

namespace orvik::mf {

// A filter with one input and one output that changes samples where they
// lie and passes the same sample on (a FIFO, a volume, a pass-through): it
// allocates nothing, so the upstream allocator is the back-pressure of the
// whole run of in-place filters. The derived filter gives its type check
// and Transform; types pass through unchanged.
//
// Transform runs on the upstream streaming thread with no lock held.
class TransInPlaceFilter : public BaseFilter {
public:
    TransInPlaceFilter(std::string className, std::string inputName = "Input",
                       std::string outputName = "Output");

    int PinCount() const override { return 2; }
    Pin* GetPin(int index) override;
    InputPin& Input() { return input_; }
    OutputPin& Output() { return output_; }
    void* QueryInterface(const InterfaceId& id) override;

    Result CheckMediaType(Pin& pin, const MediaType& type) override;
    Result GetMediaType(Pin& pin, int position, MediaType& type) override;
    Result DecideBufferSize(OutputPin& pin, AllocatorProperties& properties) override;
    Flow Receive(InputPin& pin, MediaSample& sample) override;
    Result EndOfStream(InputPin& pin) override;
    Result BeginFlush(InputPin& pin) override;
    Result EndFlush(InputPin& pin) override;
    Result NewSegment(InputPin& pin, RefTime start, RefTime stop, double rate) override;
    Result Notify(OutputPin& pin, const Quality& quality) override;
    void* PinQueryInterface(Pin& pin, const InterfaceId& id) override;

protected:
    // Any type by default.
    virtual Result CheckInputType(const MediaType&) { return kOk; }
    // kOk passes the sample on, kFalse drops it, a failure stops the stream
    // with an error event.
    virtual Result Transform(MediaSample& sample) = 0;

    InputPin input_;
    OutputPin output_;
    PosPassThru seeking_;
};

} // namespace orvik::mf
