// `orvik capture` on the test-pattern board, checked from outside: ffprobe
// reads the file's streams, ffmpeg decodes every picture (whose number is
// read back from its band) and sox measures the recorded sound.
#include "platform/avi/MediaTestTools.h"
#include "platform/board/BoardScript.h"
#include "platform/board/TestPatternBoard.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace orvik {
namespace {

// Sets an environment variable for the programs a test runs, and takes it
// away again.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

std::string Probe(const std::string& path, const std::string& stream, const std::string& entries) {
    std::string cmd = "ffprobe -v error -select_streams " + stream +
                      " -show_entries stream=" + entries + " -of default=noprint_wrappers=1 " +
                      path + " > " + test::InHome("probe.txt");
    return test::Run(cmd) ? test::ReadFile(test::InHome("probe.txt")) : std::string();
}

TEST(CaptureCommand, RecordsNumberedPicturesWithTheSoundHeard) {
    // One kilohertz at -6 dBFS as the sound card's input.
    std::string tone = test::Sox("tone.raw", "-n -r 22050 -c 2 -b 16 -e signed -t raw",
                                 "synth 6 sine 1000 vol 0.5");
    ASSERT_FALSE(tone.empty()) << test::ToolLog();
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv input("SDL_DISKAUDIOFILEIN", tone);
    ScopedEnv output("SDL_DISKAUDIOFILE", test::InHome("played.raw"));

    std::string out = test::InHome("capture.avi");
    test::ProgramResult r =
        test::RunOrvik({"capture", "--seconds", "3", "--standard", "ntsc", "--board", "test", out});
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_NE(Probe(out, "v:0", "codec_name,width,height,r_frame_rate")
                  .find("codec_name=mjpeg\nwidth=608\nheight=456\nr_frame_rate=30/1"),
              std::string::npos);
    EXPECT_NE(Probe(out, "a:0", "codec_name,sample_rate,channels")
                  .find("codec_name=pcm_s16le\nsample_rate=22050\nchannels=2"),
              std::string::npos);
    // (In parentheses: Run sends the command's own errors to the tools' log.)
    ASSERT_TRUE(test::Run("(ffmpeg -nostdin -v error -i " + out + " -f null - 2> " +
                          test::InHome("decode.txt") + ")"));
    EXPECT_EQ(test::ReadFile(test::InHome("decode.txt")), "");

    // Frames and dropped frames as printed, against three seconds at 30.
    unsigned frames = 0, dropped = 0;
    size_t at = r.out.find(": ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, ": %u frames, %u dropped", &frames, &dropped), 2) << r.out;
    EXPECT_NEAR(frames + dropped, 90, 3);

    // Every picture's number, read back from ffmpeg's decoding.
    std::vector<uint8_t> pictures = test::FfmpegOutput(out, "-f rawvideo -pix_fmt bgr24 -vf vflip");
    const size_t size = 608 * 456 * 3;
    ASSERT_EQ(pictures.size(), size * frames);
    std::vector<int64_t> numbers;
    for (unsigned i = 0; i < frames; ++i)
        numbers.push_back(
            TestPatternBoard::ReadFrameNumber(pictures.data() + i * size, 608 * 3, 608, 456));
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]) << i;
    if (dropped == 0) {
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], static_cast<int64_t>(i));
    }

    // The sound lasts as long as the pictures, and is the tone heard.
    std::string frameCount = Probe(out, "a:0", "nb_frames");
    EXPECT_EQ(frameCount, "nb_frames=" + std::to_string(frames * 735) + "\n");
    ASSERT_TRUE(
        test::Run("ffmpeg -nostdin -v error -y -i " + out + " " + test::InHome("sound.wav")));
    ASSERT_TRUE(test::Run("(sox " + test::InHome("sound.wav") + " -n remix 1 trim 0.5 1 stat 2> " +
                          test::InHome("stat.txt") + ")"));
    std::string stat = test::ReadFile(test::InHome("stat.txt"));
    double peak = 0, frequency = 0;
    size_t p = stat.find("Maximum amplitude:");
    size_t f = stat.find("Rough   frequency:");
    ASSERT_TRUE(p != std::string::npos && f != std::string::npos) << stat;
    peak = atof(stat.c_str() + p + 18);
    frequency = atof(stat.c_str() + f + 18);
    EXPECT_NEAR(20 * std::log10(peak), -6.02, 0.1) << stat;
    EXPECT_NEAR(frequency, 1000, 20) << stat;

    // And the album found the recording's scenes and wrote them beside it.
    EXPECT_TRUE(std::filesystem::exists(test::InHome("capture.scn")));
}

// A brightness cut, a cut of hue alone and a dip through black, scripted at
// known pictures, come back from the album's detection of the recording.
TEST(CaptureCommand, ScriptedScenesAreFoundWhereTheyWereMade) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    // Pictures made late are kept, so that a slow machine (a sanitizer's
    // build) still records every scripted picture; six seconds of the clock
    // hold the 95 pictures the script needs at 16 a second.
    ScopedEnv script("ORVIK_BOARD_SCRIPT",
                     "late=keep;cut@30:brightness=60;cut@60:hue=220;fade@90:5");
    std::string out = test::InHome("scenes.avi");
    test::ProgramResult r =
        test::RunOrvik({"capture", "--seconds", "6", "--standard", "ntsc", out});
    ASSERT_EQ(r.status, 0) << r.err;
    unsigned frames = 0, dropped = 0;
    size_t at = r.out.find(": ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, ": %u frames, %u dropped", &frames, &dropped), 2);
    // The scene lines after the counts: "  N   START  TIMECODE".
    std::vector<int> starts;
    size_t line = r.out.find('\n', at);
    int n = 0, start = 0;
    char timecode[32];
    while (line != std::string::npos &&
           sscanf(r.out.c_str() + line + 1, "%d %d %31s", &n, &start, timecode) == 3) {
        starts.push_back(start);
        line = r.out.find('\n', line + 1);
    }
    ASSERT_GE(frames, 100u) << r.out;
    EXPECT_EQ(dropped, 0u) << r.out;
    ASSERT_EQ(starts.size(), 4u) << r.out;
    const int slack = static_cast<int>(dropped) + 1;
    EXPECT_EQ(starts[0], 0);
    EXPECT_NEAR(starts[1], 30, slack) << r.out;
    EXPECT_NEAR(starts[2], 60, slack) << r.out;
    EXPECT_NEAR(starts[3], 92, slack + 3) << r.out; // somewhere in the dip
}

// In a fresh home the capture folder does not exist yet: the first
// recording makes it and records into the first capture file's name.
TEST(CaptureCommand, TheFirstRecordingOfAFreshHomeMakesTheCaptureFolder) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::ProgramResult r =
        test::RunOrvik({"capture", "--seconds", "1", "--standard", "ntsc", "--board", "test"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string made = test::InHome("Videos/CapturedVideo/Capture01.avi");
    EXPECT_NE(r.out.find(made), std::string::npos) << r.out;
    EXPECT_GT(std::filesystem::file_size(made), 0u);
}

// A recording that fails leaves the captured-file setting as it was: the
// next recording without a name goes on in the capture folder, not into the
// folder of the file that failed.
TEST(CaptureCommand, AFailedRecordingLeavesTheCaptureFolderAsItWas) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    const std::vector<std::string> board = {"capture", "--seconds", "1",   "--standard",
                                            "ntsc",    "--board",   "test"};
    test::ProgramResult r = test::RunOrvik(board);
    ASSERT_EQ(r.status, 0) << r.err;
    // Its folder cannot be made: a file stands where the folder would be.
    ASSERT_TRUE(test::WriteBytes(test::InHome("plain"), {'p'}));
    std::vector<std::string> failing = board;
    failing.push_back(test::InHome("plain/sub/take.avi"));
    r = test::RunOrvik(failing);
    ASSERT_NE(r.status, 0);
    EXPECT_NE(r.err.find("plain/sub/take.avi"), std::string::npos) << r.err;
    r = test::RunOrvik(board);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string next = test::InHome("Videos/CapturedVideo/Capture02.avi");
    EXPECT_NE(r.out.find(next), std::string::npos) << r.out;
    EXPECT_GT(std::filesystem::file_size(next), 0u);
}

// A disk that fills during a recording ends it with the reason; the file cut
// off there (no index, counts that its pictures do not match) is not kept,
// and no count of pictures is told as recorded. A file size limit with
// SIGXFSZ ignored stands in for the full disk.
TEST(CaptureCommand, AFullDiskEndsTheRecordingWithItsReasonAndKeepsNoPartialFile) {
    const std::string take = test::InHome("full.avi"), err = test::InHome("full.err"),
                      out = test::InHome("full.out");
    const std::string command =
        "SDL_AUDIODRIVER=dummy bash -c \"trap '' XFSZ; ulimit -f 300; exec " +
        std::string(ORVIK_BIN_DIR) + "/orvik capture --seconds 3 --standard ntsc --board test " +
        take + " 2>" + err + " >" + out + "\"";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string said = test::ReadFile(err);
    EXPECT_NE(said.find("the recording failed: cannot write"), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
    EXPECT_NE(said.find("not kept"), std::string::npos) << said;
    EXPECT_EQ(test::ReadFile(out).find("frames"), std::string::npos) << test::ReadFile(out);
    EXPECT_FALSE(std::filesystem::exists(take));
}

TEST(CaptureCommand, NeverWritesOverAFileAndNamesABoardThatDoesNotOpen) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::string existing = test::InHome("mine.avi");
    ASSERT_TRUE(test::WriteBytes(existing, std::vector<uint8_t>(1000, 7)));
    test::ProgramResult r = test::RunOrvik({"capture", "--seconds", "1", existing});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadBytes(existing), std::vector<uint8_t>(1000, 7));

    r = test::RunOrvik(
        {"capture", "--seconds", "1", "--board", "v4l2:/dev/video-none", test::InHome("x.avi")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no video device /dev/video-none"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(test::InHome("x.avi")));
}

TEST(BoardScript, CutsAndFadesAndDropsByFrame) {
    BoardScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("cut@60:brightness=60;cut@120:hue=200;fade@180:10;drop@200:3", error))
        << error;
    PictureSettings base;
    EXPECT_EQ(script.LookAt(59, base).brightness, 128);
    EXPECT_EQ(script.LookAt(60, base).brightness, 60);
    EXPECT_EQ(script.LookAt(130, base).hue, 200);
    EXPECT_EQ(script.LookAt(130, base).brightness, 60);
    EXPECT_DOUBLE_EQ(script.LevelAt(179), 1.0);
    EXPECT_DOUBLE_EQ(script.LevelAt(189), 0.0);
    EXPECT_DOUBLE_EQ(script.LevelAt(199), 1.0);
    EXPECT_FALSE(script.Dropped(199));
    EXPECT_TRUE(script.Dropped(200));
    EXPECT_TRUE(script.Dropped(202));
    EXPECT_FALSE(script.Dropped(203));

    EXPECT_FALSE(script.KeepsLate());
    ASSERT_TRUE(script.Parse("late=keep;drop@3:1", error)) << error;
    EXPECT_TRUE(script.KeepsLate());
    EXPECT_TRUE(script.Dropped(3));

    for (const char* bad :
         {"cut@x", "cut@5:hue=300", "wipe@5:2", "fade@5", "cut@5:tint=3", "late=drop"}) {
        BoardScript s;
        EXPECT_FALSE(s.Parse(bad, error)) << bad;
        EXPECT_NE(error.find('"'), std::string::npos) << bad;
    }
}

TEST(TestPatternBoard, TheNumberBandReadsBackOnEveryPicture) {
    const int w = 608, h = 456;
    std::vector<uint8_t> bits(static_cast<size_t>(w) * 3 * h);
    for (int64_t n : {0, 1, 2, 255, 4097, 65535}) {
        PictureSettings look;
        look.brightness = 20; // the band is the board's own, whatever the input does
        TestPatternBoard::DrawFrame(bits.data(), w * 3, w, h, n, look, 0.0);
        EXPECT_EQ(TestPatternBoard::ReadFrameNumber(bits.data(), w * 3, w, h), n);
    }
}

} // namespace
} // namespace orvik
