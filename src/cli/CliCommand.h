#pragma once

#include <string>
#include <vector>

namespace orvik {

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
// on stderr ("orvik: COMMAND: cannot find FILE"). With `allowMissing` they are
// named once and the run goes on (black and silence there); without, the
// refusal's last line says so. False when the run must stop.
bool CliCheckMedia(const std::vector<std::string>& missing, const std::string& command,
                   bool allowMissing);
// True when args hold "--help" or "-h".
bool CliWantsHelp(const std::vector<std::string>& args);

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
