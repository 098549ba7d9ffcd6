/*
 * Turns a framework result into a line of text for the log. Each named result has its own text;
 * any other value falls to the default, which goes only by the sign: a failure built by
 * MakeFailure with a code not listed, for example, has the top bit set and so reads "Unknown
 * failure", while an unlisted positive value such as 3 reads "Success". The returned texts are
 * string literals, so the pointer stays good for the life of the program and the caller must not
 * free it.
 */
#include "platform/mf/Result.h"

namespace orvik::mf {

const char* ResultText(Result r) {
    switch (r) {
    case kOk:
        return "No error";
    case kFalse:
        return "Success, with a false answer";
    case kStateIntermediate:
        return "The state change has not finished";
    case kFail:
        return "Unspecified failure";
    case kNotImplemented:
        return "Not implemented";
    case kNoInterface:
        return "No such interface supported";
    case kPointer:
        return "Invalid pointer";
    case kUnexpected:
        return "Unexpected failure";
    case kOutOfMemory:
        return "Out of memory";
    case kInvalidArg:
        return "Invalid argument";
    case kNotConnected:
        return "The pin is not connected";
    case kAlreadyConnected:
        return "The pin is already connected";
    case kNoAcceptableTypes:
        return "No common media type between these pins";
    case kTypeNotAccepted:
        return "The media type is not accepted";
    case kNotCommitted:
        return "The allocator is not committed";
    case kAlreadyCommitted:
        return "The allocator is committed";
    case kBuffersOutstanding:
        return "The allocator has buffers outstanding";
    case kSizeNotSet:
        return "The allocator's buffer size is not set";
    case kWrongState:
        return "The operation is not allowed in this state";
    case kNotFound:
        return "Not found";
    case kCannotConnect:
        return "No combination of filters connects these pins";
    case kCannotRender:
        return "No combination of filters renders this pin";
    case kDuplicateName:
        return "A filter of this name is already in the graph";
    case kTimeout:
        return "Timed out";
    case kFlushing:
        return "The stream is flushing";
    case kNotStopped:
        return "The graph is not stopped";
    case kFileNotFound:
        return "The file cannot be opened";
    case kInvalidFileFormat:
        return "The file's format is not understood";
    case kUnsupportedStream:
        return "The stream cannot be decoded";
    case kNoClock:
        return "There is no reference clock";
    case kNotInGraph:
        return "The filter is not in a graph";
    case kNoAllocator:
        return "There is no allocator";
    case kRunning:
        return "Not allowed while running";
    case kEventsEmpty:
        return "No event is waiting";
    case kWriteFailed:
        return "The file could not be written";
    // Succeeded and Failed split results the same way (r < 0 is a failure), so an unknown code
    // still reads in agreement with them.
    default:
        return r < 0 ? "Unknown failure" : "Success";
    }
}

} // namespace orvik::mf
