/*
 * Implements CliOptions, a table-driven argument reader. Switch and Value append entries in call
 * order, MostOperands sets a cap, and Parse walks the arguments once against that table.
 */
#include "cli/CliCommand.h"

#include <algorithm>

namespace orvik {

CliOptions::CliOptions(std::string command, std::string unknownHint)
    : command_(std::move(command)), unknownHint_(std::move(unknownHint)) {}

CliOptions& CliOptions::Help(void (*print)()) {
    help_ = print;
    return *this;
}

CliOptions& CliOptions::Switch(const char* name, bool& on) {
    options_.push_back({name, &on, nullptr, {}});
    return *this;
}

// The default message is built at this call from the command name, e.g. "cut: --out needs a
// value".
CliOptions& CliOptions::Value(const char* name, std::string& value, std::string missing) {
    if (missing.empty())
        missing = command_ + ": " + name + " needs a value";
    options_.push_back({name, nullptr, &value, std::move(missing)});
    return *this;
}

CliOptions& CliOptions::MostOperands(size_t count, std::string tooMany) {
    mostOperands_ = count;
    tooMany_ = std::move(tooMany);
    return *this;
}

std::optional<int> CliOptions::Parse(const std::vector<std::string>& args,
                                     std::vector<std::string>& operands) const {
    // Help is checked across all arguments before any is read, so "--out -h" prints the help
    // instead of storing "-h".
    if (help_ && CliWantsHelp(args)) {
        help_();
        return 0;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Names must match exactly. If two entries share a name, the one added first wins. A
        // switch only ever sets its flag to true.
        auto option = std::find_if(options_.begin(), options_.end(),
                                   [&](const Option& o) { return o.name == a; });
        if (option != options_.end()) {
            if (option->on) {
                *option->on = true;
            } else {
                if (i + 1 >= args.size())
                    return CliFail(option->missing);
                *option->value = args[++i];
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return CliFail(command_ + ": unknown option " + a + unknownHint_);
        } else if (operands.size() >= mostOperands_) {
            return CliFail(tooMany_);
        } else {
            operands.push_back(a);
        }
    }
    return std::nullopt;
}

} // namespace orvik
