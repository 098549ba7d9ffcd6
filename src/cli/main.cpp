/*
 * Holds the program entry point and the helpers shared by all command-line commands. Each command
 * registers itself through a CliCommandRegistrar during static initialisation. main then either
 * dispatches to the command named by its first argument or starts the desktop session. Stop
 * signals go through two flags: a command calls CliWatchStopSignals once it can poll
 * CliStopSignal. Until then, SIGINT and SIGTERM still end the process. Also shared are the
 * error-message helper, the help check and the media-trouble reports.
 */
#include "cli/CliCommand.h"

#include "cli/DesktopSession.h"
#include "media/MediaTrouble.h"

#include "base/Version.h"
#include "model/ClipList.h"
#include "platform/sys/LibraryVersions.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace orvik {

namespace {

// A function-local static is constructed on first use. It therefore exists before the first
// registrar in any file pushes into it, whatever order the files are initialised in.
std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

void PrintHelp() {
    printf("Usage: orvik [PROJECT.orv]\n"
           "       orvik COMMAND [ARGS]\n\n"
           "Orvik, a video editor for home movies. Without a command it starts the desktop\n"
           "application, opening PROJECT when one is named; when it already runs, the\n"
           "project is handed to the running one. Without a display (DISPLAY, or\n"
           "QT_QPA_PLATFORM=offscreen) it runs without a window until it is ended with\n"
           "Ctrl+C. The commands below are its headless front end; they never open a\n"
           "window.\n\n"
           "Commands:\n");
    // Registration follows static-initialisation order across files, so a copy is sorted by name
    // to keep the help listing stable.
    std::vector<CliCommand> sorted = CliCommands();
    std::sort(sorted.begin(), sorted.end(),
              [](const CliCommand& a, const CliCommand& b) { return strcmp(a.name, b.name) < 0; });
    for (const CliCommand& c : sorted)
        printf("  %-28s %s\n", c.usage, c.summary);
    printf("\nOptions:\n  %-28s %s\n  %-28s %s\n\n", "--help", "show this help", "--version",
           "show the version");
    printf("`orvik COMMAND --help` describes one command. Set ORVIK_HOME=DIR to keep every\n"
           "file Orvik writes (settings, log, working files, movies) under DIR.\n");
}

volatile sig_atomic_t stopSignal = 0;
std::atomic<bool> watchingStop{false};
// A lock-free atomic can be read from a signal handler without locking. This assert makes the
// build fail where that does not hold.
static_assert(std::atomic<bool>::is_always_lock_free);

// Runs on whichever thread the kernel picks; touches only the two flags
// above, or ends the process with the signal's own default action.
void OnStopSignal(int signal) {
    // Before watching starts, the default action is restored and the signal raised again, so the
    // process ends exactly as if no handler were installed.
    if (!watchingStop.load()) {
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    stopSignal = signal;
}

} // namespace

void CliCatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal are resumed instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

void CliWatchStopSignals() {
    watchingStop = true;
}

int CliStopSignal() {
    return stopSignal;
}

CliCommandRegistrar::CliCommandRegistrar(const CliCommand& command) {
    Registry().push_back(command);
}

const std::vector<CliCommand>& CliCommands() {
    return Registry();
}

// Always returns 1, so a caller can write `return CliFail(...)` as its exit status.
int CliFail(const std::string& message) {
    fprintf(stderr, "orvik: %s\n", message.c_str());
    return 1;
}

bool CliCheckMedia(const ClipList& clips, const std::string& command, bool allowMissing) {
    // With allowMissing, each problem message gets a suffix saying black and silence are used
    // there, and the function returns true.
    const char* there = allowMissing ? " (black and silence there)" : "";
    const std::vector<std::string> missing = clips.MissingFiles();
    for (const std::string& file : missing)
        fprintf(stderr, "orvik: %s: cannot find %s%s\n", command.c_str(), file.c_str(), there);
    const auto unreadable = clips.UnreadableMedia();
    for (const auto& [file, why] : unreadable)
        fprintf(stderr, "orvik: %s: cannot read %s: %s%s\n", command.c_str(), file.c_str(),
                why.c_str(), there);
    // Missing and unreadable files are counted together: one of each gives "2 media files are
    // missing or unreadable".
    const size_t count = missing.size() + unreadable.size();
    if (count == 0 || allowMissing)
        return true;
    fprintf(stderr,
            "orvik: %s: nothing made: %zu media file%s missing or unreadable (--allow-missing "
            "makes it with black and silence there)\n",
            command.c_str(), count, count == 1 ? " is" : "s are");
    return false;
}

void CliTellMediaTrouble(const std::string& command) {
    for (const MediaTrouble::File& f : MediaTrouble::Take())
        fprintf(stderr, "orvik: %s: warning: %s\n", command.c_str(),
                MediaTrouble::Describe(f).c_str());
}

bool CliWantsHelp(const std::vector<std::string>& args) {
    // The help flags are honoured anywhere in the arguments, not only first.
    return std::find(args.begin(), args.end(), "--help") != args.end() ||
           std::find(args.begin(), args.end(), "-h") != args.end();
}

} // namespace orvik

int main(int argc, char** argv) {
    using namespace orvik;
    // Without arguments, the desktop session starts with no project.
    if (argc < 2)
        return RunDesktopSession(std::string());
    std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        PrintHelp();
        return 0;
    }
    if (first == "--version") {
        printf("%s %s\n", kProductName, kProductVersion);
        for (const LibraryVersion& library : LibraryVersions())
            printf("  %s %s\n", library.name.c_str(), library.version.c_str());
        return 0;
    }
    for (const CliCommand& c : CliCommands()) {
        if (first == c.name) {
            // Signals are caught only on the command path. The desktop session keeps its own
            // handling.
            CliCatchStopSignals();
            std::vector<std::string> args(argv + 2, argv + argc);
            return c.run(args);
        }
    }
    // `orvik PROJECT`: a file name where a command would stand (a movie
    // file, or any path) starts the desktop with it.
    if (argc == 2 && !first.empty() && first[0] != '-' &&
        (first.find('/') != std::string::npos || first.find('.') != std::string::npos))
        return RunDesktopSession(first);
    return CliFail("unknown command '" + first + "'; see `orvik --help`");
}
