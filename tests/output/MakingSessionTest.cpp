// The making session that `orvik make-movie` and the Make Movie panel share:
// the preset that leaves the slider and the file alone, the count of
// pictures, a making followed turn by turn to its file, one cancelled from
// its progress, one refused, and the cancel flag that wakes a waiting
// making at once; and no making that keeps time by a clock.

#include "output/MakingSession.h"

#include "base/Settings.h"
#include "base/Timecode.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/WaveAsset.h"
#include "output/CompressorList.h"
#include "output/OutputTestSupport.h"
#include "output/PlayerFileGraph.h"
#include "platform/avi/MediaTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace orvik {
namespace {

using test::InHome;

// A graph whose making never ends by itself: only a cancel ends it.
class EndlessFileGraph : public test::SourceFileGraph {
public:
    using SourceFileGraph::SourceFileGraph;
    // The base check still runs for its own work, but this graph reports running on every call, so
    // a Follow over it ends only by a cancel.
    bool IsRunning() override {
        SourceFileGraph::IsRunning();
        return true;
    }
};

// The player's own file-output graph, watched: how many of its filters keep
// time by a clock once it runs (a writer that has one waits for each
// sample's time, and so makes the movie at the movie's own speed).
class WatchedPlayerGraph : public FileGraphOwner {
public:
    // The count lives in the test's variable, so it can still be read once the session and this
    // graph are gone.
    explicit WatchedPlayerGraph(int& clocked) : clocked_(clocked) {}
    // The connector is wrapped only to keep a pointer to the graph it is handed, for StartFile to
    // inspect; the player's graph does the real building.
    bool MakeFile(const MovieFormat& format, ClipList& list, Connector connector) override {
        return inner_->MakeFile(format, list,
                                [this, connector](mf::FilterGraph& graph, mf::BaseFilter* video,
                                                  mf::BaseFilter* audio) {
                                    graph_ = &graph;
                                    return connector(graph, video, audio);
                                });
    }
    bool StartFile() override {
        const bool started = inner_->StartFile();
        // The graph's own clock counts 1 and each filter with a clock adds 1; a graph clock plus a
        // wave writer's would give 2. With no graph captured the count is 0.
        clocked_ = graph_ && graph_->SyncSource() ? 1 : 0;
        if (graph_)
            for (const std::shared_ptr<mf::BaseFilter>& filter : graph_->EnumFilters())
                clocked_ += filter->SyncSource() ? 1 : 0;
        return started;
    }
    // The remaining calls forward unchanged, so the session sees the player graph's own behaviour.
    std::string StartError() const override { return inner_->StartError(); }
    bool IsRunning() override { return inner_->IsRunning(); }
    bool Aborted() override { return inner_->Aborted(); }
    void Cleanup() override { inner_->Cleanup(); }

private:
    std::unique_ptr<FileGraphOwner> inner_ = MakePlayerFileGraph();
    // Null until the wrapped connector runs inside MakeFile.
    mf::FilterGraph* graph_ = nullptr;
    int& clocked_;
};

class MakingSessionTest : public ::testing::Test {
protected:
    // Both sources run two seconds: 50 pictures at 25 per second, and a 440 Hz tone at 22050
    // samples per second.
    void SetUp() override {
        // Two seconds of pictures and of sound, and a movie of the sound.
        const std::pair<std::string*, const char*> sources[] = {
            {&picture_, "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -pix_fmt rgb24 "
                        "-c:v huffyuv"},
            {&sound_, "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 "
                      "-c:a pcm_s16le"},
        };
        for (auto [path, how] : sources) {
            *path = test::Ffmpeg(path == &sound_ ? "sound.wav" : "picture.avi", how);
            // An empty path means the tool failed; its log says why.
            ASSERT_FALSE(path->empty()) << test::ToolLog();
        }
        // Registered for each test and unregistered in TearDown, so no test inherits another's
        // registration.
        compressors_.Register();
        list_ = RefPtr<ClipList>(new ClipList());
        RefPtr<WaveAsset> wave(new WaveAsset(sound_, 0, 60));
        list_->Add(new Clip(wave.get(), 0, 3));
        list_->Relink();
    }
    void TearDown() override { compressors_.Unregister(); }

    // A session whose making plays the two files into the file writer.
    template <class Graph = test::SourceFileGraph>
    std::unique_ptr<MakingSession> Session(const std::string& output) {
        // The Graph parameter lets a test swap in the endless graph while keeping the same two
        // sources.
        return Session(output, [this] { return std::make_unique<Graph>(picture_, sound_); });
    }
    // The format matches the sources, 320 by 240 at 25/1 and 16-bit mono at 22050, so the making
    // converts neither.
    std::unique_ptr<MakingSession> Session(const std::string& output, FileGraphOwnerFactory graph) {
        auto session = std::make_unique<MakingSession>(compressors_, std::move(graph));
        MovieFormat& f = session->Format();
        f.path = output;
        f.videoCompressor = "Orvik QX M-JPEG";
        f.width = 320;
        f.height = 240;
        f.rate = 25;
        f.scale = 1;
        f.quality = 90;
        f.audioRate = 22050;
        f.audioBits = 16;
        f.audioChannels = 1;
        return session;
    }

    CompressorList compressors_;
    std::string picture_, sound_;
    RefPtr<ClipList> list_;
};

TEST_F(MakingSessionTest, APresetShapesTheFormatAndLeavesTheSliderAndTheFile) {
    Settings settings(InHome("config"));
    settings.SetSliderControl(0);
    MovieFormat f;
    f.path = InHome("kept.avi");
    f.width = 16;
    f.height = 16;
    f.audioRate = 8000;
    // Preset 3 with slider setting 0 grows the size past 16 and sets sound to 44100, while the
    // path and the slider setting are left as they were.
    MakingSession::ApplyPreset(f, settings, 3);
    EXPECT_EQ(settings.GetSliderControl(), 0);
    EXPECT_EQ(f.path, InHome("kept.avi"));
    EXPECT_GT(f.width, 16);
    EXPECT_GT(f.height, 16);
    EXPECT_EQ(f.audioRate, 44100);
}

TEST_F(MakingSessionTest, EachSharingPresetGivesItsSizeRateAndTheMp4Compressor) {
    Settings settings(InHome("config"));
    settings.SetSliderControl(2);
    struct Case {
        const char* name;
        int32_t width, height, rate;
    } cases[] = {
        {"720p25", 1280, 720, 25},   {"720p30", 1280, 720, 30},   {"720p50", 1280, 720, 50},
        {"720p60", 1280, 720, 60},   {"1080p25", 1920, 1080, 25}, {"1080p30", 1920, 1080, 30},
        {"1080p50", 1920, 1080, 50}, {"1080p60", 1920, 1080, 60},
    };
    // The table and the presets must agree in length, or index i below would pair the wrong ones.
    ASSERT_EQ(MovieFormat::SharingPresets().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(MovieFormat::SharingPresets()[i].name, c.name);
        MovieFormat f;
        f.path = InHome("kept.avi");
        f.quality = 77;
        f.dataRate = 123456;
        // Indices from kSliderPresets on select the sharing presets in order; each keeps quality,
        // clears the data rate to 0, and sets 48000 Hz 16-bit stereo sound with no MPEG system
        // stream.
        MakingSession::ApplyPreset(f, settings, MakingSession::kSliderPresets + int32_t(i));
        EXPECT_EQ(settings.GetSliderControl(), 2);
        EXPECT_EQ(f.path, InHome("kept.avi"));
        EXPECT_EQ(std::make_pair(f.width, f.height), std::make_pair(c.width, c.height));
        EXPECT_EQ(std::make_pair(f.rate, f.scale), std::make_pair(c.rate, 1));
        EXPECT_EQ(f.quality, 77);
        EXPECT_EQ(f.dataRate, 0);
        Compressor* compressor = compressors_.FindByName(f.videoCompressor);
        ASSERT_NE(compressor, nullptr) << f.videoCompressor;
        EXPECT_EQ(compressor->GetKind(), Compressor::kMp4);
        EXPECT_EQ(f.isMpegSystem, 0);
        EXPECT_EQ(f.GetAudioFormat().samplesPerSecond, 48000u);
        EXPECT_EQ(f.GetAudioFormat().channels, 2);
        EXPECT_EQ(f.GetAudioFormat().bitsPerSample, 16);
    }
    // Past the last one nothing changes.
    MovieFormat f, before;
    // One index past the last sharing preset leaves the format equal to a default one.
    MakingSession::ApplyPreset(f, settings,
                               MakingSession::kSliderPresets + int32_t(std::size(cases)));
    EXPECT_EQ(f, before);
}

// Pictures are rate over scale times seconds: 25/1 over two seconds gives 50, and 2997/100 gives
// 59.94, counted as 60. A scale of 0 yields 0 rather than a division by zero.
TEST_F(MakingSessionTest, PicturesOfAStretchFollowTheFormatsRate) {
    MovieFormat f;
    f.rate = 25;
    f.scale = 1;
    const Time twoSeconds = Timecode::FromSeconds(2, 0);
    EXPECT_EQ(MakingSession::FramesOf(f, twoSeconds), 50);
    f.rate = 2997;
    f.scale = 100;
    EXPECT_EQ(MakingSession::FramesOf(f, twoSeconds), 60);
    f.scale = 0; // no picture rate: nothing to count
    EXPECT_EQ(MakingSession::FramesOf(f, twoSeconds), 0);
}

TEST_F(MakingSessionTest, AFollowedMakingTellsItsProgressToTheFile) {
    const std::string out = InHome("made.avi");
    auto session = Session(out);
    ASSERT_TRUE(session->Start(*list_)) << session->Message();
    std::vector<MakingProgress> told;
    CancelFlag cancel;
    // A making that hangs fails the test instead of holding it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The deadline raises the cancel from inside the callback, so a stuck making returns as
    // cancelled and fails the expectation instead of blocking the run.
    EXPECT_EQ(session->Follow(cancel,
                              [&](const MakingProgress& p) {
                                  told.push_back(p);
                                  if (std::chrono::steady_clock::now() > deadline)
                                      cancel.Raise();
                              }),
              MakingSession::Outcome::kDone)
        << session->Message();
    EXPECT_TRUE(std::filesystem::exists(out));
    ASSERT_FALSE(told.empty());
    // The expected total is counted from the list's end in the session's own format, as the
    // reports should be.
    const int64_t total = MakingSession::FramesOf(session->Format(), list_->GetEnd());
    EXPECT_GT(total, 0);
    for (size_t i = 0; i < told.size(); ++i) {
        SCOPED_TRACE(i);
        // Every report but the last says busy; the last marks the end.
        EXPECT_EQ(told[i].busy, i + 1 < told.size());
        EXPECT_EQ(told[i].framesTotal, total);
        EXPECT_LE(told[i].framesDone, total);
        if (i > 0) {
            // Pictures done and seconds never go back between reports.
            EXPECT_GE(told[i].framesDone, told[i - 1].framesDone);
            EXPECT_GE(told[i].seconds, told[i - 1].seconds);
        }
    }
    const MakingProgress& last = told.back();
    EXPECT_EQ(last.framesDone, total);
    // A rate needs elapsed time, so the speed and time-left checks run only when some seconds
    // passed.
    if (last.seconds > 0) {
        EXPECT_GT(last.FramesPerSecond(), 0);
        EXPECT_EQ(last.SecondsLeft(), 0);
    }
}

// A making goes as fast as its graph can: nothing in the player's file graph
// keeps time by a clock, the sound-only making's wave writer included (it
// waited for each sample's time, and a movie took as long to make as to
// play).
TEST_F(MakingSessionTest, NoFilterOfTheMakingWaitsOnAClock) {
    // Both a sound-only wave making and an AVI making go through the watched graph.
    for (const char* name : {"sound-only.wav", "movie.avi"}) {
        SCOPED_TRACE(name);
        const std::string out = InHome(name);
        // -1 tells a StartFile that never ran apart from one that counted no clocks.
        int clocked = -1;
        auto session =
            Session(out, [&clocked] { return std::make_unique<WatchedPlayerGraph>(clocked); });
        // The extension decides whether pictures are included: only the .avi making has them.
        session->Format().includeVideo = out.ends_with(".avi") ? 1 : 0;
        ASSERT_TRUE(session->Start(*list_)) << session->Message();
        CancelFlag cancel;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        EXPECT_EQ(session->Follow(cancel,
                                  [&](const MakingProgress&) {
                                      if (std::chrono::steady_clock::now() > deadline)
                                          cancel.Raise();
                                  }),
                  MakingSession::Outcome::kDone)
            << session->Message();
        // Zero shows StartFile ran and found neither a graph clock nor a filter with one.
        EXPECT_EQ(clocked, 0);
        EXPECT_TRUE(std::filesystem::exists(out));
    }
}

TEST_F(MakingSessionTest, ACancelRaisedOnTheWayLeavesNoFile) {
    const std::string out = InHome("cancelled.avi");
    auto session = Session<EndlessFileGraph>(out);
    ASSERT_TRUE(session->Start(*list_)) << session->Message();
    CancelFlag cancel;
    int turns = 0;
    EXPECT_EQ(session->Follow(cancel,
                              [&](const MakingProgress&) {
                                  ++turns;
                                  // Raising on the first turn gives exactly one turn, and the
                                  // cancelled making must leave no output file.
                                  cancel.Raise();
                              }),
              MakingSession::Outcome::kCancelled);
    EXPECT_EQ(turns, 1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(MakingSessionTest, ACancelSeenInItsSourceStopsTheMakingBeforeAnyTurn) {
    auto session = Session<EndlessFileGraph>(InHome("never.avi"));
    ASSERT_TRUE(session->Start(*list_)) << session->Message();
    // The source already reports raised, so Follow stops before its first turn and nothing is
    // written.
    CancelFlag cancel([] { return true; });
    int turns = 0;
    EXPECT_EQ(session->Follow(cancel, [&](const MakingProgress&) { ++turns; }),
              MakingSession::Outcome::kCancelled);
    EXPECT_EQ(turns, 0);
    EXPECT_FALSE(std::filesystem::exists(InHome("never.avi")));
}

TEST_F(MakingSessionTest, ARefusedMakingSaysWhyAndRunsNoTurn) {
    const std::string out = InHome("old.avi");
    ASSERT_TRUE(test::WriteBytes(out, {'k', 'e', 'e', 'p'}));
    auto session = Session(out);
    std::string why;
    // Check gives the reason without starting anything; Start then fails with that reason in
    // Message.
    EXPECT_FALSE(session->Check(*list_, why));
    EXPECT_NE(why.find("exists"), std::string::npos) << why;
    EXPECT_FALSE(session->Start(*list_));
    EXPECT_NE(session->Message().find("exists"), std::string::npos) << session->Message();
    CancelFlag cancel;
    int turns = 0;
    // After a failed Start, Follow reports failure at once and calls the callback for no turn.
    EXPECT_EQ(session->Follow(cancel, [&](const MakingProgress&) { ++turns; }),
              MakingSession::Outcome::kFailed);
    EXPECT_EQ(turns, 0);
    EXPECT_EQ(test::ReadBytes(out), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST(CancelFlagTest, ARaiseFromAnotherThreadWakesTheWaitAtOnce) {
    CancelFlag cancel;
    EXPECT_FALSE(cancel.Raised());
    // A wait of a minute on a thread of its own, raised from this one: it
    // ends long before its minute is out.
    std::atomic<bool> waiting{false}, returned{false};
    // waiting is set just before the wait starts, so the raise lands on a thread that is waiting
    // or about to.
    std::thread waiter([&] {
        waiting = true;
        cancel.WaitFor(std::chrono::seconds(60));
        returned = true;
    });
    ASSERT_TRUE(test::WaitFor([&] { return waiting.load(); }));
    cancel.Raise();
    // The thread must return well before its minute is out, which only a raise that wakes the wait
    // allows.
    EXPECT_TRUE(test::WaitFor([&] { return returned.load(); }, 20000))
        << "the wait went on after the raise";
    waiter.join();
    EXPECT_TRUE(cancel.Raised());
}

TEST(CancelFlagTest, ASourceRaisesItWithoutARaise) {
    bool signalled = false;
    // Raised asks the source on each call, so a change in the source shows with no Raise at all.
    CancelFlag cancel([&] { return signalled; });
    EXPECT_FALSE(cancel.Raised());
    signalled = true;
    EXPECT_TRUE(cancel.Raised());
}

} // namespace
} // namespace orvik
