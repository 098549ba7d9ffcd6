#pragma once

// The built `orvik` program started in the background in the test's
// ORVIK_HOME, for tests that signal it while it runs.

#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvik::test {

// The program started in the background, its standard output and error in
// files; in the folder `dir` when one is named, with the environment's
// `NAME=value` entries of `environment` added.
class Background {
public:
    explicit Background(const std::vector<std::string>& args, const std::string& dir = {},
                        const std::vector<std::string>& environment = {}) {
        errFile_ = InHome("first-stderr.txt");
        outFile_ = InHome("first-stdout.txt");
        std::string program = std::string(ORVIK_BIN_DIR) + "/orvik";
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!dir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> variables = environment;
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        // Started as from a terminal: SIGINT and SIGTERM at their default
        // action and not blocked, whatever the test runner had (a shell's `&`
        // starts jobs with SIGINT ignored, which would hide a lost Ctrl+C).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) !=
            0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string Err() const { return ReadFile(errFile_); }
    std::string Out() const { return ReadFile(outFile_); }
    bool ErrHas(const std::string& text) const { return Err().find(text) != std::string::npos; }

    // Sends `sig` and waits for the end: the exit status, 128 + the signal
    // that ended it, or -1 when it did not end within `timeoutMs`.
    int Stop(int sig, int timeoutMs = 60000) {
        kill(pid_, sig);
        int status = -1;
        bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
        if (!ended)
            return -1;
        pid_ = -1;
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::string errFile_, outFile_;
};

} // namespace orvik::test
