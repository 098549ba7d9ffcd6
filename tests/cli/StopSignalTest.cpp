// Ctrl+C and SIGTERM reach `play`, `make-movie`, `capture` and the desktop
// from the moment they start: a signal sent while the program still sets up
// (opens the project, builds the graph, starts the sound output, opens the
// board, puts its first question) ends it as surely as one sent later, with
// status 130, nothing on its standard output and no movie made.
#include "platform/avi/MediaTestTools.h"
#include "support/Background.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace orvik {
namespace {

// Whether process `pid` has taken `sig` over: a handler of its own, or the
// signal blocked for the descriptor it reads stop signals from.
bool TakesOver(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool taken = false;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0 || line.rfind("SigBlk:", 0) == 0)
            taken = taken || ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1);
    return taken;
}

// The moments after the start at which the signal goes, in milliseconds; -1
// is the moment the program has taken the signal over (a library's handler
// in place before the program's would swallow it). The suite sends a few;
// ORVIK_TEST_STOP_MOMENTS=N spreads N over 0 to 500 ms, for a run by hand.
std::vector<int> Moments() {
    std::vector<int> moments = {-1};
    const char* asked = std::getenv("ORVIK_TEST_STOP_MOMENTS");
    const int count = asked ? std::atoi(asked) : 0;
    if (count < 2)
        return {-1, 0, 100, 300};
    for (int i = 0; i < count; ++i)
        moments.push_back(i * 500 / (count - 1));
    return moments;
}

struct Command {
    const char* name;
    std::vector<std::string> args;        // after the program's name; the
                                          // PROJECT and OUT placeholders filled
    std::vector<std::string> environment; // added to the test's
    bool keepsItsRecording = false;       // a recording stopped is kept
};

class StopSignalTest : public ::testing::TestWithParam<Command> {};

TEST_P(StopSignalTest, ASignalAtAnyMomentOfTheStartEndsItWith130AndNoOutput) {
    const Command& command = GetParam();
    const std::string dir = test::InHome("demo");
    ASSERT_EQ(test::SmallDemo(dir).status, 0);
    const std::string project = dir + "/demo.orv";
    if (std::find(command.args.begin(), command.args.end(), "PROJECT") != command.args.end()) {
        // A minute of pictures: played in real time, and made over seconds.
        const std::string tape = dir + "/long.avi", script = dir + "/long.txt";
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i "
                              "testsrc2=size=320x240:rate=30 -t 60 -c:v mjpeg -q:v 5 " +
                              tape))
            << test::ToolLog();
        std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 1800 at 0\n";
        ASSERT_EQ(test::RunOrvik({"edit", project, script}).status, 0);
    }
    const std::string out = dir + "/out.avi";
    std::vector<std::string> args = command.args;
    for (std::string& a : args)
        a = a == "PROJECT" ? project : a == "OUT" ? out : a;
    for (int afterMs : Moments()) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(command.name) + " signal " + std::to_string(sig) + " after " +
                         std::to_string(afterMs) + " ms");
            test::Background run(args, test::Home(), command.environment);
            ASSERT_TRUE(run.Started());
            // The moment under test: how far the start has come.
            if (afterMs < 0)
                ASSERT_TRUE(test::WaitFor([&] { return TakesOver(run.Pid(), sig); }, 60000));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            // A generous deadline for a loaded machine; by hand the end
            // comes within a second.
            const int status = run.Stop(sig, 20000);
            // 130 once the program has the signal; one that comes before
            // the program reaches its own code ends it by the signal's
            // default action.
            if (afterMs < 0)
                EXPECT_EQ(status, 130) << run.Err();
            else
                EXPECT_TRUE(status == 130 || status == 128 + sig) << status << "\n" << run.Err();
            EXPECT_EQ(run.Out(), "");
            if (command.keepsItsRecording && std::filesystem::exists(out))
                EXPECT_NE(test::Shell("ffprobe -v error -count_frames -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 " +
                                      out),
                          "")
                    << run.Err();
            else
                EXPECT_FALSE(std::filesystem::exists(out));
            std::filesystem::remove(out);
            for (const auto& e : std::filesystem::directory_iterator(dir))
                EXPECT_EQ(e.path().filename().string().find(".making-"), std::string::npos)
                    << e.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StopSignalTest,
    ::testing::Values(Command{"play", {"play", "PROJECT"}, {}},
                      Command{"make_movie", {"make-movie", "PROJECT", "OUT"}, {}},
                      Command{"capture", {"capture", "--seconds", "60", "OUT"}, {}, true},
                      Command{"desktop", {}, {"QT_QPA_PLATFORM=offscreen"}}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvik
