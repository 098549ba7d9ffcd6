#pragma once

#include "platform/mf/BaseFilter.h"
#include "platform/mf/PosPassThru.h"

#include <mutex>

namespace orvik::mf {

// A filter with one input and one output that makes each output sample
// from one input sample in a buffer of its own (a colour or sound
// converter). The derived filter gives the input check, the transform
// check, the output types, the output buffers and Transform; the base owns
// negotiation, flushing, end of stream and seeking (passed upstream).
//
// Transform runs on the upstream streaming thread under the streaming lock,
// which Stop also takes before StopStreaming, so that per-connection state
// is never freed under a running transform. Deliveries happen after that
// lock is let go.
class TransformFilter : public BaseFilter {
public:
    TransformFilter(std::string className, std::string inputName = "Input",
                    std::string outputName = "Output");

    int PinCount() const override { return 2; }
    Pin* GetPin(int index) override;
    InputPin& Input() { return input_; }
    OutputPin& Output() { return output_; }

    Result Stop() override;
    Result Pause() override;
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
    virtual Result CheckInputType(const MediaType& in) = 0;
    virtual Result CheckTransform(const MediaType& in, const MediaType& out) = 0;
    // The output types offered (input connected): kOk, or kFalse past the last.
    virtual Result GetOutputType(int position, MediaType& out) = 0;
    virtual Result DecideOutputBuffers(AllocatorProperties& properties) = 0;
    // Once per run, with both types known (stop → pause, under the lock).
    virtual Result StartStreaming() { return kOk; }
    virtual void StopStreaming() {}
    // kOk delivers `out`, kFalse drops it, a failure stops the stream with
    // an error event.
    virtual Result Transform(MediaSample& in, MediaSample& out) = 0;

    InputPin input_;
    OutputPin output_;
    PosPassThru seeking_;
    std::mutex streamingMutex_;
    bool streaming_ = false; // under streamingMutex_
};

} // namespace orvik::mf
