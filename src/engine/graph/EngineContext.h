#pragma once

#include "base/Time.h"

namespace orvik {

class CdDevice;

// What a graph build takes from the program around it, so that the build
// itself reads no process-wide state: the movie time base it builds at (the
// movie's end, the frame rate that pictures are conformed to, the volume
// filters' step) and the application's CD device (null: no CD audio; the CD
// clips then play nothing and the rest of the movie plays).
//
// A graph builder carries one for its whole build (EGraphBuilder::Context).
struct EngineContext {
    TimeBase timeBase;
    CdDevice* cdDevice = nullptr;

    // The running program's: the time base as it stands now (the player sets
    // it from the movie's first scene before it builds) and the CD device the
    // application installed.
    static EngineContext FromServices();
};

} // namespace orvik
