// The tape panel's steps without its window: a movie of board scenes goes
// from preparing straight to ready; one with a dissolve waits for the start,
// pre-renders and loads the board, which must accept every entry before the
// panel counts as ready; a change of the movie starts over; low disk space
// stops the preparation and prompts with the player's lock let go.
#include "output/VideoConformer.h"

#include "base/Services.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "edit/MultiAviPlayer.h"
#include "edit/Undoer.h"
#include "edit/VideoPlayee.h"
#include "edit/VolumeCommands.h"
#include "media/MediaFiles.h"
#include "model/ClipTestSupport.h"
#include "platform/audio/SystemMixer.h"
#include "platform/avi/MediaTestTools.h"
#include "platform/board/BoardPlayer.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace orvik {
namespace {

// A render that copies the board's own file (so the board accepts it) or
// writes junk, and ends when the test says so.
struct RenderControl {
    std::mutex lock;
    std::string copyOf; // empty: junk
    int started = 0;
    bool finish = true;
};

class CopyRenderer : public GroupRenderer {
public:
    explicit CopyRenderer(std::shared_ptr<RenderControl> c) : c_(std::move(c)) {}
    bool Start(const std::string& path, ClipList&, Time) override {
        std::lock_guard<std::mutex> g(c_->lock);
        ++c_->started;
        std::error_code ec;
        if (!c_->copyOf.empty())
            std::filesystem::copy_file(c_->copyOf, path,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        else
            test::WriteBytes(path, std::vector<uint8_t>(64, 9));
        return true;
    }
    bool IsRunning() override {
        std::lock_guard<std::mutex> g(c_->lock);
        return !c_->finish;
    }
    bool Finish() override { return true; }
    void Stop() override {}
    Time Progress() override { return 0; }

private:
    std::shared_ptr<RenderControl> c_;
};

// The waits here are long: a making on a sanitizer's build under load.
template <class F> bool WaitFor(F done, int ms = 30000) {
    return test::WaitFor(done, ms);
}

class VideoConformerTest : public testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<Settings>(test::InHome("settings"));
        SystemMixer::Install(&mixer);
        Timecode::SetStandard(0);
        Timecode::SetFramesPerSample(1);
        board = test::Ffmpeg("board.avi", "-f lavfi -i testsrc=size=608x456:rate=30 -f lavfi -i "
                                          "sine=sample_rate=22050 -t 8 -c:v mjpeg -c:a pcm_s16le "
                                          "-ac 2");
        ASSERT_FALSE(board.empty()) << test::ToolLog();
        folder = test::InHome("renders");
        std::filesystem::create_directory(folder);
        BoardPlayer::Options o;
        o.fast = true;
        player = std::make_unique<BoardPlayer>(o);
        TheServices().playbackDriver = player.get();
    }
    void TearDown() override {
        conformer.reset();
        player.reset();
        ReleaseMediaFiles();
        settings.reset();
    }
    void Make(ClipList& movie) {
        conformer = std::make_unique<VideoConformer>(
            movie, lock,
            [c = control](const MovieFormat&) { return std::make_unique<CopyRenderer>(c); },
            folder);
        conformer->hooks.status = [this](uint32_t text, bool) { status = text; };
        conformer->hooks.setPlayee = [this](VideoPlayee* p) { playee = p; };
        conformer->hooks.prompt = [this](uint32_t text, const std::string&) {
            prompted = text;
            // Another thread can take the player's lock while the prompt is up.
            std::thread other([this] {
                lockFree = lock.try_lock();
                if (lockFree)
                    lock.unlock();
            });
            other.join();
        };
    }
    // Turns the step machine until `step` (or the deadline).
    bool RunUntil(int32_t step) {
        return WaitFor([&] {
            conformer->RunStep();
            return conformer->GetStep() == step;
        });
    }

    std::unique_ptr<Settings> settings;
    MemoryMixer mixer;
    std::string board, folder;
    std::recursive_mutex lock;
    std::shared_ptr<RenderControl> control = std::make_shared<RenderControl>();
    std::unique_ptr<BoardPlayer> player;
    std::unique_ptr<VideoConformer> conformer;
    uint32_t status = 0, prompted = 0;
    VideoPlayee* playee = nullptr;
    bool lockFree = false;
};

TEST_F(VideoConformerTest, BoardScenesOnlyGoStraightToReady) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 240, board);
    m.Video(60, 120, 0, 240, board);
    Make(*m.list);
    conformer->Show(true);
    EXPECT_EQ(conformer->GetStep(), VideoConformer::prepare);
    conformer->RunStep();
    EXPECT_EQ(conformer->GetStep(), VideoConformer::startConforming); // no waiting
    ASSERT_TRUE(RunUntil(VideoConformer::ready)) << conformer->Problem();
    EXPECT_EQ(conformer->Problem(), "");
    EXPECT_EQ(status, VideoConformer::kTextLoaded);
    ASSERT_NE(playee, nullptr);
    EXPECT_EQ(conformer->VideoSegments()->GetCount(), 2);
    EXPECT_EQ(control->started, 0);

    // A change of the movie starts over.
    m.list->Notify();
    conformer->RunStep();
    EXPECT_EQ(conformer->GetStep(), VideoConformer::prepare);
    EXPECT_EQ(playee, nullptr);
    conformer->Show(false);
    EXPECT_EQ(conformer->GetStep(), VideoConformer::hidden);
}

TEST_F(VideoConformerTest, ADissolveWaitsForTheStartThenRendersAndLoads) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 240, board);
    m.Transition(25);
    m.Video(100, 100, 0, 240, board);
    control->copyOf = board; // a "render" the board accepts
    Make(*m.list);
    conformer->Show(true);
    conformer->RunStep();
    EXPECT_EQ(conformer->GetStep(), VideoConformer::idle);
    EXPECT_GT(conformer->GetTapeRangeLength(), 0);
    conformer->Go();
    ASSERT_TRUE(RunUntil(VideoConformer::ready)) << conformer->Problem();
    EXPECT_EQ(control->started, 2); // the picture and the sound of the dissolve
    ASSERT_NE(playee, nullptr);
    EXPECT_TRUE(playee->Board().IsListValid());

    // Again without changes: nothing to render, no waiting.
    conformer->Show(false);
    conformer->Show(true);
    conformer->RunStep();
    EXPECT_EQ(conformer->GetStep(), VideoConformer::startConforming);
    ASSERT_TRUE(RunUntil(VideoConformer::ready));
    EXPECT_EQ(control->started, 2);
}

// Renders the board refuses (here: files that are no AVI) leave the panel
// not ready: a blank tape is never offered.
TEST_F(VideoConformerTest, AListTheBoardRefusesIsNotReady) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 240, board);
    m.Transition(25);
    m.Video(100, 100, 0, 240, board);
    Make(*m.list);
    conformer->Show(true);
    conformer->RunStep();
    conformer->Go();
    ASSERT_TRUE(WaitFor([&] {
        conformer->RunStep();
        return conformer->GetStep() == VideoConformer::idle && !conformer->Problem().empty();
    })) << conformer->GetStep();
    EXPECT_NE(conformer->Problem().find("refused"), std::string::npos) << conformer->Problem();
    EXPECT_EQ(playee, nullptr);
}

TEST_F(VideoConformerTest, LowSpaceStopsThePreRenderAndPromptsWithoutTheLock) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 240, board);
    m.Transition(25);
    m.Video(100, 100, 0, 240, board);
    control->finish = false; // the render runs until the test lets it end
    Make(*m.list);
    conformer->Show(true);
    conformer->RunStep();
    conformer->Go();
    ASSERT_TRUE(RunUntil(VideoConformer::preRendering));
    conformer->checkFreeSpace = [](const std::string&, std::string& drive, int64_t) {
        drive = "/full";
        return false;
    };
    conformer->OnTimer(VideoConformer::kDiskTimer);
    EXPECT_EQ(conformer->GetStep(), VideoConformer::idle);
    EXPECT_TRUE(conformer->IsSpaceLow());
    EXPECT_EQ(prompted, VideoConformer::kTextSpaceStopped);
    EXPECT_TRUE(lockFree);
    // The unfinished render's file is gone.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder))
        (void)e, ++files;
    EXPECT_EQ(files, 0u);
    // Room again: ready to start.
    conformer->checkFreeSpace = [](const std::string&, std::string&, int64_t) { return true; };
    conformer->OnTimer(VideoConformer::kDiskTimer);
    EXPECT_FALSE(conformer->IsSpaceLow());
    std::lock_guard<std::mutex> g(control->lock);
    control->finish = true;
}

// The panel holds the master volume while it shows: the setting's level
// reaches the mixer and the slider, the slider's command moves all three and
// undoes exactly, and the slider follows the mixer while not held.
TEST_F(VideoConformerTest, TheMasterVolumeFollowsTheSliderAndTheMixer) {
    settings->SetNumber(SettingsBase::Key::makeVideoMasterVolume, 600);
    test::MovieBuilder m;
    m.Video(100, 0, 0, 240, board);
    Make(*m.list);
    int32_t slider = -1;
    bool dragging = false;
    conformer->hooks.slider = [&](int32_t level) { slider = level; };
    conformer->hooks.sliderDragged = [&] { return dragging; };
    conformer->Show(true);
    int32_t percent = 0;
    ASSERT_TRUE(mixer.GetMasterVolume(percent));
    EXPECT_EQ(percent, 60);
    EXPECT_EQ(slider, 600);

    Undoer undoer;
    MasterVolumeCommand(450).Execute();
    EXPECT_EQ(slider, 450);
    ASSERT_TRUE(mixer.GetMasterVolume(percent));
    EXPECT_EQ(percent, 45);
    EXPECT_EQ(settings->Number(SettingsBase::Key::makeVideoMasterVolume), 450);
    undoer.Undo();
    EXPECT_EQ(slider, 600);
    EXPECT_EQ(conformer->GetMasterVolume(), 600);
    EXPECT_EQ(settings->Number(SettingsBase::Key::makeVideoMasterVolume), 600);
    undoer.Redo();
    EXPECT_EQ(slider, 450);

    mixer.SetMasterVolume(33);
    dragging = true;
    conformer->OnTimer(VideoConformer::kMeterTimer);
    EXPECT_EQ(slider, 450);
    dragging = false;
    conformer->OnTimer(VideoConformer::kMeterTimer);
    EXPECT_EQ(slider, 330);

    conformer->Show(false);
    EXPECT_NE(&VolumeHooks::MasterVolume(), static_cast<MasterVolumeHooks*>(conformer.get()));
}

} // namespace
} // namespace orvik
