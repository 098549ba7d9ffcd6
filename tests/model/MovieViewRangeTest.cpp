// The timeline's range that the project keeps: never a span the timeline
// would divide by badly, whether set or read from a file.
#include "model/Movie.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace orvik {

namespace {

// One set of inputs and the start and span expected to be read back.
struct RangeCase {
    double start, span;
    double wantStart, wantSpan;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each RangeCase runs as its own instance of IsMendedWhenSet.
class ViewRange : public testing::TestWithParam<RangeCase> {};

TEST_P(ViewRange, IsMendedWhenSet) {
    const RangeCase& c = GetParam();
    RefPtr<Movie> movie = new Movie;
    movie->SetViewRange(c.start, c.span);
    EXPECT_EQ(movie->GetViewStart(), c.wantStart);
    EXPECT_EQ(movie->GetViewSpan(), c.wantSpan);
}

// Spans below 16, including 0 and negatives, become 16. A NaN or infinite span becomes the default
// 3600. A negative or NaN start becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, ViewRange,
                         testing::Values(RangeCase{12.5, 600, 12.5, 600}, // kept
                                         RangeCase{0, 16, 0, 16},         // the smallest
                                         RangeCase{0, 15.9, 0, 16}, RangeCase{0, 0, 0, 16},
                                         RangeCase{0, -40, 0, 16}, RangeCase{0, kNaN, 0, 3600},
                                         RangeCase{0, kInf, 0, 3600}, RangeCase{0, -kInf, 0, 3600},
                                         RangeCase{-5, 100, 0, 100}, RangeCase{kNaN, 100, 0, 100}));

TEST(ViewRangeTest, ANewMovieShowsTwoMinutesAtThirtyFramesASecond) {
    RefPtr<Movie> movie = new Movie;
    EXPECT_EQ(movie->GetViewStart(), 0);
    EXPECT_EQ(movie->GetViewSpan(), 3600);
}

// A project whose span bytes were damaged (0, negative, NaN) opens with a
// usable span.
TEST(ViewRangeTest, IsValidatedWhenAProjectIsOpened) {
    // 1234.5 is a span whose 8 bytes are easy to find in the saved file, so the test can overwrite
    // the stored span in place.
    const double marker = 1234.5;
    // 3.0 is finite but below the smallest span, so it is mended like 0 and -7.
    for (double injected : {0.0, -7.0, kNaN, 3.0}) {
        RefPtr<Movie> movie = new Movie;
        movie->SetViewRange(10, marker);
        std::string path = test::InHome("range.orv");
        ASSERT_TRUE(movie->SaveToFile(path)) << movie->LastError();
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        char pattern[sizeof(double)];
        std::memcpy(pattern, &marker, sizeof pattern);
        auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + sizeof pattern);
        ASSERT_NE(at, bytes.end());
        // Writes the injected value over the found span bytes, then saves the damaged file back
        // under the same path.
        std::memcpy(&*at, &injected, sizeof injected);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        RefPtr<Movie> opened = new Movie;
        ASSERT_TRUE(opened->OpenFromFile(path)) << opened->LastError();
        EXPECT_EQ(opened->GetViewStart(), 10);
        EXPECT_TRUE(std::isfinite(opened->GetViewSpan()));
        // The NaN span gets the default 3600; 0, -7 and 3 get the smallest span, 16.
        EXPECT_EQ(opened->GetViewSpan(), std::isnan(injected) ? 3600 : 16) << injected;
    }
}

} // namespace

} // namespace orvik
