#include "platform/avi/MediaTestTools.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvik {
namespace {

using test::InHome;

std::string Probe(const std::string& path) {
    std::string out = InHome("probe.txt");
    test::Run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + path +
              " >" + out);
    return test::ReadFile(out);
}

class MakeMovieCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = InHome("demo");
        ASSERT_EQ(test::RunOrvik({"demo", dir_}).status, 0);
        project_ = dir_ + "/demo.orv";
    }
    std::string dir_, project_;
};

TEST_F(MakeMovieCommandTest, MakesEachKindOfFileFfmpegReadsCleanly) {
    struct Case {
        const char* file;
        const char* probe;
    } cases[] = {
        {"movie.avi", "mjpeg,320,240\npcm_s16le\n"},
        {"movie.mpg", "mpeg1video,320,240\nmp2\n"},
        {"movie.mp4", "h264,320,240\naac\n"},
        {"movie.wav", "pcm_s16le\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string out = dir_ + "/" + c.file;
        test::ProgramResult r = test::RunOrvik({"make-movie", "--json", project_, out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"path\": \"" + out + "\""), std::string::npos) << r.out;
        EXPECT_EQ(Probe(out), c.probe);
        EXPECT_TRUE(
            test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + out + " -f null - 2>&1)\""));
    }
}

TEST_F(MakeMovieCommandTest, RefusalsLeaveTheOutputAsItWas) {
    std::string out = dir_ + "/keep.avi";
    ASSERT_TRUE(test::WriteBytes(out, {'m', 'i', 'n', 'e'}));
    std::vector<uint8_t> before = test::ReadBytes(out);
    const std::vector<std::vector<std::string>> cases = {
        {"make-movie", project_, out},
        {"make-movie", "--force", "--compressor", "No Such", project_, out},
        {"make-movie", "--force", "--size", "12", project_, out},
        {"make-movie", "--force", project_, dir_ + "/tape1.avi"},
        {"make-movie", "--force", project_, project_},
        {"make-movie", project_},
    };
    for (const auto& args : cases) {
        test::ProgramResult r = test::RunOrvik(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(test::ReadBytes(out), before);
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".making-"), std::string::npos);
}

} // namespace
} // namespace orvik
