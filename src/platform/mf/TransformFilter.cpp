/*
 * Makes each output sample from one input sample in a separate output buffer through the derived
 * Transform. StartStreaming and StopStreaming bracket a run. Pause, coming from stopped with both
 * pins connected, calls StartStreaming and sets streaming_ under the streaming lock. Stop stops
 * the pins first, then clears the flag under the same lock. Receive gets an output buffer,
 * transforms under the lock and delivers after releasing it. Stream events pass downstream,
 * quality upstream, and seeking through the pass-through bound to the input.
 */
#include "platform/mf/TransformFilter.h"

#include "platform/mf/EventCode.h"

namespace orvik::mf {

TransformFilter::TransformFilter(std::string className, std::string inputName,
                                 std::string outputName)
    : BaseFilter(std::move(className)), input_(*this, std::move(inputName)),
      output_(*this, std::move(outputName)), seeking_(input_) {}

Pin* TransformFilter::GetPin(int index) {
    return index == 0 ? static_cast<Pin*>(&input_) : index == 1 ? &output_ : nullptr;
}

Result TransformFilter::Pause() {
    if (State() == FilterState::kStopped) {
        // An unconnected filter pauses without StartStreaming, so streaming_ stays false and any
        // Receive reports flushing.
        if (!input_.IsConnected() || !output_.IsConnected())
            return BaseFilter::Pause();
        std::lock_guard lock(streamingMutex_);
        Result r = StartStreaming();
        // If StartStreaming fails, the filter stays stopped, because the base Pause is never
        // reached.
        if (Failed(r))
            return r;
        streaming_ = true;
    }
    return BaseFilter::Pause();
}

Result TransformFilter::Stop() {
    // The pins first: a receive waiting for an output buffer is let go.
    Result r = BaseFilter::Stop();
    // Taking the lock after the pins stop means a Transform already running finishes before
    // StopStreaming frees its state.
    std::lock_guard lock(streamingMutex_);
    if (streaming_) {
        StopStreaming();
        streaming_ = false;
    }
    return r;
}

void* TransformFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&seeking_);
    return BaseFilter::QueryInterface(id);
}

Result TransformFilter::CheckMediaType(Pin& pin, const MediaType& type) {
    if (&pin == &input_)
        return CheckInputType(type) == kOk ? kOk : kTypeNotAccepted;
    if (!input_.IsConnected())
        return kNotConnected;
    // An output type is judged against the input's connection type, which is why the input must be
    // connected first.
    return CheckTransform(input_.ConnectionMediaType(), type) == kOk ? kOk : kTypeNotAccepted;
}

Result TransformFilter::GetMediaType(Pin& pin, int position, MediaType& type) {
    // The input offers no types, and the output offers none until the input is connected.
    if (&pin == &input_ || !input_.IsConnected())
        return kFalse;
    return GetOutputType(position, type);
}

Result TransformFilter::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    return DecideOutputBuffers(properties);
}

Flow TransformFilter::Receive(InputPin&, MediaSample& sample) {
    SamplePtr out;
    // The buffer is got before the lock, since waiting for it must not hold the streaming lock
    // that Stop needs; kFlushing and kNotCommitted mean the filter is flushing or stopped, not
    // that it failed.
    Result r = output_.GetDeliveryBuffer(out);
    if (r == kFlushing || r == kNotCommitted)
        return Flow::kFlushing;
    if (Failed(r))
        return Flow::kError;
    {
        std::lock_guard lock(streamingMutex_);
        // Checked again here, because Stop may have run while this call waited for the buffer.
        if (!streaming_)
            return Flow::kFlushing;
        // Properties are copied before Transform, so Transform may still change the times or
        // flags.
        out->CopyPropertiesFrom(sample);
        r = Transform(sample, *out);
    }
    // kFalse drops the output but keeps the stream running.
    if (r == kFalse)
        return Flow::kOk;
    if (Failed(r)) {
        NotifyEvent(kEcErrorAbort, r, 0);
        return Flow::kError;
    }
    // Delivery happens outside the lock, so a slow downstream never blocks Stop.
    return output_.Deliver(*out);
}

Result TransformFilter::EndOfStream(InputPin&) {
    return output_.DeliverEndOfStream();
}

Result TransformFilter::BeginFlush(InputPin&) {
    return output_.DeliverBeginFlush();
}

Result TransformFilter::EndFlush(InputPin&) {
    return output_.DeliverEndFlush();
}

Result TransformFilter::NewSegment(InputPin&, RefTime start, RefTime stop, double rate) {
    return output_.DeliverNewSegment(start, stop, rate);
}

Result TransformFilter::Notify(OutputPin&, const Quality& quality) {
    if (auto* up = static_cast<OutputPin*>(input_.ConnectedTo()))
        return up->Notify(quality);
    return kOk;
}

void* TransformFilter::PinQueryInterface(Pin& pin, const InterfaceId& id) {
    if (&pin == &output_ && id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&seeking_);
    return nullptr;
}

} // namespace orvik::mf
