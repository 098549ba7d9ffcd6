/*
 * Passes each sample from one input to one output unchanged in place, letting the derived
 * Transform edit it, then delivers that same sample. Stream events and flushes go straight
 * downstream, and quality notices go straight upstream. Negotiation keeps the output's type equal
 * to the input's connection type. Seeking queries, asked of the filter or its output pin, are
 * answered by a pass-through bound to the input.
 */
#include "platform/mf/TransInPlaceFilter.h"

#include "platform/mf/EventCode.h"

namespace orvik::mf {

TransInPlaceFilter::TransInPlaceFilter(std::string className, std::string inputName,
                                       std::string outputName)
    : BaseFilter(std::move(className)), input_(*this, std::move(inputName)),
      output_(*this, std::move(outputName)), seeking_(input_) {}

Pin* TransInPlaceFilter::GetPin(int index) {
    // Index 0 is the input, 1 is the output, and any other index gives null.
    return index == 0 ? static_cast<Pin*>(&input_) : index == 1 ? &output_ : nullptr;
}

void* TransInPlaceFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&seeking_);
    return BaseFilter::QueryInterface(id);
}

Result TransInPlaceFilter::CheckMediaType(Pin& pin, const MediaType& type) {
    if (CheckInputType(type) != kOk)
        return kTypeNotAccepted;
    // The input also asks downstream, because the very sample it receives is the one that goes
    // out.
    if (&pin == &input_) {
        // What comes in goes out unchanged: the downstream pin must take it.
        if (Pin* down = output_.ConnectedTo())
            return down->QueryAccept(type) == kOk ? kOk : kTypeNotAccepted;
        return kOk;
    }
    if (!input_.IsConnected())
        return kNotConnected;
    // The output takes only exactly the input's connection type.
    return type == input_.ConnectionMediaType() ? kOk : kTypeNotAccepted;
}

Result TransInPlaceFilter::GetMediaType(Pin& pin, int position, MediaType& type) {
    if (&pin == &input_) {
        // Offer what the downstream pin prefers.
        if (Pin* down = output_.ConnectedTo()) {
            // The input offers the downstream pin's own types in that pin's order; a position past
            // the end gives kFalse.
            auto types = down->EnumMediaTypes();
            if (position < static_cast<int>(types.size())) {
                type = types[position];
                return kOk;
            }
        }
        return kFalse;
    }
    // The output offers a single type, at position 0, and only once the input is connected.
    if (position != 0 || !input_.IsConnected())
        return kFalse;
    type = input_.ConnectionMediaType();
    return kOk;
}

Result TransInPlaceFilter::DecideBufferSize(OutputPin&, AllocatorProperties&) {
    // kFalse: the filter sets no buffer needs of its own.
    return kFalse;
}

Flow TransInPlaceFilter::Receive(InputPin&, MediaSample& sample) {
    Result r = Transform(sample);
    // A dropped sample still reports kOk, so upstream keeps streaming.
    if (r == kFalse)
        return Flow::kOk;
    if (Failed(r)) {
        // A failed Transform raises an error-abort event carrying its result before the flow ends.
        NotifyEvent(kEcErrorAbort, r, 0);
        return Flow::kError;
    }
    return output_.Deliver(sample);
}

Result TransInPlaceFilter::EndOfStream(InputPin&) {
    return output_.DeliverEndOfStream();
}

Result TransInPlaceFilter::BeginFlush(InputPin&) {
    return output_.DeliverBeginFlush();
}

Result TransInPlaceFilter::EndFlush(InputPin&) {
    return output_.DeliverEndFlush();
}

Result TransInPlaceFilter::NewSegment(InputPin&, RefTime start, RefTime stop, double rate) {
    return output_.DeliverNewSegment(start, stop, rate);
}

Result TransInPlaceFilter::Notify(OutputPin&, const Quality& quality) {
    // With no upstream connection the notice is simply accepted.
    if (auto* up = static_cast<OutputPin*>(input_.ConnectedTo()))
        return up->Notify(quality);
    return kOk;
}

void* TransInPlaceFilter::PinQueryInterface(Pin& pin, const InterfaceId& id) {
    // Only the output pin answers the seeking query; the input pin answers nothing extra.
    if (&pin == &output_ && id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&seeking_);
    return nullptr;
}

} // namespace orvik::mf
