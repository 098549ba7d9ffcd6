#pragma once

#include "platform/mf/Result.h"

#include <stdexcept>
#include <string>

namespace orvik {

// Raised by a failed framework call whose failure the caller cannot go on
// from; the graph build and the clip hand-over catch it and end as failed.
class ComException : public std::runtime_error {
public:
    ComException(mf::Result result, std::string operation, std::string text);

    mf::Result Result() const { return result_; }
    const std::string& Operation() const { return operation_; }
    const std::string& Text() const { return text_; }

private:
    mf::Result result_;
    std::string operation_;
    std::string text_;
};

// The one check every framework call of the engine passes through: a
// failure is logged as "FAILED %08x: %s" with the result's text, then
// "  %s\n" with `operation`. A fatal failure then raises ComException; a
// failure that is not fatal answers false.
bool CheckResult(mf::Result result, const std::string& operation, bool fatal = false);

} // namespace orvik
