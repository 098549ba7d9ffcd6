/*
 * Implements the connection protocol for both pin directions; type checks, type lists and
 * connection hooks are asked of the owning filter. Connect, on the output side, tries a type, asks
 * the receiver's ReceiveConnection, then records the peer and completes its own side and the
 * allocator; a failure after the receiver has accepted disconnects both sides. The peer pointer is
 * atomic so streaming threads read it without the type lock, while type_ is guarded by typeMutex_.
 */
#include "platform/mf/Pin.h"

#include "platform/mf/BaseFilter.h"
#include "platform/mf/OutputPin.h"

namespace orvik::mf {

Pin::Pin(BaseFilter& filter, PinDirection direction, std::string name)
    : filter_(filter), direction_(direction), name_(std::move(name)) {}

Pin::~Pin() = default;

MediaType Pin::ConnectionMediaType() const {
    std::lock_guard lock(typeMutex_);
    return type_;
}

void Pin::SetConnection(Pin* peer, const MediaType& type) {
    {
        std::lock_guard lock(typeMutex_);
        type_ = type;
    }
    // The type is stored before the peer is published with release order, so a thread that sees
    // the peer through ConnectedTo's acquire load also sees the matching type.
    peer_.store(peer, std::memory_order_release);
}

Result Pin::QueryAccept(const MediaType& type) {
    return filter_.CheckMediaType(*this, type);
}

std::vector<MediaType> Pin::EnumMediaTypes() {
    std::vector<MediaType> types;
    // At most 64 positions; the first result other than kOk, kFalse or an error alike, ends the
    // list.
    for (int i = 0; i < 64; ++i) {
        MediaType t;
        Result r = filter_.GetMediaType(*this, i, t);
        if (r != kOk)
            break;
        types.push_back(t);
    }
    return types;
}

Result Pin::Connect(Pin& receiver, const MediaType* type) {
    // Only output-to-input is allowed, so Connect must be called on the output pin.
    if (direction_ != PinDirection::kOutput || receiver.Direction() != PinDirection::kInput)
        return kInvalidArg;
    if (IsConnected() || receiver.IsConnected())
        return kAlreadyConnected;
    // A filter may not connect to itself.
    if (&receiver.Filter() == &filter_)
        return kCannotConnect;

    auto attempt = [&](const MediaType& t) -> Result {
        if (filter_.CheckMediaType(*this, t) != kOk)
            return kTypeNotAccepted;
        Result r = receiver.ReceiveConnection(*this, t);
        if (Failed(r))
            return r;
        // This pin records the connection only after the receiver has accepted it, so an
        // input-side failure leaves it untouched.
        SetConnection(&receiver, t);
        r = filter_.SetMediaType(*this, t);
        if (Succeeded(r))
            r = filter_.CompleteConnect(*this, receiver);
        if (Succeeded(r))
            r = static_cast<OutputPin*>(this)->DecideAllocator(static_cast<InputPin&>(receiver));
        if (Failed(r)) {
            // Both sides are undone; Disconnect on a side not yet connected just returns kFalse.
            Disconnect();
            receiver.Disconnect();
            return r;
        }
        return kOk;
    };

    if (type)
        return attempt(*type);
    // Without a type, this pin's types are tried first, then the receiver's, and the first success
    // wins.
    Result last = kNoAcceptableTypes;
    for (const MediaType& t : EnumMediaTypes())
        if (Succeeded(last = attempt(t)))
            return kOk;
    for (const MediaType& t : receiver.EnumMediaTypes())
        if (Succeeded(last = attempt(t)))
            return kOk;
    // kNoAcceptableTypes when nothing was tried or every try ended in kTypeNotAccepted; otherwise
    // the last failure.
    return last == kTypeNotAccepted ? kNoAcceptableTypes : last;
}

Result Pin::ReceiveConnection(Pin& connector, const MediaType& type) {
    if (direction_ != PinDirection::kInput)
        return kUnexpected;
    if (IsConnected())
        return kAlreadyConnected;
    if (filter_.CheckMediaType(*this, type) != kOk)
        return kTypeNotAccepted;
    // The connection is set before SetMediaType and CompleteConnect so those hooks see the peer
    // and type.
    SetConnection(&connector, type);
    Result r = filter_.SetMediaType(*this, type);
    if (Succeeded(r))
        r = filter_.CompleteConnect(*this, connector);
    if (Failed(r)) {
        Disconnect();
        return r;
    }
    return kOk;
}

Result Pin::Disconnect() {
    if (!IsConnected())
        return kFalse;
    // Peer and type are cleared before BreakConnect is called.
    SetConnection(nullptr, MediaType());
    filter_.BreakConnect(*this);
    return kOk;
}

void* Pin::QueryInterface(const InterfaceId& id) {
    return filter_.PinQueryInterface(*this, id);
}

} // namespace orvik::mf
