// `orvik play` of two motion-JPEG scenes made by ffmpeg with a one-second
// dissolve and a sound effect: one frame per movie frame, the plain frames
// equal to the own readers' decoding of the sources (`orvik probe
// --frame`), the dissolve frames equal to the transition's mix of them, and
// the sound silent until the effect starts.

#include "base/RefPtr.h"
#include "imaging/Dib.h"
#include "model/Clip.h"
#include "model/Transition.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvik {
namespace {

bool Shell(const std::string& command) {
    return std::system((command + " 2>>" + test::InHome("tools.log")).c_str()) == 0;
}

class PlayCommandTest : public testing::Test {
protected:
    void SetUp() override {
        dir = test::InHome("movie");
        ASSERT_EQ(test::SmallDemo(dir).status, 0);
        a = test::InHome("a.avi");
        b = test::InHome("b.avi");
        fx = test::InHome("fx.wav");
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x480:rate=30 "
                          "-t 3 -c:v mjpeg -q:v 3 " +
                          a));
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30 "
                          "-t 3 -c:v mjpeg -q:v 3 " +
                          b));
        ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 -b 16 " + fx + " synth 1 sine 440 vol 0.5"));
        project = dir + "/demo.orv";
        std::string script = test::InHome("script.txt");
        // Scene a 0..60, a dissolve 30..60, scene b 30..90, the effect at 40.
        std::ofstream(script) << "select all\ndelete\n"
                              << "insert scene " << a << " 0 60 at 0\n"
                              << "insert scene " << b << " 0 60 at 60\n"
                              << "insert transition 1 50500 30 at 45\n"
                              << "insert sound " << fx << " at 40 track 3\n";
        test::ProgramResult r = test::RunOrvik({"edit", project, script});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    RefPtr<Dib> Probe(const std::string& file, int frame) { return test::ProbeFrame(file, frame); }
    std::string dir, a, b, fx, project;
};

TEST_F(PlayCommandTest, FramesAreTheSourcesAndTheirMixSoundIsSilenceThenTheEffect) {
    std::string frames = test::InHome("frames"), wav = test::InHome("out.wav");
    test::ProgramResult r =
        test::RunOrvik({"play", "--fast", "--stats", "--frames", frames, "--wav", wav, project});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames rendered 90,"), std::string::npos) << r.out;
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(frames))
        count += e.path().extension() == ".bmp";
    EXPECT_EQ(count, 90u);

    auto frame = [&](int n) {
        char name[16];
        snprintf(name, sizeof name, "/%06d.bmp", n);
        return test::LoadDib(frames + name);
    };
    for (int n : {0, 17, 29, 60, 89}) {
        RefPtr<Dib> ours = frame(n);
        ASSERT_TRUE(ours) << n;
        RefPtr<Dib> source = n < 30 ? Probe(a, n) : Probe(b, n - 30);
        ASSERT_TRUE(source);
        EXPECT_TRUE(test::Rows(*ours) == test::Rows(*source)) << "frame " << n;
    }
    // Inside the dissolve: the mix of a's frame n and b's frame n - 30 at
    // the frame's progress through the transition (the preview mixes whole
    // frames).
    RefPtr<Clip> dissolve = new Clip(new Transition(1, 50500), 30, 0);
    dissolve->SetDuration(30);
    for (int n : {35, 44, 52}) {
        RefPtr<Dib> ours = frame(n), outgoing = Probe(a, n), incoming = Probe(b, n - 30);
        ASSERT_TRUE(ours && outgoing && incoming);
        // The mixer's progress: hundredths of a millisecond into the
        // transition, a quarter and three quarters through the frame.
        const int64_t start = int64_t(n) * 10000000 / 30, stop = int64_t(n + 1) * 10000000 / 30;
        const double t0 = double((start - 10000000) / 10000) / 1000.0;
        const double t1 = double((stop - 10000000) / 10000) / 1000.0;
        const double p1 = (3 * t0 + t1) / 4, p2 = (t0 + 3 * t1) / 4;
        auto* effect = static_cast<Transition*>(dissolve->GetAsset());
        // The mixer mixes into the incoming picture.
        ASSERT_NE(effect->Mix(dissolve.get(), incoming.get(), outgoing.get(), incoming.get(),
                              Transition::wholeFrames, p1, p2),
                  0);
        EXPECT_TRUE(test::Rows(*ours) == test::Rows(*incoming)) << "frame " << n;
    }

    // The effect starts at frame 40: 40 / 30 s into the 22 050 Hz sound.
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> pcm((bytes.size() - 44) / 2);
    std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);
    size_t first = 0;
    while (first < pcm.size() && pcm[first] == 0)
        ++first;
    EXPECT_NEAR(double(first / 2), 40 * 22050 / 30, 256) << "within one sample block";
    EXPECT_EQ(pcm.size() / 2, 90u * 22050 / 30);
}

TEST_F(PlayCommandTest, BadTimesAndAMissingProjectFailWithOneLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"play", "--from", "x", project},
          {"play", "--from", "80", "--to", "20", project},
          {"play", test::InHome("none.orv")},
          {"play", "--bogus", project}}) {
        test::ProgramResult r = test::RunOrvik(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// --from and --to bound what plays: exactly the frames from FROM up to TO,
// named by their places in the movie.
TEST_F(PlayCommandTest, PlaysFromToAndNoFurther) {
    for (auto [from, to] : {std::pair{0, 30}, {60, 90}, {31, 32}}) {
        const std::string frames = test::InHome("range" + std::to_string(from));
        test::ProgramResult r =
            test::RunOrvik({"play", "--fast", "--from", std::to_string(from), "--to",
                            std::to_string(to), "--frames", frames, project});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> names, wanted;
        for (const auto& entry : std::filesystem::directory_iterator(frames))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (int n = from; n < to; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "%06d.bmp", n);
            wanted.push_back(name);
        }
        EXPECT_EQ(names, wanted) << from << " to " << to;
    }
}

// A movie whose files went missing plays on, black and silent there, and
// says once on stderr which files it could not find.
TEST_F(PlayCommandTest, MissingFilesPlayAsBlackAndAreNamedOnce) {
    std::filesystem::rename(a, a + ".gone");
    const std::string frames = test::InHome("missing");
    test::ProgramResult r =
        test::RunOrvik({"play", "--fast", "--to", "40", "--frames", frames, project});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cannot find " + a), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    RefPtr<Dib> first = test::LoadDib(frames + "/000000.bmp");
    ASSERT_TRUE(first);
    std::vector<uint8_t> rows = test::Rows(*first);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::filesystem::exists(frames + "/000039.bmp"));
}

// A link planted among the frames is never written through: the file it
// points at stays as it was and the play says which frame it could not write.
TEST_F(PlayCommandTest, AFrameIsNeverWrittenThroughALink) {
    const std::string frames = test::InHome("linked"), outside = test::InHome("outside.txt");
    std::filesystem::create_directories(frames);
    std::ofstream(outside) << "keep";
    std::filesystem::create_symlink(outside, frames + "/000003.bmp");
    test::ProgramResult r =
        test::RunOrvik({"play", "--fast", "--to", "6", "--frames", frames, project});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("000003.bmp"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(outside), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(frames + "/000003.bmp"));
}

// The sound is written where --wav names it, never through a link there:
// the file a link names (the project, a source, a file outside) stays as it
// was, byte for byte, and the play says which file it could not write.
TEST_F(PlayCommandTest, TheSoundIsNeverWrittenThroughALink) {
    std::filesystem::create_directories(test::InHome("elsewhere"));
    const std::string outside = test::InHome("elsewhere/private.txt");
    std::ofstream(outside) << "not a sound\n";
    const std::vector<std::string> kept = {project, fx, outside};
    std::vector<std::string> before;
    for (const std::string& path : kept)
        before.push_back(test::Shell("sha256sum < " + path));
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string link = test::InHome("sound-" + std::to_string(i) + ".wav");
        std::filesystem::create_symlink(kept[i], link);
        test::ProgramResult r =
            test::RunOrvik({"play", "--fast", "--to", "6", "--wav", link, project});
        EXPECT_EQ(r.status, 1) << kept[i];
        EXPECT_NE(r.err.find(link), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(test::Shell("sha256sum < " + kept[i]), before[i]) << kept[i];
}

} // namespace
} // namespace orvik
