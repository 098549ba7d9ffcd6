#pragma once

namespace orvik::mf {

// What a receive or a delivery answers back up the stream. A source stops
// pushing on anything but kOk; kFlushing is not a failure (a seek or a stop
// is under way) and does not end the stream.
enum class Flow {
    kOk,
    kFlushing,      // the receiver is flushing or not active: drop and go on
    kEndOfStream,   // the receiver wants no more samples
    kNotNegotiated, // the sample does not fit the connection's type
    kError,         // the receiver failed; the stream cannot go on
};

inline const char* FlowText(Flow f) {
    switch (f) {
    case Flow::kOk:
        return "ok";
    case Flow::kFlushing:
        return "flushing";
    case Flow::kEndOfStream:
        return "end of stream";
    case Flow::kNotNegotiated:
        return "not negotiated";
    case Flow::kError:
        return "error";
    }
    return "?";
}

} // namespace orvik::mf
