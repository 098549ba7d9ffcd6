// The tape's pre-render thread: the order it renders groups in, a failed
// render (its file deleted, its name cleared, the making stopped with the
// reason), a stop in the middle of a render, and makers destroyed at once
// in a loop. Renders are stand-ins the test finishes by hand.
#include "output/VideoMaker.h"

#include "base/Timecode.h"
#include "media/MediaFiles.h"
#include "model/ClipTestSupport.h"
#include "model/CompoundAsset.h"
#include "platform/avi/MediaTestTools.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace orvik {
namespace {

// What the stand-in renders did, shared with the test (any thread).
struct Renders {
    std::mutex lock;
    std::vector<std::string> started; // "picture 75" / "sound 30": format and length
    std::vector<std::string> paths;
    bool finish = false; // the running render ends
    bool succeed = true;
    int stopped = 0;
};

class StandInRenderer : public GroupRenderer {
public:
    StandInRenderer(std::shared_ptr<Renders> r, bool sound) : r_(std::move(r)), sound_(sound) {}
    bool Start(const std::string& path, ClipList&, Time end) override {
        std::lock_guard<std::mutex> g(r_->lock);
        r_->started.push_back(std::string(sound_ ? "sound " : "picture ") + std::to_string(end));
        r_->paths.push_back(path);
        test::WriteBytes(path, std::vector<uint8_t>(100, 1)); // a file half written
        return true;
    }
    bool IsRunning() override {
        std::lock_guard<std::mutex> g(r_->lock);
        return !r_->finish;
    }
    bool Finish() override {
        std::lock_guard<std::mutex> g(r_->lock);
        r_->finish = false;
        return r_->succeed;
    }
    void Stop() override {
        std::lock_guard<std::mutex> g(r_->lock);
        ++r_->stopped;
    }
    Time Progress() override { return 5; }

private:
    std::shared_ptr<Renders> r_;
    bool sound_;
};

// The waits here are long: a making on a sanitizer's build under load.
template <class F> bool WaitFor(F done, int ms = 20000) {
    return test::WaitFor(done, ms);
}

class VideoMakerTest : public testing::Test {
protected:
    void SetUp() override {
        Timecode::SetStandard(0);
        Timecode::SetFramesPerSample(1);
        board = test::Ffmpeg("board.avi", "-f lavfi -i testsrc=size=608x456:rate=30 -f lavfi -i "
                                          "sine=sample_rate=22050 -t 8 -c:v mjpeg -c:a pcm_s16le "
                                          "-ac 2");
        ASSERT_FALSE(board.empty()) << test::ToolLog();
        format.width = 608;
        format.height = 456;
        format.rate = 30;
        format.scale = 1;
        format.audioRate = 22050;
        format.audioBits = 16;
        format.audioChannels = 2;
        folder = test::InHome("renders");
        std::filesystem::create_directory(folder);
        // A scene, a dissolve, a scene, with a sound effect starting at the
        // dissolve: a picture group and a sound group both at 75.
        m.Video(100, 0, 0, 240, board);
        m.Transition(25);
        m.Video(100, 100, 0, 240, board);
        m.Sound(75, 10);
    }
    void TearDown() override { ReleaseMediaFiles(); }
    VideoMaker::RendererFactory Factory() {
        return [r = renders](const MovieFormat& f) {
            return std::make_unique<StandInRenderer>(r, !f.includeVideo);
        };
    }
    size_t Started() {
        std::lock_guard<std::mutex> g(renders->lock);
        return renders->started.size();
    }
    void FinishOne(bool ok) {
        std::lock_guard<std::mutex> g(renders->lock);
        renders->succeed = ok;
        renders->finish = true;
    }
    size_t FilesInFolder() {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(folder))
            (void)e, ++n;
        return n;
    }

    std::string board, folder;
    MovieFormat format;
    test::MovieBuilder m;
    TapeRenders kept;
    std::shared_ptr<Renders> renders = std::make_shared<Renders>();
};

TEST_F(VideoMakerTest, RendersPictureBeforeSoundAndTheSecondMakingRendersNothing) {
    VideoMaker maker(Factory(), folder, kept);
    maker.Prepare(format, *m.list, 0, 175);
    EXPECT_EQ(maker.GetRenderTotal(), 25 + 25);
    EXPECT_GT(maker.RenderBytes(), 0);
    maker.Start();
    ASSERT_TRUE(WaitFor([&] { return Started() == 1; }));
    FinishOne(true);
    ASSERT_TRUE(WaitFor([&] { return Started() == 2; }));
    FinishOne(true);
    ASSERT_TRUE(WaitFor([&] { return !maker.IsRunning(); }));
    {
        std::lock_guard<std::mutex> g(renders->lock);
        // The sound group starts with the picture group: after it.
        EXPECT_EQ(renders->started, (std::vector<std::string>{"picture 25", "sound 25"}));
    }
    EXPECT_EQ(maker.Error(), "");
    EXPECT_EQ(maker.RenderedCount(), 2);
    EXPECT_EQ(maker.GetDoneProgress(), 50);
    EXPECT_EQ(maker.RenderedBytes(), 200);

    // Unchanged and made again: nothing to render (the stand-in's files are
    // no AVI files, so here the board's own file stands for a render).
    RefPtr<ClipList> v = maker.GetVideoSegments(), a = maker.GetAudioSegments();
    TapeSegments::GroupOf(v->GetNth(1))->SetFileName(board);
    TapeSegments::GroupOf(a->GetNth(1))->SetFileName(board);
    maker.Prepare(format, *m.list, 0, 175);
    EXPECT_EQ(maker.GetRenderTotal(), 0);
    EXPECT_EQ(maker.RenderBytes(), 0);
}

TEST_F(VideoMakerTest, AFailedRenderLosesItsFileAndStopsTheMaking) {
    VideoMaker maker(Factory(), folder, kept);
    maker.Prepare(format, *m.list, 0, 175);
    maker.Start();
    ASSERT_TRUE(WaitFor([&] { return Started() == 1; }));
    FinishOne(false);
    ASSERT_TRUE(WaitFor([&] { return !maker.IsRunning(); }));
    EXPECT_NE(maker.Error().find("failed"), std::string::npos) << maker.Error();
    EXPECT_EQ(Started(), 1u); // nothing more was rendered
    EXPECT_EQ(FilesInFolder(), 0u);
    RefPtr<ClipList> v = maker.GetVideoSegments();
    ASSERT_TRUE(v);
    EXPECT_EQ(TapeSegments::GroupOf(v->GetNth(1))->GetFileName(), "");
    // Made again, the group is rendered again, never taken as done.
    maker.Prepare(format, *m.list, 0, 175);
    EXPECT_EQ(maker.GetRenderTotal(), 50);
}

TEST_F(VideoMakerTest, StoppingDuringARenderDeletesTheUnfinishedFile) {
    VideoMaker maker(Factory(), folder, kept);
    maker.Prepare(format, *m.list, 0, 175);
    maker.Start();
    ASSERT_TRUE(WaitFor([&] { return Started() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return maker.GetCurrentSegment() != nullptr; }));
    EXPECT_EQ(FilesInFolder(), 1u);
    maker.Stop();
    EXPECT_FALSE(maker.IsRunning());
    EXPECT_EQ(FilesInFolder(), 0u);
    std::lock_guard<std::mutex> g(renders->lock);
    EXPECT_EQ(renders->stopped, 1);
}

// Made and destroyed at once, or in the middle of a render, many times: the
// thread is always waited for (ASan and TSan watch).
TEST_F(VideoMakerTest, MakeThenDestroyInALoopIsClean) {
    for (int i = 0; i < 50; ++i) {
        VideoMaker maker(Factory(), folder, kept);
        if (i % 2) {
            maker.Prepare(format, *m.list, 0, 175);
            maker.Start();
        }
    }
    EXPECT_EQ(FilesInFolder(), 0u);
}

} // namespace
} // namespace orvik
