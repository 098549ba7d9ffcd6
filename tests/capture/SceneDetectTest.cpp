// Scene detection: the decision rules on frames of known levels, and whole
// files made by ffmpeg, through the detector and through `orvik
// detect-scenes`.
#include "capture/AviSceneDetect.h"

#include "imaging/Dib.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"

#include "platform/avi/MediaTestTools.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvik {

namespace {

// Feeds frames of one even level each; returns the cuts.
std::vector<int32_t> Cuts(const std::vector<int>& levels) {
    SceneDetect detect;
    std::vector<int32_t> cuts;
    for (int level : levels) {
        int32_t cut = detect.Process([&](uint8_t* signature) {
            std::memset(signature, level, static_cast<size_t>(detect.GetSignatureSize()));
        });
        if (cut >= 0)
            cuts.push_back(cut);
    }
    return cuts;
}

// Steady footage: a level that wobbles by one.
void Steady(std::vector<int>& levels, int level, int frames) {
    for (int i = 0; i < frames; ++i)
        levels.push_back(level + (i & 1));
}

// A smooth change from the last level to `to` over `frames` frames.
void Ramp(std::vector<int>& levels, int to, int frames) {
    int from = levels.back();
    for (int i = 1; i <= frames; ++i)
        levels.push_back(from + (to - from) * i / frames);
}

} // namespace

TEST(SceneDetect, AHardCutIsReportedOnceAtItsFirstFrame) {
    std::vector<int> levels;
    Steady(levels, 100, 100);
    Steady(levels, 180, 100);
    EXPECT_EQ(Cuts(levels), std::vector<int32_t>({0, 100}));
}

TEST(SceneDetect, AFadeThroughBlackIsOneCutAtTheDarkestFrame) {
    std::vector<int> levels;
    Steady(levels, 150, 50);
    Ramp(levels, 0, 20);   // frames 50..69, black from frame 69
    Steady(levels, 0, 6);  // black to frame 75 (the wobble stays dark)
    Ramp(levels, 30, 10);  // not bright enough to count as a new picture
    Ramp(levels, 0, 10);   // so this second dip is no new cut
    Ramp(levels, 150, 20); // bright again
    Steady(levels, 150, 20);
    Ramp(levels, 0, 20); // a dip after the picture came back: a cut
    Steady(levels, 0, 10);
    std::vector<int32_t> cuts = Cuts(levels);
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_EQ(cuts[0], 0);
    EXPECT_EQ(levels[static_cast<size_t>(cuts[1])], 0);
    EXPECT_EQ(cuts[1], 69);
    EXPECT_EQ(levels[static_cast<size_t>(cuts[2])], 0);
    EXPECT_GT(cuts[2], 150);
}

TEST(SceneDetect, TwoJumpsInARowReportOnlyTheFirst) {
    std::vector<int> levels;
    Steady(levels, 100, 100);
    levels.push_back(200);  // frame 100
    Steady(levels, 60, 50); // frame 101 on
    EXPECT_EQ(Cuts(levels), std::vector<int32_t>({0, 100}));
}

TEST(SceneDetect, ARepeatedFrameDuringAPanIsNoCut) {
    // A pan changes every frame by about 12; one frame is captured twice
    // (no change) and the next catches up with 27, followed by 20. Counted
    // against the repeated frame's zero that catch-up would be a third
    // jump; the repeated frame takes the mean of its neighbours instead.
    std::vector<int> diffs = {12, 12, 12, 12, 12, 12, 12, 12, 0, 27, 12, 20, 12, 12, 12, 12, 12};
    std::vector<int> levels = {100};
    int sign = 1;
    for (int d : diffs) {
        levels.push_back(levels.back() + sign * d);
        sign = -sign;
    }
    Steady(levels, levels.back(), 10);
    EXPECT_EQ(Cuts(levels), std::vector<int32_t>({0}));
}

TEST(SceneDetect, SignaturesAreBlockMeansOfEveryDepth) {
    SceneDetect detect;
    detect.SetGrid(2, 1);
    uint8_t signature[2] = {7, 7};

    RefPtr<Dib> rgb = new Dib;
    ASSERT_TRUE(rgb->Create(16, 8, 24));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = rgb->PixelAddress(x, y);
            p[0] = x < 8 ? 30 : 200; // blue
            p[1] = x < 8 ? 60 : 100; // green
            p[2] = x < 8 ? 90 : 0;   // red
        }
    detect.SignatureOf(*rgb, signature);
    EXPECT_EQ(signature[0], (30 + 60 + 90) * 64 / 192);
    EXPECT_EQ(signature[1], (200 + 100) * 64 / 192);

    // 5-6-5: full green alone is 63 × 4.
    RefPtr<Dib> wide = new Dib;
    ASSERT_TRUE(wide->CreateBitFields(16, 8, 16, 0xF800, 0x07E0, 0x001F));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = wide->PixelAddress(x, y);
            p[0] = 0xE0;
            p[1] = 0x07;
        }
    detect.SignatureOf(*wide, signature);
    EXPECT_EQ(signature[0], 63 * 4 * 64 / 192);

    // A picture smaller than the grid reads no further than itself.
    RefPtr<Dib> small = new Dib;
    ASSERT_TRUE(small->Create(8, 8, 24));
    std::memset(small->Bits(), 255, small->ImageSize());
    detect.SignatureOf(*small, signature);
    EXPECT_EQ(signature[0], 255);
    EXPECT_EQ(signature[1], 0);
}

namespace {

// Three scenes of 30 frames at 15 frames a second, motion-JPEG, at 160 x 120
// or at a capture size (4:2:2, as capture cards write it).
std::string ThreeScenes(const std::string& size = "160x120") {
    std::string path = test::InHome("scenes" + size + ".avi");
    std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=15:duration=2 " +
        "-f lavfi -i smptebars=size=" + size + ":rate=15:duration=2 " +
        "-f lavfi -i mandelbrot=size=" + size + ":rate=15 " +
        "-filter_complex '[2]trim=end_frame=30,setpts=PTS-STARTPTS[m];[0][1][m]concat=n=3' "
        "-c:v mjpeg -q:v 3 " +
        (size == "160x120" ? "" : "-pix_fmt yuvj422p ") + path;
    return test::Run(cmd) ? path : std::string();
}

struct NoProgress : Progress {
    void SetRange(int64_t, int64_t) override {}
    void SetPosition(int64_t) override {}
};

} // namespace

TEST(AviSceneDetect, FindsTheScenesOfAFile) {
    std::string path = ThreeScenes();
    ASSERT_FALSE(path.empty());
    AviSceneDetect detect(path);
    ASSERT_TRUE(detect.IsOpen());
    EXPECT_EQ(detect.GetFrameCount(), 90);
    EXPECT_EQ(detect.framesPerSecond, 15);
    EXPECT_EQ(detect.GetColumns(), 20);
    EXPECT_EQ(detect.GetRows(), 15);

    struct Recorder : Progress {
        void SetRange(int64_t l, int64_t h) override { low = l, high = h; }
        void SetPosition(int64_t p) override { last = p; }
        void Finished() override { finished = true; }
        int64_t low = -1, high = -1, last = -1;
        bool finished = false;
    } progress;
    detect.Run(progress);
    EXPECT_EQ(detect.GetCuts(), std::vector<int32_t>({0, 30, 60}));
    EXPECT_EQ(progress.low, 0);
    EXPECT_EQ(progress.high, 90);
    EXPECT_EQ(progress.last, 89);
    EXPECT_TRUE(progress.finished);

    // From frame 20 on, up to frame 50: cuts count in the file's frames.
    AviSceneDetect part(path);
    part.SetFirstFrame(20);
    part.SetLastFrame(50);
    EXPECT_EQ(part.GetFrameCount(), 30);
    part.Run(progress);
    EXPECT_EQ(part.GetCuts(), std::vector<int32_t>({20, 30}));

    // Cancelled before it starts: nothing looked at.
    AviSceneDetect cancelled(path);
    cancelled.Cancel();
    cancelled.Run(progress);
    EXPECT_TRUE(cancelled.GetCuts().empty());
}

// Frames wider than 160 pixels are decoded coarsely (from the blocks' means,
// then scaled to 160 x 120): the scenes are the same, and so, nearly, are
// the signatures of a whole decode.
TEST(AviSceneDetect, CaptureSizesGiveTheSameScenes) {
    for (const char* size : {"720x480", "720x576"}) {
        std::string path = ThreeScenes(size);
        ASSERT_FALSE(path.empty()) << size;
        AviSceneDetect detect(path);
        ASSERT_TRUE(detect.IsOpen());
        EXPECT_EQ(detect.GetDecodeWidth(), 160);
        EXPECT_EQ(detect.GetDecodeHeight(), 120);
        NoProgress progress;
        detect.Run(progress);
        EXPECT_EQ(detect.GetCuts(), std::vector<int32_t>({0, 30, 60})) << size;

        // Frame by frame against the whole decode scaled by libswscale.
        RefPtr<MediaFile> coarse = OpenMediaFile(path, MediaFile::kindVideo, 0);
        RefPtr<MediaFile> whole = OpenMediaFile(path, MediaFile::kindVideo, 0);
        coarse->SetCoarseFrames(true);
        SceneDetect grid;
        std::vector<uint8_t> a(size_t(grid.GetSignatureSize())), b(a.size());
        for (int64_t n : {0, 15, 29, 30, 45, 60, 75, 89}) {
            BitmapInfoHeader wanted;
            wanted.width = 160;
            wanted.height = 120;
            wanted.bitCount = 24;
            RefPtr<Dib> p = coarse->GetFrame(n, &wanted);
            RefPtr<Dib> q = whole->GetFrame(n, &wanted);
            ASSERT_TRUE(p && q) << size << " frame " << n;
            grid.SignatureOf(*p, a.data());
            grid.SignatureOf(*q, b.data());
            double sum = 0;
            for (size_t i = 0; i < a.size(); ++i)
                sum += std::abs(int(a[i]) - int(b[i]));
            // Block edges fall inside the blocks' means: a few levels of 255.
            EXPECT_LT(sum / double(a.size()), 4.0) << size << " frame " << n;
        }
    }
}

// A last frame past the file's end ends the run at the end: no scene starts
// at a frame that does not exist.
TEST(AviSceneDetect, ALastFramePastTheEndStopsAtTheEnd) {
    std::string path = ThreeScenes();
    ASSERT_FALSE(path.empty());
    NoProgress progress;
    AviSceneDetect detect(path);
    detect.SetFirstFrame(40);
    detect.SetLastFrame(1000);
    EXPECT_EQ(detect.GetFrameCount(), 50);
    detect.Run(progress);
    EXPECT_EQ(detect.GetCount(), 50);
    EXPECT_EQ(detect.GetCuts(), std::vector<int32_t>({40, 60}));

    // Starting past the end: nothing to look at.
    AviSceneDetect beyond(path);
    beyond.SetFirstFrame(95);
    beyond.SetLastFrame(120);
    EXPECT_EQ(beyond.GetFrameCount(), 0);
    beyond.Run(progress);
    EXPECT_TRUE(beyond.GetCuts().empty());

    test::ProgramResult r = test::RunOrvik(
        {"detect-scenes", "--json", "--quiet", "--first", "40", "--last", "1000", path});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json out = nlohmann::json::parse(r.out);
    EXPECT_EQ(out["frames"], 50);
    EXPECT_EQ(out["cuts"], nlohmann::json({40, 60}));
}

TEST(AviSceneDetect, AFileThatCannotBeReadHasNoFrames) {
    std::string path = test::InHome("junk.avi");
    ASSERT_TRUE(test::WriteBytes(path, std::vector<uint8_t>(100, 'x')));
    AviSceneDetect detect(path);
    EXPECT_FALSE(detect.IsOpen());
    EXPECT_EQ(detect.GetFrameCount(), 0);
    EXPECT_FALSE(detect.ProcessNextFrame());
}

TEST(DetectScenesCommand, PrintsTheCutsAndFailsOnJunk) {
    std::string path = ThreeScenes();
    ASSERT_FALSE(path.empty());
    test::ProgramResult r = test::RunOrvik({"detect-scenes", "--json", "--quiet", path});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json out = nlohmann::json::parse(r.out);
    EXPECT_EQ(out["cuts"], nlohmann::json({0, 30, 60}));
    EXPECT_EQ(out["frames"], 90);

    r = test::RunOrvik({"detect-scenes", "--first", "45", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  1       45  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  2       60  "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("detecting scenes: done"), std::string::npos) << r.err;

    r = test::RunOrvik({"detect-scenes", test::InHome("missing.avi")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read video"), std::string::npos) << r.err;
}

TEST(DetectScenesCommand, ALatin1NameGivesValidJsonAndSaysSo) {
    std::string made = ThreeScenes();
    ASSERT_FALSE(made.empty());
    std::string path = test::InHome("f\xeate.avi"); // "fête" in Latin-1: not UTF-8
    ASSERT_TRUE(test::WriteBytes(path, test::ReadBytes(made)));
    test::ProgramResult r = test::RunOrvik({"detect-scenes", "--json", "--quiet", path});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json out = nlohmann::json::parse(r.out); // throws on bytes that are not UTF-8
    EXPECT_EQ(out["file"], test::InHome("f\xef\xbf\xbdte.avi"));
    EXPECT_EQ(out["cuts"], nlohmann::json({0, 30, 60}));
    EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
}

TEST(DetectScenesCommand, AVideoWithoutAReadableFrameIsAnError) {
    std::string made = ThreeScenes();
    ASSERT_FALSE(made.empty());
    // Every frame's bytes zeroed: the file and its index are whole, no
    // picture decodes.
    std::vector<uint8_t> bytes = test::ReadBytes(made);
    size_t movi = test::FindId(bytes, "movi");
    ASSERT_NE(movi, std::string::npos);
    int frames = 0;
    for (size_t at = movi + 4; at + 8 <= bytes.size();) {
        if (std::memcmp(&bytes[at], "idx1", 4) == 0)
            break;
        uint32_t size = test::LE32(bytes, at + 4);
        if (std::memcmp(&bytes[at + 2], "dc", 2) == 0 && at + 8 + size <= bytes.size()) {
            std::memset(&bytes[at + 8], 0, size);
            ++frames;
        }
        at += 8 + size + (size & 1);
    }
    ASSERT_EQ(frames, 90);
    std::string path = test::InHome("blank.avi");
    ASSERT_TRUE(test::WriteBytes(path, bytes));
    for (bool json : {false, true}) {
        std::vector<std::string> args = {"detect-scenes", "--quiet", path};
        if (json)
            args.insert(args.begin() + 1, "--json");
        test::ProgramResult r = test::RunOrvik(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no frame of " + path + " could be read"), std::string::npos) << r.err;
    }
    // A range with no frames in it is said so too.
    test::ProgramResult r = test::RunOrvik({"detect-scenes", "--first", "200", made});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no frames from 200"), std::string::npos) << r.err;
}

} // namespace orvik
