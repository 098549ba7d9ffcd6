// `orvik make-movie --tape` on the board's stand-in: a movie of test-board
// recordings with a dissolve is cut, its dissolve rendered, and played to the
// "tape", which ffprobe and ffmpeg then judge: its size and rate, its length,
// and every picture against the file it was taken from (md5 of the samples).
#include "platform/avi/MediaTestTools.h"
#include "support/Background.h"
#include "support/Processes.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

using nlohmann::json;
using test::Shell;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

std::string Probe(const std::string& path, const std::string& entries) {
    return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" +
                 entries + " -of default=noprint_wrappers=1 " + path);
}

class MakeTapeCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // Four seconds from the test board (608 × 456 at 30), recorded once.
        board = test::InHome("board.avi");
        test::ProgramResult r = test::MadeOnce(
            "board-4s-ntsc",
            {"capture", "--seconds", "4", "--standard", "ntsc", "--board", "test", "{}/board.avi"},
            test::Home());
        ASSERT_EQ(r.status, 0) << r.err;
        // A project to start from: the demo's, emptied.
        r = test::SmallDemo(test::InHome("demo"));
        ASSERT_EQ(r.status, 0) << r.err;
        project = test::InHome("tape.orv");
    }
    // Runs `script` on the emptied demo project and saves it as the project.
    test::ProgramResult Edit(const std::string& script) {
        std::string path = test::InHome("script.txt");
        std::ofstream(path, std::ios::binary) << "select all\ndelete\n"
                                              << script << "save " << project << "\n";
        return test::RunOrvik({"edit", test::InHome("demo/demo.orv"), path});
    }

    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    std::string board, project;
};

TEST_F(MakeTapeCommandTest, PlaysTheMovieOntoTheTapeSampleForSample) {
    // Two scenes of the recording with a 15-frame dissolve between them.
    test::ProgramResult r = Edit("insert scene " + board + " 0 50 at 0\n" + "insert scene " +
                                 board + " 60 100 at 50\n" + "insert transition 1 6301 15 at 50\n");
    ASSERT_EQ(r.status, 0) << r.err;
    test::ProgramResult dump = test::RunOrvik({"dump", "--json", project});
    ASSERT_EQ(dump.status, 0) << dump.err;
    json movie = json::parse(dump.out);
    int end = 0;
    for (const json& c : movie["clips"])
        if (c["track"] == 0)
            end = std::max(end, c["start"].get<int>() + c["duration"].get<int>());
    ASSERT_GT(end, 0) << dump.out;

    // What killed runs left in the render folder (the capture folder): a
    // render and a making's file of a run that has gone go, and so does an
    // unfinished render kept with --keep-renders; a finished kept render,
    // and what a running one has, stay.
    const std::string ended = std::to_string(test::EndedProcessId()) + "-12345";
    const std::string mine = std::to_string(static_cast<long>(getpid())) + "-" +
                             std::to_string(test::StartTimeOf(getpid()));
    struct Left {
        std::string name;
        std::vector<uint8_t> bytes;
        bool stays;
    } left[] = {
        {"tape-" + ended + "-a1B2c3.avi", {}, false},
        {".tape-" + ended + "-a1B2c3.making-" + ended + "-d4E5f6.avi", {'m'}, false},
        {"tape-" + ended + "-d4E5f6.avi", {'r'}, false},
        {"tape-kept-" + ended + "-a1B2c3.avi", {}, false},
        {"tape-kept-" + ended + "-d4E5f6.avi", {'r'}, true},
        {"tape-" + mine + "-a1B2c3.avi", {}, true},
    };
    for (const Left& l : left)
        ASSERT_TRUE(test::WriteBytes(test::InHome(l.name), l.bytes));

    std::string tape = test::InHome("tape.avi");
    std::string journal = test::InHome("journal.txt");
    r = test::RunOrvik({"make-movie", "--tape", "--record", tape, "--journal", journal,
                        "--segments", "--keep-renders", project});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    for (const Left& l : left)
        EXPECT_EQ(std::filesystem::exists(test::InHome(l.name)), l.stays) << l.name;
    EXPECT_NE(r.out.find("4 direct, 2 rendered, 0 reused"), std::string::npos) << r.out;

    EXPECT_EQ(Probe(tape, "codec_name,width,height,r_frame_rate,nb_read_frames"),
              "codec_name=mjpeg\nwidth=608\nheight=456\nr_frame_rate=30/1\nnb_read_frames=" +
                  std::to_string(end) + "\n");

    // Every picture came from the file and picture the played list names.
    json played = json::parse(test::ReadFile(test::InHome("tape.json")));
    std::vector<std::string> onTape = test::StoredPictureSums(tape);
    ASSERT_EQ(onTape.size(), static_cast<size_t>(end));
    std::map<std::string, std::vector<std::string>> sources;
    int pictures = 0, fromBoard = 0;
    for (const json& run : played["played"]) {
        if (run["list"] != "vids")
            continue;
        std::string path = run["path"];
        if (!sources.count(path))
            sources[path] = test::StoredPictureSums(path);
        const std::vector<std::string>& source = sources[path];
        int at = run["tapeStart"], from = run["sourceStart"], n = run["frames"];
        for (int i = 0; i < n; ++i) {
            ASSERT_LT(static_cast<size_t>(from + i), source.size()) << path;
            EXPECT_EQ(onTape[at + i], source[from + i]) << path << " picture " << from + i;
        }
        pictures += n;
        if (path == board)
            fromBoard += n;
    }
    EXPECT_EQ(pictures, end);
    EXPECT_TRUE(played["gaps"].empty()) << played.dump();
    EXPECT_EQ(sources.size(), 2u); // the recording and the rendered dissolve
    EXPECT_EQ(fromBoard, end - 15);

    // The messages, in the order the board is loaded and played.
    std::vector<std::string> sequence;
    std::istringstream lines(test::ReadFile(journal));
    std::string line;
    while (std::getline(lines, line)) {
        std::string head = line.substr(0, line.find(' ', line.find("flags=")));
        if (sequence.empty() || sequence.back() != head || head.rfind("2068", 0) != 0)
            sequence.push_back(head);
    }
    const std::vector<std::string> expected = {
        "open driver 'qxplay.drv'", "2052 halt flags=0x0",      "2051 open flags=0x30000",
        "2061 mode flags=0x400",    "3114 list flags=0x40000",  "3114 list flags=0x10000",
        "3114 list flags=0x100000", "3114 list flags=0x80000",  "3114 list flags=0x100000",
        "3114 list flags=0x80000",  "3114 list flags=0x100000", "3114 list flags=0x80000",
        "3114 list flags=0x20000",  "2068 status flags=0x100",
    };
    ASSERT_GE(sequence.size(), expected.size()) << test::ReadFile(journal);
    EXPECT_EQ(std::vector<std::string>(sequence.begin(), sequence.begin() + expected.size()),
              expected)
        << test::ReadFile(journal);
    std::string all = test::ReadFile(journal);
    size_t play = all.find("2054 play");
    ASSERT_NE(play, std::string::npos);
    EXPECT_LT(all.find("2113 output flags=0x40000 record={0,0,8,0} on"), play);
    EXPECT_NE(all.find("2113 output flags=0x40000 record={0,0,0,0} off", play), std::string::npos);
    EXPECT_EQ(all.find("refused"), std::string::npos) << all;

    // Made again: the rendered file is new (one run keeps no renders), and
    // an existing tape is never written over.
    r = test::RunOrvik({"make-movie", "--tape", "--record", tape, project});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
}

TEST_F(MakeTapeCommandTest, NeverWritesOverAFileItWasNotAskedToMake) {
    ASSERT_EQ(Edit("insert scene " + board + " 0 30 at 0\n").status, 0);
    // The project once more under a name the tape's list would take, a file
    // outside the folder and links to it under both kinds of name.
    std::string projectJson = test::InHome("movie.json");
    std::filesystem::copy_file(project, projectJson);
    std::filesystem::create_directories(test::InHome("elsewhere"));
    std::string outside = test::InHome("elsewhere/private.txt");
    std::ofstream(outside, std::ios::binary) << "not the board's\n";
    std::string link = test::InHome("link.txt"), linkJson = test::InHome("link.json");
    std::filesystem::create_symlink(outside, link);
    std::filesystem::create_symlink(outside, linkJson);
    std::string effect = test::InHome("demo/") + [] {
        for (const auto& e : std::filesystem::directory_iterator(test::InHome("demo")))
            if (e.path().extension() == ".wav")
                return e.path().filename().string();
        return std::string();
    }();
    ASSERT_TRUE(std::filesystem::is_regular_file(effect)) << effect;

    const std::vector<std::string> kept = {project, projectJson, board, effect, outside};
    std::map<std::string, std::string> before;
    for (const std::string& path : kept)
        before[path] = test::ReadFile(path);

    struct Case {
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {{"--journal", project}},
        {{"--journal", board}},
        {{"--journal", effect}},
        {{"--journal", link}},
        {{"--record", test::InHome("movie.avi")}}, // its list: the project
        {{"--record", test::InHome("link.avi")}},  // its list: a link
        {{"--record", test::InHome("fresh.avi"), "--journal", test::InHome("fresh.json")}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"make-movie", "--tape"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(project);
        test::ProgramResult r = test::RunOrvik(args);
        std::string what = c.options[0] + " " + c.options[1];
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
        EXPECT_EQ(r.out, "") << what;
        for (const std::string& path : kept)
            EXPECT_EQ(test::ReadFile(path), before[path]) << what << " changed " << path;
        EXPECT_TRUE(std::filesystem::is_symlink(link) && std::filesystem::is_symlink(linkJson));
        EXPECT_FALSE(std::filesystem::exists(test::InHome("fresh.avi"))) << what;
    }
}

// Runs killed at moments of their own (a render under way, a render
// finished, the tape playing, a movie file being made) leave their working
// files; the next clean run in the folder removes every one of them, and
// leaves none of its own.
TEST_F(MakeTapeCommandTest, NoWorkingFileOfAKilledRunOutlivesTheNextRun) {
    ASSERT_EQ(Edit("insert scene " + board + " 0 50 at 0\n" + "insert scene " + board +
                   " 60 100 at 50\n" + "insert transition 1 6301 15 at 50\n")
                  .status,
              0);
    const std::string folder = test::InHome("");
    // Whether `folder` holds a file whose name starts with `start` and has
    // `mark` in it, with bytes when `filled`.
    auto holds = [&](const std::string& start, const std::string& mark, bool filled) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            std::string name = e.path().filename().string();
            if (name.rfind(start, 0) == 0 && name.find(mark) != std::string::npos &&
                (!filled || std::filesystem::file_size(e.path(), ec) > 0))
                return true;
        }
        return false;
    };
    struct Moment {
        std::string what;
        std::vector<std::string> args;
        std::function<bool(const std::string& pid)> reached;
    };
    const std::vector<Moment> moments = {
        {"a render under way",
         {"make-movie", "--tape", project},
         [&](const std::string& pid) { return holds(".tape-", ".making-" + pid + "-", false); }},
        {"a render finished",
         {"make-movie", "--tape", project},
         [&](const std::string& pid) { return holds("tape-" + pid + "-", ".avi", true); }},
        {"the tape playing",
         {"make-movie", "--tape", "--record", test::InHome("played.avi"), project},
         [&](const std::string&) {
             std::error_code ec;
             return std::filesystem::file_size(test::InHome("played.avi"), ec) > 4096 && !ec;
         }},
        {"a movie file being made",
         {"make-movie", project, test::InHome("movie.avi")},
         [&](const std::string& pid) { return holds(".movie.", ".making-" + pid + "-", false); }},
    };
    for (const Moment& m : moments) {
        test::Background run(m.args);
        ASSERT_TRUE(run.Started()) << m.what;
        const std::string pid = std::to_string(run.Pid());
        ASSERT_TRUE(test::WaitFor([&] { return m.reached(pid); }, 120000))
            << m.what << " never came\n"
            << run.Err();
        EXPECT_EQ(run.Stop(SIGKILL), 128 + SIGKILL) << m.what;
    }
    ASSERT_TRUE(holds("tape-", ".avi", true) || holds(".", ".making-", false));

    test::ProgramResult r = test::RunOrvik({"make-movie", "--tape", project});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        EXPECT_NE(name.rfind("tape-", 0), 0u) << name;
        EXPECT_EQ(name.find(".making-"), std::string::npos) << name;
    }
}

} // namespace
} // namespace orvik
