// AVI files whose pictures the own readers do not decode (MPEG-4, Xvid,
// H.264, DV), at sizes and rates other than the movie's, come in through the
// stock source, conformed to the movie's size and rate: they play with
// pictures and make into the frames ffmpeg's scaling of the same instants
// gives.

#include "platform/avi/MediaTestTools.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace orvik {
namespace {

using test::InHome;
using test::Psnr;

constexpr int kWidth = 160, kHeight = 120;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;

std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& all) {
    return test::SplitFrames(all, kFrameBytes);
}

TEST(OtherCodecsTest, PicturesOfOtherCodecsSizesAndRatesPlayAndMakeConformed) {
    struct Case {
        const char* name;
        const char* encode; // ffmpeg's options for the file
        double rate;        // its pictures per second
    } cases[] = {
        {"MPEG-4", "-vf scale=320:240,setsar=1 -r 25 -c:v mpeg4 -q:v 2", 25},
        {"Xvid", "-vf scale=320:240,setsar=1 -r 15 -c:v libxvid -q:v 2", 15},
        {"H.264", "-vf scale=352:288,setsar=1 -r 24 -c:v libx264 -crf 12 -pix_fmt yuv420p", 24},
        {"DV", "-s 720x480 -r 30000/1001 -c:v dvvideo -pix_fmt yuv411p", 30000.0 / 1001},
    };
    ASSERT_EQ(test::SmallDemo(InHome("demo")).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = InHome("source.avi"), project = InHome("p.orv");
        ASSERT_TRUE(
            test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=60 "
                      "-t 2 " +
                      std::string(c.encode) + " " + file))
            << test::ToolLog();
        std::filesystem::copy_file(InHome("demo/demo.orv"), project,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string script = InHome("p.txt");
        std::ofstream(script) << "select all\ndelete\ninsert scene " << file << " 0 20 at 0\n";
        test::ProgramResult edited = test::RunOrvik({"edit", project, script});
        ASSERT_EQ(edited.status, 0) << edited.err;

        const std::string out = InHome("out.avi");
        test::ProgramResult made = test::RunOrvik(
            {"make-movie", "--force", "--no-audio", "--compressor", "Full Frames (Uncompressed)",
             "--size", "160x120", "--rate", "30", project, out});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<std::vector<uint8_t>> got =
            Frames(test::FfmpegOutput(out, "-f rawvideo -pix_fmt bgr24"));
        // The source's own frames, as ffmpeg decodes them and fits them to
        // the movie's size: never stretched (the H.264 pictures are narrower
        // than the movie's, with black bars beside them).
        std::vector<std::vector<uint8_t>> source = Frames(test::FfmpegOutput(
            file, "-vf \"scale=iw*sar:ih,scale=160:120:force_original_aspect_ratio=decrease:"
                  "flags=area+accurate_rnd+full_chroma_int,pad=160:120:(ow-iw)/2:(oh-ih)/2\" "
                  "-f rawvideo -pix_fmt bgr24"));
        ASSERT_GE(source.size(), 20u);
        ASSERT_GE(got.size(), 10u);
        for (size_t n = 0; n < got.size(); ++n) {
            // The source frame the time resampler puts on movie frame n (as
            // ffmpeg's fps filter does): the one whose span, its ends
            // rounded to the nearest movie frame, holds n.
            size_t s = 0;
            while (std::lround(double(s + 1) / c.rate * 30) <= long(n))
                ++s;
            ASSERT_LT(s, source.size());
            EXPECT_GE(Psnr(got[n], source[s]), 30.0) << "movie frame " << n << ", source " << s;
        }

        const std::string frames = InHome("frames");
        std::filesystem::remove_all(frames);
        test::ProgramResult played =
            test::RunOrvik({"play", "--fast", "--frames", frames, project});
        ASSERT_EQ(played.status, 0) << played.err;
        RefPtr<Dib> first = test::LoadDib(frames + "/000000.bmp");
        ASSERT_TRUE(first) << "the preview showed no picture";
        std::vector<uint8_t> rows = test::Rows(*first);
        EXPECT_GT(std::count_if(rows.begin(), rows.end(), [](uint8_t v) { return v > 40; }),
                  long(rows.size() / 4))
            << "the preview's first picture is black";
    }
}

// Root mean square level in dB of 16-bit samples from `from` to `to` seconds.
double Level(const std::vector<uint8_t>& s16, int rate, int channels, double from, double to) {
    const size_t first = size_t(from * rate) * channels, last = size_t(to * rate) * channels;
    double sum = 0;
    size_t n = 0;
    for (size_t i = first; i < last && 2 * i + 1 < s16.size(); ++i, ++n) {
        const double v = int16_t(s16[2 * i] | (s16[2 * i + 1] << 8)) / 32768.0;
        sum += v * v;
    }
    return n ? 10 * std::log10(sum / double(n) + 1e-12) : -120;
}

// Sound the own readers do not cut (MP3 and AC-3 in an AVI) is heard, as
// loud as ffmpeg hears it; 24-bit sound makes into a movie's 16 bits.
TEST(OtherCodecsTest, CompressedAndDeepSoundIsHeard) {
    struct Case {
        const char* name;
        const char* make; // ffmpeg's options: a tone of 0.3 s then 1.5 s more
        const char* file;
        bool scene;
    } cases[] = {
        {"MP3 in AVI",
         "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i "
         "sine=frequency=440:sample_rate=44100 "
         "-t 2 -c:v mjpeg -c:a libmp3lame -b:a 128k",
         "mp3.avi", true},
        {"AC-3 in AVI",
         "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i "
         "sine=frequency=440:sample_rate=48000 "
         "-t 2 -c:v mjpeg -c:a ac3",
         "ac3.avi", true},
        {"24-bit WAV", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:a pcm_s24le",
         "deep.wav", false},
    };
    ASSERT_EQ(test::SmallDemo(InHome("demo")).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = InHome(c.file), project = InHome("s.orv");
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y " + std::string(c.make) + " " + file))
            << test::ToolLog();
        std::filesystem::copy_file(InHome("demo/demo.orv"), project,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string script = InHome("s.txt");
        const std::string quiet = InHome("quiet.avi"); // pictures without sound
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i "
                              "testsrc2=size=160x120:rate=25 -t 2 -c:v mjpeg " +
                              quiet));
        std::ofstream(script) << "select all\ndelete\n"
                              << (c.scene ? "insert scene " + file + " 0 40 at 0\n"
                                          : "insert scene " + quiet + " 0 40 at 0\ninsert sound " +
                                                file + " at 0 track 3\n");
        test::ProgramResult edited = test::RunOrvik({"edit", project, script});
        ASSERT_EQ(edited.status, 0) << edited.err;
        const std::string out = InHome("s.avi");
        test::ProgramResult made =
            test::RunOrvik({"make-movie", "--force", "--audio", "44100:16:2", project, out});
        ASSERT_EQ(made.status, 0) << made.err;
        std::vector<uint8_t> got = test::FfmpegOutput(out, "-map 0:a -f s16le -ac 2 -ar 44100");
        // The tone is one channel: each of the movie's two carries it whole.
        std::vector<uint8_t> want = test::FfmpegOutput(file, "-map 0:a -f s16le -ar 44100");
        const double heard = Level(got, 44100, 2, 0.3, 1.2);
        const double source = Level(want, 44100, 1, 0.3, 1.2);
        EXPECT_GT(source, -30.0);
        EXPECT_NEAR(heard, source, 1.0);
    }
}

} // namespace
} // namespace orvik
