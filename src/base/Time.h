#pragma once

#include <cstdint>

namespace orvik {

// Movie time: a signed count of timecode frames (30 or 25 per second).
using Time = int32_t;

// The movie time base: frames per second of the video standard, frames per
// sample of the engine, and the video rate as rate / scale. The program keeps
// one (Timecode reads and sets it); the graph build takes a copy of it.
struct TimeBase {
    int32_t framesPerSecond = 30;
    int32_t framesPerSample = 2;
    int64_t rate = 14985;
    int64_t scale = 1000;
};

} // namespace orvik
