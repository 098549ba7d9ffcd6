#pragma once

#include "base/DiagnosticsLog.h"
#include "platform/mf/Result.h"

namespace orvik {

// Logs a failed streaming call of a filter: the result and its text, then
// the operation that failed.
inline void LogFilterFailure(mf::Result r, const char* operation) {
    LogMessage("FAILED %08x: %.100s\n", static_cast<unsigned>(r), mf::ResultText(r));
    LogMessage("  %s\n", operation);
}

} // namespace orvik
