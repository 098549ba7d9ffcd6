// A person's own footage and music, as phones, cameras and players write
// them (made here with ffmpeg): each kind is probed, inserted, played and
// made into AVI and MP4, and what comes out is checked against ffmpeg's own
// decoding — the pictures at chosen instants, a white flash and a 1 kHz beep
// at each whole second arriving together, and the length.

#include "platform/avi/MediaTestTools.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orvik {
namespace {

using test::InHome;
using test::Psnr;

// The movies made here: 320 x 240 at 30 frames a second.
constexpr int kWidth = 320, kHeight = 240;
constexpr double kMovieRate = 30;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;

// The pictures ffmpeg gives for `file` at `rate`, fitted whole into
// `width` x `height` with black bars.
std::vector<std::vector<uint8_t>> Expected(const std::string& file, int width, int height,
                                           const std::string& rate = "30") {
    // The board's 720-pixel frames are shown 4:3: fitted into 640 x 480, then
    // widened to the frame.
    const std::string w = std::to_string(width == 720 ? 640 : width), h = std::to_string(height);
    const std::string fit = "fps=" + rate + ",scale=iw*sar:ih,scale=" + w + ":" + h +
                            ":force_original_aspect_ratio=decrease"
                            ":flags=area+accurate_rnd+full_chroma_int,pad=" +
                            w + ":" + h + ":(ow-iw)/2:(oh-ih)/2" +
                            (width == 720 ? ",scale=720:" + h : std::string());
    return test::SplitFrames(
        test::FfmpegOutput(file, "-vf \"" + fit + "\" -f rawvideo -pix_fmt bgr24"),
        size_t(width) * height * 3);
}

// The means of each 2 x 2 block of a picture of `width` 24-bit pixels a row:
// how a picture compares when the two sides may site their colour samples
// half a pixel apart (the converters do), while a wrong or shifted frame
// still shows.
std::vector<uint8_t> Blocks(const std::vector<uint8_t>& rows, int width) {
    const size_t line = size_t(width) * 3;
    std::vector<uint8_t> out;
    for (size_t y = 0; y + 1 < rows.size() / line; y += 2)
        for (size_t x = 0; x + 1 < size_t(width); x += 2)
            for (size_t c = 0; c < 3; ++c) {
                const size_t at = y * line + x * 3 + c;
                out.push_back(uint8_t(
                    (rows[at] + rows[at + 3] + rows[at + line] + rows[at + line + 3] + 2) / 4));
            }
    return out;
}
double BlockPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    return Psnr(Blocks(a, width), Blocks(b, width));
}

// ffmpeg's inputs for three seconds of material: moving pictures with a
// white frame at each whole second, and a 1 kHz beep of 0.1 s at each.
std::string Pictures(const std::string& size, const std::string& rate) {
    return "-f lavfi -i \"testsrc2=size=" + size + ":rate=" + rate +
           ",drawbox=c=white:t=fill:enable='lt(mod(t\\,1)\\,1/(" + rate + "))'\" ";
}
std::string Beeps(int sampleRate) {
    return "-f lavfi -i \"aevalsrc='if(lt(mod(t\\,1)\\,0.1)\\,0.5*sin(2*PI*1000*t)\\,0)':s=" +
           std::to_string(sampleRate) + "\" ";
}

// Seconds at which each white flash of `frames` (`rate` a second) begins.
std::vector<double> Flashes(const std::vector<std::vector<uint8_t>>& frames,
                            double rate = kMovieRate) {
    std::vector<double> at;
    bool before = false;
    for (size_t n = 0; n < frames.size(); ++n) {
        double sum = 0;
        for (uint8_t v : frames[n])
            sum += v;
        const bool white = sum / double(frames[n].size()) > 200;
        if (white && !before)
            at.push_back(double(n) / rate);
        before = white;
    }
    return at;
}

// Seconds at which each beep of 16-bit interleaved `sound` begins (after at
// least 0.3 s of quiet).
std::vector<double> Beeps(const std::vector<uint8_t>& sound, int rate, int channels) {
    std::vector<double> at;
    size_t quiet = size_t(rate); // the start counts as after quiet
    for (size_t i = 0; 2 * (i * channels) + 1 < sound.size(); ++i) {
        const size_t b = 2 * i * channels;
        const int v = std::abs(int(int16_t(sound[b] | (sound[b + 1] << 8))));
        if (v > 3000) {
            if (quiet > size_t(rate) * 3 / 10)
                at.push_back(double(i) / rate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return at;
}

double Duration(const std::string& file) {
    return std::atof(
        test::Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + file).c_str());
}

class OwnFootage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(test::RunOrvik({"demo", "--small", InHome("demo")}).status, 0);
    }
    // A project of the demo's settings holding only what `script` inserts.
    std::string Project(const std::string& script) {
        const std::string project = InHome("own.orv"), file = InHome("own.txt");
        std::filesystem::copy_file(InHome("demo/demo.orv"), project,
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(file) << "select all\ndelete\n" << script;
        test::ProgramResult edited = test::RunOrvik({"edit", project, file});
        EXPECT_EQ(edited.status, 0) << edited.err;
        return edited.status == 0 ? project : std::string();
    }
};

// One kind of video a person brings: ffmpeg's options after its inputs, its
// size and rate.
struct VideoKind {
    const char* id;
    const char* name;
    const char* file;
    const char* make;
    const char* size;
    const char* rate;
};

const VideoKind kVideoKinds[] = {
    {"PhoneMp4", "phone MP4 (H.264, AAC)", "phone.mp4",
     "-c:v libx264 -crf 18 -pix_fmt yuv420p -c:a aac", "320x240", "30"},
    {"MovHevc", "MOV (HEVC)", "camera.mov",
     "-c:v libx265 -crf 20 -tag:v hvc1 -c:a aac -x265-params log-level=none", "320x240", "30"},
    {"Mts", "MTS (H.264, AC-3)", "camera.mts",
     "-c:v libx264 -crf 18 -pix_fmt yuv420p -c:a ac3 -f mpegts", "320x240", "25"},
    {"Mpg", "MPG (MPEG-2, MP2)", "dvd.mpg", "-c:v mpeg2video -q:v 2 -c:a mp2", "320x240", "25"},
    {"MkvVp9", "MKV (VP9, Opus)", "clip.mkv", "-c:v libvpx-vp9 -crf 20 -b:v 0 -c:a libopus",
     "320x240", "24"},
    {"WebmVp8", "WebM (VP8, Vorbis)", "clip.webm", "-c:v libvpx -crf 8 -b:v 2M -c:a libvorbis",
     "320x240", "30"},
    {"Dv", "DV", "camera.dv", "-c:v dvvideo -pix_fmt yuv411p -ar 48000 -ac 2 -f dv", "720x480",
     "30000/1001"},
    {"MjpegMov", "motion-JPEG MOV", "photo-camera.mov", "-c:v mjpeg -q:v 2 -c:a pcm_s16le",
     "320x240", "30"},
    {"Mp4At60", "60 fps MP4", "fast.mp4", "-c:v libx264 -crf 18 -pix_fmt yuv420p -c:a aac",
     "320x240", "60"},
};

// The brightness of 24-bit pictures (blue, green, red), as a made movie's
// compressor keeps it at full resolution while it halves the colour.
std::vector<uint8_t> Luma(const std::vector<uint8_t>& bgr) {
    std::vector<uint8_t> y;
    for (size_t i = 0; i + 2 < bgr.size(); i += 3)
        y.push_back(uint8_t((29 * bgr[i] + 150 * bgr[i + 1] + 77 * bgr[i + 2] + 128) >> 8));
    return y;
}

class OwnFootageVideo : public OwnFootage, public ::testing::WithParamInterface<VideoKind> {};

TEST_P(OwnFootageVideo, ProbesInsertsPlaysAndMakes) {
    const VideoKind& c = GetParam();
    const std::string file =
        test::Ffmpeg(c.file, Pictures(c.size, c.rate) + Beeps(48000) + "-t 3 " + c.make);
    ASSERT_FALSE(file.empty()) << test::ToolLog();

    test::ProgramResult probed = test::RunOrvik({"probe", "--json", file});
    ASSERT_EQ(probed.status, 0) << probed.err;
    EXPECT_NE(probed.out.find("\"video\""), std::string::npos) << probed.out;
    EXPECT_NE(probed.out.find("\"sound\""), std::string::npos) << probed.out;

    // The movie is its first 60 frames (at its own rate, as the preview plays).
    const std::string project = Project("insert scene " + file + " 0 60 at 0\n");
    ASSERT_FALSE(project.empty());

    const std::vector<std::vector<uint8_t>> expected = Expected(file, kWidth, kHeight);
    ASSERT_GE(expected.size(), 60u);

    const std::string frames = InHome("frames"), wav = InHome("played.wav");
    std::filesystem::remove_all(frames);
    test::ProgramResult played =
        test::RunOrvik({"play", "--fast", "--frames", frames, "--wav", wav, project});
    ASSERT_EQ(played.status, 0) << played.err;
    // A sound of its own rate, read in pieces at the clip's ends, is not
    // taken for a damaged file.
    EXPECT_EQ(played.err.find("warning"), std::string::npos) << played.err;
    // The preview plays the movie's 60 frames at its first clip's rate
    // (so a 60 fps clip shows its first second), in the settings' size.
    std::vector<std::vector<uint8_t>> shown;
    for (int n = 0;; ++n) {
        char name[32];
        snprintf(name, sizeof name, "/%06d.bmp", n);
        RefPtr<Dib> d = test::LoadDib(frames + name);
        if (!d)
            break;
        shown.push_back(test::Rows(*d));
    }
    const double rate = std::atof(c.rate) / (std::strchr(c.rate, '/') ? 1001 : 1);
    ASSERT_EQ(shown.size(), 60u);
    const double seconds = 60 / rate;
    RefPtr<Dib> first = test::LoadDib(frames + "/000000.bmp");
    const std::vector<std::vector<uint8_t>> previewed =
        Expected(file, first->Width(), first->AbsHeight(), c.rate);
    ASSERT_GE(previewed.size(), shown.size() - 1);
    for (double t : {0.5, seconds - 0.03}) {
        const size_t n = size_t(t * rate);
        EXPECT_GE(BlockPsnr(shown[n], previewed[n], first->Width()), 30.0) << "preview frame " << n;
    }
    const std::vector<uint8_t> sound = test::FfmpegOutput(wav, "-f s16le -ac 1 -ar 48000");
    const std::vector<double> flashes = Flashes(shown, rate), beeps = Beeps(sound, 48000, 1);
    // A flash and a beep at each whole second shown (the beep of the
    // next second may just begin as the movie ends).
    // (second k flashes on the first frame at or after it)
    size_t whole = 0;
    while (std::ceil(double(whole) * rate - 1e-6) < 60)
        ++whole;
    ASSERT_EQ(flashes.size(), whole);
    ASSERT_GE(beeps.size(), whole);
    for (size_t i = 0; i < whole; ++i)
        EXPECT_NEAR(flashes[i], beeps[i], 0.5 / rate + 0.002) << "flash " << i;

    for (const char* out : {"own.avi", "own.mp4"}) {
        SCOPED_TRACE(out);
        const std::string movie = InHome(out);
        test::ProgramResult made =
            test::RunOrvik({"make-movie", "--force", "--size", "320x240", "--rate", "30",
                            "--quality", "100", project, movie});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err.find("warning"), std::string::npos) << made.err;
        // The movie's 60 frames last as long as in the preview.
        EXPECT_NEAR(Duration(movie), seconds, 1.0 / kMovieRate);
        const std::vector<std::vector<uint8_t>> got =
            test::SplitFrames(test::FfmpegOutput(movie, "-f rawvideo -pix_fmt bgr24"), kFrameBytes);
        ASSERT_NEAR(double(got.size()), seconds * kMovieRate, 1.0);
        const size_t late = size_t((seconds - 0.1) * kMovieRate);
        EXPECT_GE(Psnr(Luma(got[late]), Luma(expected[late])), 30.0);
        const std::vector<double> flashed = Flashes(got);
        ASSERT_EQ(flashed.size(), whole);
        for (size_t i = 0; i < whole; ++i)
            EXPECT_NEAR(flashed[i], double(i), 0.5 / kMovieRate) << "flash " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnFootageVideo, ::testing::ValuesIn(kVideoKinds),
                         [](const ::testing::TestParamInfo<VideoKind>& info) {
                             return std::string(info.param.id);
                         });

TEST_F(OwnFootage, EveryKindOfMusicIsHeardOnTime) {
    struct Case {
        const char* name;
        const char* file;
        const char* make;
    } cases[] = {
        {"MP3", "song.mp3", "-c:a libmp3lame -b:a 192k"},
        {"AAC in M4A", "song.m4a", "-c:a aac"},
        {"FLAC", "song.flac", "-c:a flac"},
        {"Ogg Vorbis", "song.ogg", "-c:a libvorbis"},
        {"Opus", "song.opus", "-c:a libopus"},
        {"24-bit WAV at 96 kHz", "song.wav", "-c:a pcm_s24le -ar 96000"},
    };
    // Pictures without sound of their own, under the music.
    const std::string tape =
        test::Ffmpeg("quiet.mp4", Pictures("320x240", "30") + "-t 2 -c:v libx264 -pix_fmt yuv420p");
    ASSERT_FALSE(tape.empty()) << test::ToolLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = test::Ffmpeg(c.file, Beeps(48000) + "-t 3 " + c.make);
        ASSERT_FALSE(file.empty()) << test::ToolLog();
        test::ProgramResult probed = test::RunOrvik({"probe", "--json", file});
        ASSERT_EQ(probed.status, 0) << probed.err;
        EXPECT_NE(probed.out.find("\"sound\""), std::string::npos) << probed.out;

        const std::string project =
            Project("insert scene " + tape + " 0 60 at 0\ninsert sound " + file + " at 0\n");
        ASSERT_FALSE(project.empty());
        test::ProgramResult dumped = test::RunOrvik({"dump", project});
        // Three seconds: 90 frames, give or take one.
        EXPECT_TRUE(dumped.out.find(" 90 ") != std::string::npos ||
                    dumped.out.find(" 91 ") != std::string::npos ||
                    dumped.out.find(" 89 ") != std::string::npos)
            << dumped.out;

        const std::string wav = InHome("made.wav");
        test::ProgramResult made = test::RunOrvik({"make-movie", "--force", project, wav});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err.find("warning"), std::string::npos) << made.err;
        const std::vector<double> beeps =
            Beeps(test::FfmpegOutput(wav, "-f s16le -ac 1 -ar 48000"), 48000, 1);
        // Two seconds of pictures, three of music: the beeps at 0, 1 (and 2) s.
        ASSERT_GE(beeps.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(beeps[i], double(i), 0.5 / kMovieRate) << "beep " << i;
    }
}

} // namespace
} // namespace orvik
