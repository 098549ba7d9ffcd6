#pragma once

#include <cstddef>

namespace orvik {

// Where the platform layers send their diagnostics. The platform includes no
// header of the system's own code, so the diagnostics log installs itself
// here when it opens and removes itself when it closes; until then a line is
// dropped. The sink is called on whichever thread logs, with no platform lock
// held, and must be safe from any thread.
using PlatformLogSink = void (*)(const char* text, size_t length);

void SetPlatformLogSink(PlatformLogSink sink);

// Formats one piece of text (as the diagnostics log does: cut to 511
// characters, keeping a final line end) and hands it to the sink.
void PlatformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace orvik
