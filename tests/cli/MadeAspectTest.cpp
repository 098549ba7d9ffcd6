// The shape a made movie is shown in, as ffprobe reads it from the file: the
// board's 720 x 480 frames 4:3 (their pixels 8:9), other sizes as they are,
// in each kind of file `orvik make-movie` writes.

#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace orvik {
namespace {

using test::InHome;

// "4:3" as a number; -1 when `text` is no ratio.
double RatioOf(const std::string& text) {
    int num = 0, den = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &num, &den) != 2 || den == 0)
        return -1;
    return double(num) / den;
}

struct Shape {
    const char* file;
    const char* size;
    const char* sar; // ffprobe's sample aspect ratio; empty: not checked
    double shown;    // the display aspect ratio,
    double within;   // within this fraction of it
};

// MPEG-1 says a pixel's shape with one of fourteen codes: the board's sizes
// take CCIR 601's 525- and 625-line ones, whose 704 active pixels are 4:3
// (the 720 a little more); the other kinds of file say 8:9 and 16:15 exactly.
constexpr double k43 = 4.0 / 3.0, k169 = 16.0 / 9.0, kMpeg1Code = 0.03, kExact = 1e-6;
const Shape kShapes[] = {
    {"board.avi", "720x480", "8:9", k43, kExact},
    {"board.mpg", "720x480", "200:219", k43, kMpeg1Code},
    {"board.mp4", "720x480", "8:9", k43, kExact},
    {"pal.avi", "720x576", "16:15", k43, kExact},
    {"pal.mpg", "720x576", "", k43, kMpeg1Code},
    {"pal.mp4", "720x576", "16:15", k43, kExact},
    {"vga.avi", "640x480", "1:1", k43, kExact},
    {"vga.mpg", "640x480", "1:1", k43, kExact},
    {"vga.mp4", "640x480", "1:1", k43, kExact},
    {"hd.avi", "1280x720", "1:1", k169, kExact},
    {"hd.mpg", "1280x720", "1:1", k169, kExact},
    {"hd.mp4", "1280x720", "1:1", k169, kExact},
};

TEST(MadeAspectTest, EachKindOfFileSaysTheShapeItIsShownIn) {
    const std::string dir = InHome("demo");
    ASSERT_EQ(test::RunOrvik({"demo", "--small", dir}).status, 0);
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(std::string(s.file) + " " + s.size);
        const std::string out = dir + "/" + s.file;
        test::ProgramResult made =
            test::RunOrvik({"make-movie", "--size", s.size, "--to", "10", dir + "/demo.orv", out});
        ASSERT_EQ(made.status, 0) << made.err;
        std::string probe = test::Shell(
            "ffprobe -v error -select_streams v:0 -show_entries "
            "stream=width,height,sample_aspect_ratio,display_aspect_ratio -of csv=p=0 " +
            out);
        char w[16] = {}, h[16] = {}, sar[32] = {}, dar[32] = {};
        ASSERT_EQ(std::sscanf(probe.c_str(), "%15[^,],%15[^,],%31[^,],%31[^,\n]", w, h, sar, dar),
                  4)
            << probe;
        EXPECT_EQ(std::string(w) + "x" + h, s.size);
        if (*s.sar) {
            EXPECT_EQ(std::string(sar), s.sar);
        }
        EXPECT_NEAR(RatioOf(dar) / s.shown, 1.0, s.within) << dar;
    }
}

} // namespace
} // namespace orvik
