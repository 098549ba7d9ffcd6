/*
 * Builds the exception text as operation, then text. CheckResult answers true on success. A
 * failure is logged with its hex code, the framework's text cut to 100 characters and the
 * operation, then thrown when fatal or answered false.
 */
#include "engine/graph/ComException.h"

#include "base/DiagnosticsLog.h"

#include <cstdint>

namespace orvik {

ComException::ComException(mf::Result result, std::string operation, std::string text)
    : std::runtime_error(operation + ": " + text), result_(result),
      operation_(std::move(operation)), text_(std::move(text)) {}

bool CheckResult(mf::Result result, const std::string& operation, bool fatal) {
    if (mf::Succeeded(result))
        return true;
    // The framework's text, at most 100 characters.
    std::string text = mf::ResultText(result);
    if (text.size() > 100)
        text.resize(100);
    LogMessage("FAILED %08x: %s  %s\n", static_cast<uint32_t>(result), text.c_str(),
               operation.c_str());
    if (fatal)
        throw ComException(result, operation, text);
    return false;
}

} // namespace orvik
