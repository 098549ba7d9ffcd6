// A project is a folder that can be moved: the demo made in a folder named
// relative to the working folder (as `make demo` names build/demo), copied
// elsewhere and played from yet another working folder, plays the same
// pictures it played in place; a tape renamed inside it is named.

#include "base/RefPtr.h"
#include "imaging/Dib.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Runs orvik with `folder` as its working folder.
test::ProgramResult RunIn(const std::string& folder, const std::vector<std::string>& args) {
    const fs::path before = fs::current_path();
    fs::create_directories(folder);
    fs::current_path(folder);
    test::ProgramResult r = test::RunOrvik(args);
    fs::current_path(before);
    return r;
}

// The frames `orvik play` wrote into `folder`, in order.
std::vector<std::string> Frames(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

class ProjectFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // Made as `make demo` makes its folder: named relative to the
        // working folder.
        test::ProgramResult made = RunIn(test::Home(), {"demo", "--small", "work/demo"});
        ASSERT_EQ(made.status, 0) << made.err;
        original = test::InHome("work/demo");
        inPlace = test::InHome("in-place");
        test::ProgramResult r =
            RunIn(original, {"play", "--fast", "--to", "30", "--frames", inPlace, "demo.orv"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.err.find("cannot find"), std::string::npos) << r.err;
        // The copy is all there is of the demo now.
        copy = test::InHome("elsewhere/my demo");
        fs::create_directories(test::InHome("elsewhere"));
        fs::copy(original, copy, fs::copy_options::recursive);
        fs::rename(original, test::InHome("work/gone"));
    }
    std::string original, inPlace, copy;
};

TEST_F(ProjectFolderTest, ACopiedProjectFolderPlaysFromAnotherWorkingFolder) {
    const std::string frames = test::InHome("from-copy");
    test::ProgramResult r =
        RunIn(test::InHome("another"),
              {"play", "--fast", "--to", "30", "--frames", frames, copy + "/demo.orv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("cannot find"), std::string::npos) << r.err;
    const std::vector<std::string> played = Frames(frames), expected = Frames(inPlace);
    ASSERT_EQ(played.size(), 30u);
    ASSERT_EQ(played.size(), expected.size());
    for (size_t n = 0; n < played.size(); n += 7) {
        RefPtr<Dib> got = test::LoadDib(played[n]);
        RefPtr<Dib> want = test::LoadDib(expected[n]);
        ASSERT_TRUE(got && want) << played[n];
        std::vector<uint8_t> rows = test::Rows(*got);
        const size_t dark =
            std::count_if(rows.begin(), rows.end(), [](uint8_t v) { return v < 16; });
        EXPECT_LT(dark * 2, rows.size()) << played[n] << " is black";
        EXPECT_EQ(rows, test::Rows(*want))
            << played[n] << " differs from the frame played in place";
    }
}

TEST_F(ProjectFolderTest, ATapeRenamedInTheFolderIsNamedWhereTheProjectExpectsIt) {
    fs::rename(copy + "/tape1.avi", copy + "/tape1 renamed.avi");
    const std::string frames = test::InHome("renamed");
    test::ProgramResult r =
        RunIn(test::InHome("another"),
              {"play", "--fast", "--to", "5", "--frames", frames, copy + "/demo.orv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cannot find " + copy + "/tape1.avi"), std::string::npos) << r.err;
    // Making a file of it stops there and says why.
    test::ProgramResult made =
        RunIn(test::InHome("another"), {"make-movie", copy + "/demo.orv", test::InHome("out.avi")});
    EXPECT_NE(made.status, 0);
    EXPECT_NE(made.err.find("cannot find " + copy + "/tape1.avi"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(test::InHome("out.avi")));
}

} // namespace
} // namespace orvik
