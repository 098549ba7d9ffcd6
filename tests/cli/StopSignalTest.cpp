// Ctrl+C and SIGTERM reach `play` and `make-movie` from the moment they
// start: a signal sent while the command still sets up (opens the project,
// builds the graph, starts the sound output) stops it as surely as one sent
// later, and a making stopped so leaves no file behind.
#include "platform/avi/MediaTestTools.h"
#include "support/Background.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orvik {
namespace {

// Whether process `pid` has a handler for `sig` (its caught-signal mask).
bool Catches(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

TEST(StopSignalTest, PlayAndMakeMovieStopOnASignalAtAnyMomentOfTheirStart) {
    const std::string dir = test::InHome("demo");
    ASSERT_EQ(test::RunOrvik({"demo", "--small", dir}).status, 0);
    const std::string project = dir + "/demo.orv", out = dir + "/out.avi";
    // A minute of pictures: played in real time, and made over seconds.
    const std::string tape = dir + "/long.avi", script = dir + "/long.txt";
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 "
                          "-t 60 -c:v mjpeg -q:v 5 " +
                          tape))
        << test::ToolLog();
    std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 1800 at 0\n";
    ASSERT_EQ(test::RunOrvik({"edit", project, script}).status, 0);
    struct Command {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Command> commands = {
        {"play", {"play", project}},
        {"make-movie", {"make-movie", project, out}},
    };
    for (const Command& command : commands) {
        // -1: the moment anything in the process first takes the signal
        // (a library's handler in place before the program's would swallow it).
        for (int afterMs : {-1, 0, 50, 150, 300, 500}) {
            for (int sig : {SIGINT, SIGTERM}) {
                SCOPED_TRACE(std::string(command.name) + " signal " + std::to_string(sig) +
                             " after " + std::to_string(afterMs) + " ms");
                test::Background run(command.args);
                ASSERT_TRUE(run.Started());
                // The moment under test: how far the start has come.
                if (afterMs < 0)
                    ASSERT_TRUE(test::WaitFor([&] { return Catches(run.Pid(), sig); }, 60000));
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
                int status = run.Stop(sig, 10000);
                // 130 once the command is under way; a signal that comes
                // before the program has even reached its own code ends it
                // with the signal's default action.
                EXPECT_TRUE(status == 130 || status == 128 + sig) << status << "\n" << run.Err();
                EXPECT_FALSE(std::filesystem::exists(out));
                for (const auto& e : std::filesystem::directory_iterator(dir))
                    EXPECT_EQ(e.path().filename().string().find(".making-"), std::string::npos)
                        << e.path();
            }
        }
    }
}

} // namespace
} // namespace orvik
