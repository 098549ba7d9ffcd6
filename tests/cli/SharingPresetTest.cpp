// `orvik make-movie --preset` with each preset for sharing in high
// definition: a second of the movie, read back by ffprobe as H.264 at the
// preset's size and rate with AAC sound at 48 kHz.

#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using test::InHome;

std::string Probe(const std::string& path, const std::string& stream, const std::string& entries) {
    return test::Shell("ffprobe -v error -select_streams " + stream +
                       " -show_entries stream=" + entries + " -of csv=p=0 " + path);
}

TEST(SharingPresetTest, EachPresetMakesAnMp4FileOfItsSizeRateAndSound) {
    const std::string dir = InHome("demo");
    ASSERT_EQ(test::RunOrvik({"demo", "--small", dir}).status, 0);
    struct Case {
        const char* preset;
        const char* video; // codec, width, height, rate, pictures in one second
    } cases[] = {
        {"720p25", "h264,1280,720,25/1,25\n"},   {"720p30", "h264,1280,720,30/1,30\n"},
        {"720p50", "h264,1280,720,50/1,50\n"},   {"720p60", "h264,1280,720,60/1,60\n"},
        {"1080p25", "h264,1920,1080,25/1,25\n"}, {"1080p30", "h264,1920,1080,30/1,30\n"},
        {"1080p50", "h264,1920,1080,50/1,50\n"}, {"1080p60", "h264,1920,1080,60/1,60\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::string out = dir + "/" + c.preset + ".mp4";
        // One second of the movie (30 frames of its time).
        test::ProgramResult made = test::RunOrvik(
            {"make-movie", "--preset", c.preset, "--to", "30", dir + "/demo.orv", out});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(Probe(out, "v:0", "codec_name,width,height,r_frame_rate,nb_frames"), c.video);
        EXPECT_EQ(Probe(out, "a:0", "codec_name,sample_rate,channels"), "aac,48000,2\n");
    }
    test::ProgramResult refused =
        test::RunOrvik({"make-movie", "--preset", "4k", dir + "/demo.orv", dir + "/4k.mp4"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--preset takes 0, 1, 2 or 3, or one for sharing: 720p25"),
              std::string::npos)
        << refused.err;
}

} // namespace
} // namespace orvik
