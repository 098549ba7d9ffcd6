#pragma once

#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace orvik::mf {

class BaseFilter;

enum class PinDirection { kInput, kOutput };

// A connection point of a filter. Pins hold no behaviour of their own
// beyond the protocol: what a pin accepts, offers and does with samples is
// asked of its filter (BaseFilter's pin hooks), so a filter writes its type
// check and its per-sample work and no pin classes.
//
// Connections are made and broken by the graph while the filter is
// stopped; the streaming threads only read them.
class Pin : public Unknown {
public:
    Pin(BaseFilter& filter, PinDirection direction, std::string name);
    ~Pin() override;
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    BaseFilter& Filter() const { return filter_; }
    PinDirection Direction() const { return direction_; }
    const std::string& Name() const { return name_; }

    Pin* ConnectedTo() const { return peer_.load(std::memory_order_acquire); }
    bool IsConnected() const { return ConnectedTo() != nullptr; }
    // The type of the connection (empty when not connected).
    MediaType ConnectionMediaType() const;

    // Whether the pin would take `type` (its filter's type check).
    Result QueryAccept(const MediaType& type);
    // The types the pin offers, in its order of preference.
    std::vector<MediaType> EnumMediaTypes();

    // Output pins: connects to `receiver`, with `type` or the first type of
    // this pin's, then the receiver's, that both accept.
    virtual Result Connect(Pin& receiver, const MediaType* type);
    // Input pins: takes a connection offered by an output pin.
    virtual Result ReceiveConnection(Pin& connector, const MediaType& type);
    // Breaks this side of the connection; kFalse when none.
    virtual Result Disconnect();

    // Seeking and the like are answered by the filter for the pin.
    void* QueryInterface(const InterfaceId& id) override;

protected:
    void SetConnection(Pin* peer, const MediaType& type);

    BaseFilter& filter_;
    const PinDirection direction_;
    const std::string name_;
    std::atomic<Pin*> peer_{nullptr};
    mutable std::mutex typeMutex_;
    MediaType type_;
};

} // namespace orvik::mf
