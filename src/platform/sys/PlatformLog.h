#pragma once

#include <cstdarg>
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

// Formats one message for a log into `buffer` (512 bytes): a text longer
// than 511 characters is cut there, keeping a final line end when the format
// ends with one. Answers the length, or -1 when the format fails.
constexpr size_t kLogLineSize = 512;
int FormatLogText(char (&buffer)[kLogLineSize], const char* format, va_list args);

} // namespace orvik
