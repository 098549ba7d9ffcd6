#pragma once

#include <string>

namespace orvik {

// Writes one piece of text to "Message.log" and flushes it. Safe from any
// thread; the text of one call is written whole. Formats into a 512-byte
// buffer: longer texts are cut to 511 characters (keeping a final line end).
// Dropped without error while the log is closed.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The size at which a log that runs append to is moved aside (to
// "Message.old.log", replacing the one before) and begun again.
constexpr long kLogRotateBytes = 1 << 20;

// Creates "Message.log" in `folder` (truncating an earlier run's log, or with
// `append` adding to it, as command-line runs do so that a running desktop's
// log is kept, rotated at kLogRotateBytes) and writes the banner and machine lines. `updateVersion`
// is the installed update level shown as number / 100 "." number % 100. Every message is appended
// whole, so several processes may write one log. A log that cannot be created stays closed; returns
// whether it opened.
bool OpenLog(const std::string& folder, int updateVersion, const std::string& appTitle = "Orvik",
             bool append = false);
void CloseLog();
bool IsLogOpen();
// Path of the open log, or empty.
std::string LogPath();

} // namespace orvik
