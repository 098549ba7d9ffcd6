// `insert scene FILE FIRST END` counts FIRST and END in the file's own
// frames, whatever its rate beside the movie's 30: a phone's 25 or 60 fps
// clip begins at its frame FIRST and shows its frame END - 1 last, up to the
// last frame of the file. Which frame of the source each made picture is
// comes from comparing it with every frame ffmpeg decodes of the source.

#include "platform/avi/MediaTestTools.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace orvik {
namespace {

using test::InHome;

constexpr int kWidth = 160, kHeight = 120;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;
constexpr int kSeconds = 2;

std::vector<std::vector<uint8_t>> Frames(const std::string& file) {
    return test::SplitFrames(test::FfmpegOutput(file, "-f rawvideo -pix_fmt bgr24"), kFrameBytes);
}

// The source frame `picture` is nearest to.
int Nearest(const std::vector<uint8_t>& picture, const std::vector<std::vector<uint8_t>>& source) {
    int best = -1;
    double bestPsnr = -1;
    for (size_t i = 0; i < source.size(); ++i)
        if (double p = test::Psnr(picture, source[i]); p > bestPsnr) {
            bestPsnr = p;
            best = static_cast<int>(i);
        }
    return best;
}

TEST(OwnFramesTest, FirstAndEndCountTheFilesOwnFrames) {
    // The opening clip, another picture at 30 fps.
    const std::string opening = test::Ffmpeg(
        "opening.mp4", "-f lavfi -i testsrc=size=160x120:rate=30:duration=1 -c:v libx264 "
                       "-pix_fmt yuv420p");
    ASSERT_FALSE(opening.empty()) << test::ToolLog();
    for (int rate : {25, 30, 60}) {
        SCOPED_TRACE(std::to_string(rate) + " fps");
        const int frames = rate * kSeconds;
        const std::string clip = test::Ffmpeg(
            "clip" + std::to_string(rate) + ".mp4",
            "-f lavfi -i testsrc2=size=160x120:rate=" + std::to_string(rate) +
                ":duration=" + std::to_string(kSeconds) + " -c:v libx264 -crf 12 -pix_fmt yuv420p");
        ASSERT_FALSE(clip.empty()) << test::ToolLog();
        const std::vector<std::vector<uint8_t>> source = Frames(clip);
        ASSERT_EQ(source.size(), size_t(frames));
        // A stretch inside the file and one to its last frame, each alone in
        // the movie (whose frames are then the file's) and after a second of
        // a 30 fps clip (the movie's frames are then that clip's). The first
        // frames begin on a frame of the movie.
        const std::pair<int, int> stretches[] = {{10, 40}, {frames - 10, frames}};
        for (bool after : {false, true})
            for (auto [first, end] : stretches) {
                SCOPED_TRACE(std::string(after ? "after 30 fps, " : "alone, ") + "frames " +
                             std::to_string(first) + " to " + std::to_string(end));
                const std::string project = InHome("own.orv");
                std::filesystem::remove(project);
                const int lead = after ? 30 : 0;
                const std::string script =
                    (after ? "insert scene " + opening + " 0 30 at 0\n" : std::string()) +
                    "insert scene " + clip + " " + std::to_string(first) + " " +
                    std::to_string(end) + " at " + std::to_string(lead) + "\n";
                test::ProgramResult edited = test::RunOrvik({"edit", project, "-"}, script);
                ASSERT_EQ(edited.status, 0) << edited.err;
                const std::string out = InHome("own.avi");
                test::ProgramResult made = test::RunOrvik(
                    {"make-movie", "--force", "--compressor", "Full Frames (Uncompressed)",
                     "--size", "160x120", "--rate", "30", "--no-audio", project, out});
                ASSERT_EQ(made.status, 0) << made.err;
                std::vector<std::vector<uint8_t>> movie = Frames(out);
                ASSERT_GT(movie.size(), size_t(lead));
                movie.erase(movie.begin(), movie.begin() + lead);
                // As long as the stretch, to a picture of the movie.
                const double length = double(end - first) * 30 / rate;
                EXPECT_LT(std::fabs(double(movie.size()) - length), 1.0) << movie.size();
                EXPECT_EQ(Nearest(movie.front(), source), first);
                // The last picture shows frame END - 1, or (a 60 fps file) the
                // one before, which the movie's last picture begins with.
                const int last = Nearest(movie.back(), source);
                EXPECT_LE(last, end - 1);
                EXPECT_GE(last, end - (rate + 29) / 30);
            }
        // Frame 17 of a 25 fps file begins inside a picture of the 30 fps
        // movie and is on screen at the cut: the clip's first picture, not
        // black and not frame 18. (Frame 17 of a 60 fps file ends at the
        // cut: 18 is on screen there.)
        if (rate != 30) {
            const std::string project = InHome("inside.orv");
            std::filesystem::remove(project);
            test::ProgramResult edited = test::RunOrvik(
                {"edit", project, "-"},
                "insert scene " + opening + " 0 30 at 0\ninsert scene " + clip + " 17 47 at 30\n");
            ASSERT_EQ(edited.status, 0) << edited.err;
            const std::string out = InHome("inside.avi");
            test::ProgramResult made = test::RunOrvik(
                {"make-movie", "--force", "--compressor", "Full Frames (Uncompressed)", "--size",
                 "160x120", "--rate", "30", "--no-audio", project, out});
            ASSERT_EQ(made.status, 0) << made.err;
            const std::vector<std::vector<uint8_t>> movie = Frames(out);
            ASSERT_GT(movie.size(), 31u);
            EXPECT_EQ(Nearest(movie[30], source), rate == 25 ? 17 : 18);
            EXPECT_EQ(Nearest(movie[31], source), rate == 25 ? 18 : 20);
        }
        // Past the file's end is refused, in its own frames.
        test::ProgramResult refused =
            test::RunOrvik({"edit", InHome("refused.orv"), "-"},
                           "insert scene " + clip + " 0 " + std::to_string(frames + 1) + " at 0\n");
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("has " + std::to_string(frames) + " frames"), std::string::npos)
            << refused.err;
    }
}

} // namespace
} // namespace orvik
