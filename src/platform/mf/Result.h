#pragma once

#include <cstdint>

namespace orvik::mf {

// The outcome of a framework call: 0 and the small positive values are
// success (kFalse answers "done, but no"), values with the top bit set are
// failures. The callers log failures as "FAILED %08x: %s" with ResultText.
using Result = int32_t;

constexpr Result kOk = 0;
constexpr Result kFalse = 1;
// A state change that has not finished within the time asked (a renderer
// still waiting for its first sample while the graph pauses).
constexpr Result kStateIntermediate = 2;

constexpr Result MakeFailure(uint32_t code) {
    return static_cast<Result>(0x80041000u | code);
}

constexpr Result kFail = MakeFailure(0x01);
constexpr Result kNotImplemented = MakeFailure(0x02);
constexpr Result kNoInterface = MakeFailure(0x03);
constexpr Result kPointer = MakeFailure(0x04);
constexpr Result kUnexpected = MakeFailure(0x05);
constexpr Result kOutOfMemory = MakeFailure(0x06);
constexpr Result kInvalidArg = MakeFailure(0x07);
constexpr Result kNotConnected = MakeFailure(0x10);
constexpr Result kAlreadyConnected = MakeFailure(0x11);
constexpr Result kNoAcceptableTypes = MakeFailure(0x12);
constexpr Result kTypeNotAccepted = MakeFailure(0x13);
constexpr Result kNotCommitted = MakeFailure(0x14);
constexpr Result kAlreadyCommitted = MakeFailure(0x15);
constexpr Result kBuffersOutstanding = MakeFailure(0x16);
constexpr Result kSizeNotSet = MakeFailure(0x17);
constexpr Result kWrongState = MakeFailure(0x18);
constexpr Result kNotFound = MakeFailure(0x19);
constexpr Result kCannotConnect = MakeFailure(0x1A);
constexpr Result kCannotRender = MakeFailure(0x1B);
constexpr Result kDuplicateName = MakeFailure(0x1C);
constexpr Result kTimeout = MakeFailure(0x1D);
constexpr Result kFlushing = MakeFailure(0x1E);
constexpr Result kNotStopped = MakeFailure(0x1F);
constexpr Result kFileNotFound = MakeFailure(0x20);
constexpr Result kInvalidFileFormat = MakeFailure(0x21);
constexpr Result kUnsupportedStream = MakeFailure(0x22);
constexpr Result kNoClock = MakeFailure(0x23);
constexpr Result kNotInGraph = MakeFailure(0x24);
constexpr Result kNoAllocator = MakeFailure(0x25);
constexpr Result kRunning = MakeFailure(0x26);
constexpr Result kEventsEmpty = MakeFailure(0x27);
constexpr Result kWriteFailed = MakeFailure(0x28);

constexpr bool Succeeded(Result r) {
    return r >= 0;
}
constexpr bool Failed(Result r) {
    return r < 0;
}

// The text of a result for the log ("Unspecified failure", ...).
const char* ResultText(Result r);

} // namespace orvik::mf
