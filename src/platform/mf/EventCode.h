#pragma once

namespace orvik::mf {

// Codes of the graph's events, with their two parameters.
enum EventCode : long {
    kEcComplete = 1,                // a stream ended (the graph's: all ended)
    kEcUserAbort = 2,               // the user stopped playing
    kEcErrorAbort = 3,              // an error stopped a stream (p1: the result)
    kEcTime = 4,                    // an alarm fell due
    kEcRepaint = 5,                 // a renderer wants its picture again
    kEcStreamErrorStopped = 6,      // a stream stopped on an error
    kEcStreamErrorStillPlaying = 7, // a stream had an error and goes on
    kEcStillPlaying = 8,
    kEcShuttingDown = 12,
    kEcOpeningFile = 16,
    kEcBufferingData = 17,
};

} // namespace orvik::mf
