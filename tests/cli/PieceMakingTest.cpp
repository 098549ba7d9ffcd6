// A motion-JPEG AVI made in pieces against the same movie rendered whole
// (--render-all): the pictures of untouched scenes are the tapes' own
// stored pictures, the very ones the render shows; the rendered stretches
// and the sound are byte for byte the whole render's; ffmpeg reads the file
// cleanly, and sound and pictures take turns in it.
//
// Two ffmpeg-made motion-JPEG tapes laid out as the board's (4:2:2),
// moving pictures with a tone each, at 25, 29.97 and 30 pictures a second:
// A from its frame 2, then B from its frame 5 with a dissolve, then A again
// from its frame 7 at a plain cut; in points that fall on every residue of
// the rates' frame times.

#include "platform/avi/MediaTestTools.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace orvik {
namespace {

using test::InHome;

// Both tapes are made with exactly kTapeFrames pictures, and each decoded picture is 160 * 120 * 3
// = 57600 bgr24 bytes.
constexpr int kWidth = 160, kHeight = 120, kTapeFrames = 60;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;

// The same rate spelled two ways: `ffmpeg` is passed into lavfi sources (e.g. "30000/1001"), and
// `cli` is passed to make-movie's --rate (e.g. "29.97"). Both must name one rate, or the in points
// drift.
struct Rate {
    const char* ffmpeg;
    const char* cli;
};

// gtest uses this to print the parameter in failure messages, e.g. "29.97 fps" instead of raw
// bytes.
void PrintTo(const Rate& r, std::ostream* os) {
    *os << r.cli << " fps";
}

// Splits ffmpeg's raw bgr24 output at kFrameBytes, so it only suits 160x120 files.
std::vector<std::vector<uint8_t>> Decode(const std::string& file) {
    return test::SplitFrames(test::FfmpegOutput(file, "-f rawvideo -pix_fmt bgr24"), kFrameBytes);
}

class PieceMakingTest : public ::testing::TestWithParam<Rate> {};

// Builds two tapes, edits a three-scene movie, makes it once in pieces and once with --render-all,
// then classifies every stored picture of the pieced file as either rendered or copied from a
// tape.
TEST_P(PieceMakingTest, CopiedPicturesAreTheTapesOwnAndTheRestIsTheWholeRender) {
    const Rate& r = GetParam();
    ASSERT_EQ(test::SmallDemo(InHome("demo")).status, 0);
    const std::string a = InHome("a.avi"), b = InHome("b.avi");
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string frames = " -frames:v " + std::to_string(kTapeFrames);
    // yuvj422p gives the tapes the board's 4:2:2 layout. -frames:v caps the pictures at 60 and
    // -shortest stops the endless sine there too.
    const std::string tape = " -c:v mjpeg -pix_fmt yuvj422p -q:v 3 -c:a pcm_s16le -ac 2 -shortest ";
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                          ":rate=" + r.ffmpeg +
                          " -f lavfi -i sine=frequency=440:sample_rate=44100" + frames + tape + a))
        << test::ToolLog();
    // A red square moves 4 pixels a picture over the still bars and wraps at 136 (160 - 24), so
    // neighbouring pictures of B differ and the neighbour check below can tell them apart.
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"smptebars=size=" + size +
                          ":rate=" + r.ffmpeg + "[p];color=red:size=24x24:rate=" + r.ffmpeg +
                          "[q];[p][q]overlay=x='mod(4*n,136)':y=48\" -f lavfi -i "
                          "sine=frequency=660:sample_rate=44100" +
                          frames + tape + b))
        << test::ToolLog();
    const std::string project = InHome("demo/demo.orv"), script = InHome("e.txt");
    // A plays 30 frames from 0. B starts at 24, so the 6-frame transition covers A's last 6
    // frames. B's 30 frames end at 54, where A returns at a plain cut.
    std::ofstream(script) << "select all\ndelete\n"
                          << "insert scene " << a << " 2 32 at 0\n"
                          << "insert scene " << b << " 5 35 at 24\n"
                          << "insert transition 1 6301 6 at 24\n"
                          << "insert scene " << a << " 7 27 at 54\n";
    test::ProgramResult edited = test::RunOrvik({"edit", project, script});
    ASSERT_EQ(edited.status, 0) << edited.err;

    const std::vector<std::string> format = {"--size", size,      "--rate",
                                             r.cli,    "--audio", "44100:16:2"};
    // Both movies get identical format arguments and differ only by --render-all, so any byte
    // difference comes from copying. --json exposes the copiedFrames count.
    auto make = [&](const std::string& out, bool whole) {
        std::vector<std::string> args = {"make-movie", "--force", "--json"};
        args.insert(args.end(), format.begin(), format.end());
        if (whole)
            args.push_back("--render-all");
        args.insert(args.end(), {project, out});
        return test::RunOrvik(args);
    };
    const std::string pieces = InHome("pieces.avi"), whole = InHome("whole.avi");
    test::ProgramResult made = make(pieces, false);
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(make(whole, true).status, 0);
    EXPECT_NE(made.out.find("\"copiedFrames\": "), std::string::npos) << made.out;
    // Copying must have happened at all. This rules out a report of exactly "0".
    EXPECT_EQ(made.out.find("\"copiedFrames\": 0"), std::string::npos) << made.out;

    // ffmpeg reads every packet without a word.
    EXPECT_EQ(test::Shell("ffmpeg -nostdin -v error -i " + pieces + " -f null - 2>&1"), "");
    // One sum per stored picture, so equal sums mean the compressed bytes match without decoding.
    const std::vector<std::string> got = test::StoredPictureSums(pieces),
                                   render = test::StoredPictureSums(whole);
    const std::vector<std::string> ofA = test::StoredPictureSums(a),
                                   ofB = test::StoredPictureSums(b);
    ASSERT_EQ(got.size(), render.size());
    ASSERT_EQ(ofA.size(), size_t(kTapeFrames));
    ASSERT_EQ(ofB.size(), size_t(kTapeFrames));
    // B's entries are written after A's, so a sum shared by both tapes would map to B.
    std::map<std::string, std::pair<int, int>> stored; // sum: tape (0 a, 1 b), picture
    for (int i = 0; i < kTapeFrames; ++i) {
        stored[ofA[size_t(i)]] = {0, i};
        stored[ofB[size_t(i)]] = {1, i};
    }
    const std::vector<std::vector<uint8_t>> shown = Decode(whole);
    const std::vector<std::vector<uint8_t>> sourceA = Decode(a), sourceB = Decode(b);
    ASSERT_EQ(shown.size(), got.size());
    int copied = 0, rendered = 0;
    // A picture matching the whole render at the same index counts as rendered. Any other picture
    // must be a stored tape picture, or the test fails.
    for (size_t n = 0; n < got.size(); ++n) {
        if (got[n] == render[n]) {
            ++rendered;
            continue;
        }
        auto found = stored.find(got[n]);
        ASSERT_NE(found, stored.end()) << "frame " << n << " is neither rendered nor a tape's";
        ++copied;
        // The whole render shows this tape picture, not a neighbour.
        const auto& source = found->second.first == 0 ? sourceA : sourceB;
        const int k = found->second.second;
        const double right = test::Psnr(shown[n], source[size_t(k)]);
        for (int other : {k - 1, k + 1}) {
            if (other >= 0 && other < kTapeFrames) {
                EXPECT_GT(right, test::Psnr(shown[n], source[size_t(other)]))
                    << "frame " << n << " copies tape picture " << k
                    << " where the render shows its neighbour " << other;
            }
        }
    }
    // The movie is 74 pictures long. More than 50 copied means the untouched stretches were
    // copied, while the 6 dissolve pictures must still be rendered.
    EXPECT_GT(copied, 50);
    EXPECT_GE(rendered, 6) << "the dissolve is rendered";
    // The count in make-movie's report must equal the copies actually found.
    EXPECT_NE(made.out.find("\"copiedFrames\": " + std::to_string(copied)), std::string::npos)
        << made.out;

    // The sound is the whole render's, sample for sample.
    const std::string sound = " -map 0:a -f md5 - 2>&1";
    EXPECT_EQ(test::Shell("ffmpeg -nostdin -v error -i " + pieces + sound),
              test::Shell("ffmpeg -nostdin -v error -i " + whole + sound));
    // Picture count must match the stored pictures, and neither sound nor pictures may run more
    // than 0.1 s ahead of the other.
    const test::Interleaving turns = test::MeasureInterleaving(pieces);
    EXPECT_EQ(turns.pictures, got.size());
    EXPECT_LT(turns.soundLead, 0.1);
    EXPECT_LT(turns.pictureLead, 0.1);
}

// A title over the whole movie: every picture is rendered, in pieces cut
// through the title and the scene, rendered side by side, and joined.
TEST(PieceMaking, ARenderCutIntoPiecesIsTheWholeRender) {
    ASSERT_EQ(test::SmallDemo(InHome("demo")).status, 0);
    const std::string a = InHome("a.avi"), title = InHome("title.png");
    // 130 frames so that the in points 3 to 123 lie inside the tape.
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=30 "
                          "-frames:v 130 -c:v mjpeg -pix_fmt yuvj422p -q:v 3 " +
                          a))
        << test::ToolLog();
    // Half-transparent yellow with an opaque red box, so blending errors at piece joins show in
    // the stored bytes.
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i "
                          "\"color=c=yellow@0.5:size=160x120,format=rgba,"
                          "drawbox=x=40:y=30:w=60:h=40:color=red@1:t=fill\" -frames:v 1 " +
                          title))
        << test::ToolLog();
    const std::string project = InHome("demo/demo.orv"), script = InHome("e.txt");
    std::ofstream(script) << "select all\ndelete\n"
                          << "insert scene " << a << " 3 123 at 0\n"
                          << "insert graphic " << title << " 120 at 0 track 1\n";
    test::ProgramResult edited = test::RunOrvik({"edit", project, script});
    ASSERT_EQ(edited.status, 0) << edited.err;
    const std::string pieces = InHome("pieces.avi"), whole = InHome("whole.avi");
    test::ProgramResult made =
        test::RunOrvik({"make-movie", "--force", "--json", "--no-audio", "--size", "160x120",
                        "--rate", "30", project, pieces});
    ASSERT_EQ(made.status, 0) << made.err;
    // The title covers every picture, so nothing can be copied.
    EXPECT_NE(made.out.find("\"copiedFrames\": 0"), std::string::npos) << made.out;
    // The report must not say one piece, since the render is expected to be split and joined.
    EXPECT_EQ(made.out.find("\"pieces\": 1,"), std::string::npos) << made.out;
    ASSERT_EQ(test::RunOrvik({"make-movie", "--force", "--no-audio", "--render-all", "--size",
                              "160x120", "--rate", "30", project, whole})
                  .status,
              0);
    const std::vector<std::string> got = test::StoredPictureSums(pieces),
                                   render = test::StoredPictureSums(whole);
    ASSERT_EQ(got.size(), 120u);
    // The joined pieces must equal the whole render picture for picture, byte for byte.
    EXPECT_EQ(got, render);
}

// Where a still scene's copied pictures end and its rendered ones begin (a
// dissolve's first picture shows the scene alone), the picture neither
// jumps in level nor in colour: the render keeps the tape's chroma.
TEST(PieceMaking, AStillSceneShowsNoJumpWhereItsRenderBegins) {
    ASSERT_EQ(test::SmallDemo(InHome("demo")).status, 0);
    const std::string still = InHome("still.avi"), b = InHome("b.avi");
    // The first testsrc2 picture repeated 60 times, so every copied picture of the scene stores as
    // tape[0].
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i "
                          "\"testsrc2=size=160x120:rate=30,trim=end_frame=1,loop=loop=59:size=1\" "
                          "-frames:v 60 -c:v mjpeg -pix_fmt yuvj422p -q:v 3 " +
                          still))
        << test::ToolLog();
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=160x120:rate=30 "
                          "-frames:v 60 -c:v mjpeg -pix_fmt yuvj422p -q:v 3 " +
                          b))
        << test::ToolLog();
    const std::string project = InHome("demo/demo.orv"), script = InHome("e.txt");
    // The still scene runs 0 to 40, and B's dissolve starts at 34. Copying should stop somewhere
    // before 34 and rendering take over.
    std::ofstream(script) << "select all\ndelete\n"
                          << "insert scene " << still << " 0 40 at 0\n"
                          << "insert scene " << b << " 0 30 at 34\n"
                          << "insert transition 1 6301 6 at 34\n";
    test::ProgramResult edited = test::RunOrvik({"edit", project, script});
    ASSERT_EQ(edited.status, 0) << edited.err;
    const std::string out = InHome("out.avi");
    test::ProgramResult made = test::RunOrvik(
        {"make-movie", "--force", "--no-audio", "--size", "160x120", "--rate", "30", project, out});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<std::string> got = test::StoredPictureSums(out),
                                   tape = test::StoredPictureSums(still);
    ASSERT_FALSE(tape.empty());
    size_t copied = 0;
    // Counts the leading run of pictures stored exactly as the tape's first, i.e. the copied ones.
    while (copied < got.size() && got[copied] == tape[0])
        ++copied;
    // The run must be substantial but end before the movie does, so that a copied/rendered
    // boundary exists.
    ASSERT_GT(copied, 20u);
    ASSERT_LT(copied, got.size());
    const std::vector<std::vector<uint8_t>> frames = Decode(out);
    ASSERT_EQ(frames.size(), got.size());
    // 40 dB between the last copied and first rendered pictures means no visible step in level or
    // colour at the boundary.
    EXPECT_GE(test::Psnr(frames[copied - 1], frames[copied]), 40.0)
        << "picture " << copied << " is the first rendered";
}

// Runs the pieced test at 25, 29.97 and 30 fps. The name lambda turns "29.97" into "29_97",
// because gtest test names may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rates, PieceMakingTest,
                         ::testing::Values(Rate{"25", "25"}, Rate{"30000/1001", "29.97"},
                                           Rate{"30", "30"}),
                         [](const ::testing::TestParamInfo<Rate>& info) {
                             std::string name = info.param.cli;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace orvik
