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

} // namespace orvik
