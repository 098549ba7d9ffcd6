#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvik {

class ClipList;

// A subcommand of the `orvik` program. Each registers itself from its own
// source file.
struct CliCommand {
    const char* name;
    const char* usage;   // "demo [DIR]"
    const char* summary; // one line for `orvik --help`
    int (*run)(const std::vector<std::string>& args);
};

struct CliCommandRegistrar {
    explicit CliCommandRegistrar(const CliCommand& command);
};

const std::vector<CliCommand>& CliCommands();

// Writes "orvik: message" to stderr; returns the failure status 1.
int CliFail(const std::string& message);
// The media files the movie's clips need that cannot be read, one line each
// on stderr ("orvik: COMMAND: cannot find FILE", or "cannot read FILE: why"
// for one that is there but damaged). With `allowMissing` they are named
// once and the run goes on (black and silence there); without, the
// refusal's last line says so. False when the run must stop.
bool CliCheckMedia(const ClipList& clips, const std::string& command, bool allowMissing);
// Tells on stderr, one line a file, which media files could not give some
// of their pictures or sound while the movie ran (damaged since they were
// checked): those places showed black or were silent. Forgets them.
void CliTellMediaTrouble(const std::string& command);
// True when args hold "--help" or "-h".
bool CliWantsHelp(const std::vector<std::string>& args);

// The options of a command as a table: a switch sets its flag, an option
// with a value takes the argument after it. Any other argument that starts
// with '-' ('-' alone aside) is refused as unknown; the rest are operands.
// Each refusal names the command: "COMMAND: unknown option X" (then the
// hint) and "COMMAND: NAME needs a value", unless the option names its own.
// "--help" or "-h" anywhere prints the command's help instead.
class CliOptions {
public:
    explicit CliOptions(std::string command, std::string unknownHint = {});

    CliOptions& Help(void (*print)());
    CliOptions& Switch(const char* name, bool& on);
    CliOptions& Value(const char* name, std::string& value, std::string missing = {});
    // At most `count` operands: one more is refused with `tooMany` as it
    // comes.
    CliOptions& MostOperands(size_t count, std::string tooMany);

    // Reads `args` in order into the flags, values and `operands`. The exit
    // status when the command ends here: 0 after the help, 1 after a
    // refusal (its reason on stderr, as CliFail puts it); none when it goes
    // on.
    std::optional<int> Parse(const std::vector<std::string>& args,
                             std::vector<std::string>& operands) const;

private:
    struct Option {
        std::string name;
        bool* on = nullptr;
        std::string* value = nullptr;
        std::string missing;
    };
    std::string command_, unknownHint_;
    void (*help_)() = nullptr;
    std::vector<Option> options_;
    size_t mostOperands_ = SIZE_MAX;
    std::string tooMany_;
};

// Ctrl+C (SIGINT) and SIGTERM. The program catches both before a command
// starts, so that neither is lost while the command sets up (sound output
// started by then installs no handlers of its own). A command that stops
// cleanly on them calls CliWatchStopSignals first and polls CliStopSignal
// from then on: a signal taken in between is kept, not lost. For every other
// command, and before the call, either signal ends the process as if nothing
// caught it.
void CliCatchStopSignals();
void CliWatchStopSignals();
// The stop signal received since CliWatchStopSignals, else 0.
int CliStopSignal();

} // namespace orvik
