// The preview player on real graphs: its window prepares lists (fillers,
// rolls), reloads without rebuilding when it can, positions and plays; the
// transport turns fast play into timed seeks on a hand-turned clock, loops,
// maps selection positions, and its commands undo and redo.

#include "../../engine/filters/FilterTestTools.h"

#include "base/DiagnosticsLog.h"
#include "edit/Playee.h"
#include "edit/Player.h"
#include "edit/TransportCommands.h"
#include "edit/Undoer.h"
#include "engine/player/PlayerWnd.h"
#include "model/Scene.h"
#include "model/Transition.h"
#include "model/WaveAsset.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/MediaSample.h"
#include "platform/mf/RendererFilter.h"
#include "platform/mf/StockFilters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace orvik::test {
namespace {

// Tests on real graphs: media files are generated per test, and player windows use stock
// renderers, a null audio renderer and no clock.
class PlayerTest : public EngineFilterTest {
protected:
    // A motion-JPEG file of `seconds` at 25 frames per second.
    std::string Mjpeg(const std::string& name, int w, int h, int seconds = 4) {
        // 25 frames a second gives seconds×25 frames, so the default 4 seconds yields the 100
        // frames the scenes below use. An empty path fails the calling test without stopping it
        // here.
        std::string path = MakeFile(name, "-f lavfi -i testsrc=size=" + std::to_string(w) + "x" +
                                              std::to_string(h) + ":rate=25 -t " +
                                              std::to_string(seconds) + " -c:v mjpeg -q:v 3");
        EXPECT_FALSE(path.empty());
        return path;
    }
    // A clip over a Scene of the file, placed at start on the timeline, trimmed at its start by
    // trim and cut to length.
    static RefPtr<Clip> SceneClip(const std::string& file, Time start, Time length, Time trim = 0) {
        RefPtr<Clip> c = new Clip(new Scene(file, 0, 100), start, 0);
        c->SetTrimStart(trim);
        c->SetDuration(length);
        return c;
    }
    // A player window that renders to the null renderers without a clock.
    static std::unique_ptr<PlayerWnd> QuietWindow() {
        auto w = std::make_unique<PlayerWnd>(2);
        w->SetGraphPreparer([](mf::FilterGraph& g) {
            g.SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
            g.SetDefaultAudioRenderer(mf::StockFilters::kNullAudioRenderer);
            g.SetNoClock();
        });
        return w;
    }
    // The video renderer is the renderer filter whose input is connected with a video media type;
    // nullptr if the graph has none.
    static mf::RendererFilter* VideoRenderer(PlayerWnd& w) {
        for (const auto& f : w.Graph()->EnumFilters())
            if (auto* r = dynamic_cast<mf::RendererFilter*>(f.get()))
                if (r->Input().IsConnected() && r->Input().ConnectionMediaType().IsVideo())
                    return r;
        return nullptr;
    }
};

// Clips at 0–100 and 300–400 leave a 200-frame gap; the silence lasts 120, so the gap is filled by
// pieces of 120 (100–220) and 80 (220–300), none longer than the silence.
TEST_F(PlayerTest, FillersFillTheGapsWithPiecesNoLongerThanTheSilence) {
    RefPtr<Asset> sound = new WaveAsset("/sounds/a.wav", 0, 100);
    RefPtr<Asset> silence = new WaveAsset("/sounds/silent.wav", 0, 120);
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> a = new Clip(sound.get(), 0, 3), b = new Clip(sound.get(), 300, 3);
    list->Add(a.get());
    list->Add(b.get());
    PlayerWnd::InsertSilenceInGaps(*list, 3, Asset::kindSound, silence.get());
    std::vector<std::pair<Time, Time>> got;
    for (const auto& c : list->GetClips())
        got.emplace_back(c->GetStart(), c->GetEnd());
    EXPECT_EQ(got,
              (std::vector<std::pair<Time, Time>>{{0, 100}, {100, 220}, {220, 300}, {300, 400}}));
    // The filler pieces are silence; b keeps its own asset.
    EXPECT_TRUE(list->GetNth(1)->IsSilence());
    EXPECT_FALSE(list->GetNth(3)->IsSilence());
}

// The transition at 25–50 overlaps s1 (0–50) and s2 (25–75): s1 stays on roll A, the transition
// and s2 go to roll B, and s3 returns to A.
TEST_F(PlayerTest, RollsAlternateATransitionTakesTheNextRollAGraphicSharesItsScene) {
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> s1 = SceneClip("/v/a.avi", 0, 50), t = new Clip(new Transition(1, 1), 25, 0);
    t->SetDuration(25);
    RefPtr<Clip> s2 = SceneClip("/v/a.avi", 25, 50), s3 = SceneClip("/v/a.avi", 75, 50);
    for (Clip* c : {s1.get(), t.get(), s2.get(), s3.get()})
        list->Add(c);
    PlayerWnd::AssignRolls(*list);
    EXPECT_FALSE(s1->IsRollB());
    EXPECT_TRUE(t->IsRollB());
    EXPECT_TRUE(s2->IsRollB());
    EXPECT_FALSE(s3->IsRollB());
    // s2 has no trim yet starts at 25 over the same file as s1; its media start must be 25 frames
    // of media time.
    EXPECT_EQ(s2->GetMediaStart(), 25 * kFrame);
}

TEST_F(PlayerTest, SeekThenPlayRendersThatFrameFirstAndReloadsClipAtTheEnds) {
    std::string file = Mjpeg("a.avi", 320, 240);
    RefPtr<ClipList> list = new ClipList;
    list->Add(SceneClip(file, 0, 100).get());
    auto window = QuietWindow();
    window->SetClipList(list.get());
    // Reload clamps the position into the clip: 500 becomes 99, the last of 100 frames, and −5
    // becomes 0.
    ASSERT_TRUE(window->Reload(500)) << window->LastError();
    EXPECT_EQ(window->GetPosition(), 99);
    window->RaiseReloadLevel(1);
    ASSERT_TRUE(window->Reload(-5));
    EXPECT_EQ(window->GetPosition(), 0);

    mf::RendererFilter* video = VideoRenderer(*window);
    ASSERT_NE(video, nullptr);
    std::mutex lock;
    std::vector<mf::RefTime> starts;
    // The tap may run off the test thread, so starts is guarded by the mutex.
    video->SetSampleTap([&](mf::MediaSample& s) {
        mf::RefTime a = 0, b = 0;
        s.GetTime(a, b);
        std::lock_guard<std::mutex> hold(lock);
        starts.push_back(a);
    });
    // Seek on the paused graph, then play: 37 plus the first sample's start must give frame 37,
    // not a frame held from before the seek.
    window->SetPosition(37); // on a paused graph
    window->Play();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return starts.size() >= 3;
    }));
    window->Pause();
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(Timecode::FromMediaTime(Timecode::ToMediaTime(37) + starts[0]), 37);
    }
    // Cleared before lock and starts leave scope, since the lambda holds references to both.
    video->SetSampleTap(nullptr);
}

// A seek into H.264 decodes from the keyframe before: seconds of pictures at
// 1080p. Playing waits for the picture it starts from, so that it does not
// begin that much late.
TEST_F(PlayerTest, PlayingAfterASeekBeginsFromThePictureInHand) {
    // -g 100 allows up to 100 frames between keyframes, so reaching frame 90 can mean decoding
    // many pictures from an earlier keyframe.
    std::string file = MakeFile("long-gop.mp4", "-f lavfi -i testsrc2=size=1280x720:rate=25 -t 4 "
                                                "-c:v libx264 -preset ultrafast -g 100");
    ASSERT_FALSE(file.empty());
    RefPtr<ClipList> list = new ClipList;
    list->Add(SceneClip(file, 0, 100).get());
    auto window = QuietWindow();
    window->SetClipList(list.get());
    ASSERT_TRUE(window->Reload(0)) << window->LastError();
    mf::RendererFilter* video = VideoRenderer(*window);
    ASSERT_NE(video, nullptr);
    // compare_exchange succeeds only while first is still −1, so it keeps the first sample's
    // start.
    std::atomic<mf::RefTime> first{-1};
    video->SetSampleTap([&](mf::MediaSample& s) {
        mf::RefTime a = 0, b = 0;
        s.GetTime(a, b);
        mf::RefTime none = -1;
        first.compare_exchange_strong(none, a);
    });
    // A higher preroll count once Play returns shows playing waited for the picture at 90 to be
    // ready.
    const int64_t prerolls = video->Prerolls();
    window->SetPosition(90);
    window->Play();
    EXPECT_GT(video->Prerolls(), prerolls) << "playing began before the picture at 90 was decoded";
    ASSERT_TRUE(WaitFor([&] { return first.load() >= 0; }));
    window->Pause();
    video->SetSampleTap(nullptr);
    // The first rendered sample must be frame 90.
    EXPECT_EQ(Timecode::FromMediaTime(Timecode::ToMediaTime(90) + first.load()), 90);
}

// a and b share the 320×240 format, so reloading a list of both keeps the same graph and filters;
// c at 640×480 forces a rebuild.
TEST_F(PlayerTest, SameFormatKeyReloadsTheSameGraphANewFrameSizeRebuilds) {
    std::string a = Mjpeg("a.avi", 320, 240, 2), b = Mjpeg("b.avi", 320, 240, 2);
    std::string c = Mjpeg("c.avi", 640, 480, 2);
    RefPtr<ClipList> list = new ClipList;
    list->Add(SceneClip(a, 0, 50).get());
    auto window = QuietWindow();
    window->SetClipList(list.get());
    ASSERT_TRUE(window->Reload(0));
    mf::FilterGraph* first = window->Graph();
    auto filters = first->EnumFilters();

    RefPtr<ClipList> two = new ClipList;
    two->Add(SceneClip(a, 0, 50).get());
    two->Add(SceneClip(b, 50, 50).get());
    window->SetClipList(two.get());
    ASSERT_TRUE(window->Reload(0));
    EXPECT_EQ(window->Graph(), first);
    EXPECT_EQ(window->Graph()->EnumFilters(), filters);

    RefPtr<ClipList> three = new ClipList;
    three->Add(SceneClip(a, 0, 50).get());
    three->Add(SceneClip(c, 50, 50).get());
    window->SetClipList(three.get());
    ASSERT_TRUE(window->Reload(0));
    EXPECT_NE(window->Graph()->EnumFilters(), filters);
}

// Entering mode 6 rebuilds; going on to 7 keeps that graph; asking for 3 reads back as 2 and
// rebuilds again.
TEST_F(PlayerTest, VoiceOverModesRebuildOnlyWhenEnteredOrLeft) {
    std::string a = Mjpeg("a.avi", 320, 240, 2);
    RefPtr<ClipList> list = new ClipList;
    list->Add(SceneClip(a, 0, 50).get());
    auto window = QuietWindow();
    window->SetClipList(list.get());
    ASSERT_TRUE(window->Reload(0));
    auto filters = window->Graph()->EnumFilters();
    window->SetMode(6);
    auto voice = window->Graph()->EnumFilters();
    EXPECT_NE(voice, filters);
    window->SetMode(7);
    EXPECT_EQ(window->Graph()->EnumFilters(), voice);
    window->SetMode(3);
    EXPECT_EQ(window->Mode(), 2);
    EXPECT_NE(window->Graph()->EnumFilters(), voice);
}

// The transport on a hand-turned clock, the refresh cycle run by hand.
class TransportTest : public PlayerTest {
protected:
    // The 10-second file gives 250 frames at 25 a second, one 250-frame clip. The player reads
    // time only from now, advanced by hand, and is installed as the editor hooks so transport
    // commands reach it.
    void SetUp() override {
        PlayerTest::SetUp();
        file = Mjpeg("a.avi", 320, 240, 10);
        list = new ClipList;
        list->Add(SceneClip(file, 0, 250).get());
        player = std::make_unique<Player>(QuietWindow(), false);
        player->SetClock([this] { return now; });
        EditorHooks::Install(static_cast<PlayerHooks*>(player.get()));
        movie = std::make_unique<Playee>(Playee::kMovieId, list.get());
        player->SetPlayee(movie.get());
        player->BuildPlayedList();
    }
    // Hooks are uninstalled before the playee and player are destroyed, so they never point at a
    // freed player.
    void TearDown() override {
        EditorHooks::Install(static_cast<PlayerHooks*>(nullptr));
        movie.reset();
        player.reset();
        PlayerTest::TearDown();
    }
    std::string file;
    RefPtr<ClipList> list;
    std::unique_ptr<Player> player;
    std::unique_ptr<Playee> movie;
    int64_t now = 1000;
};

// Each 100 clock units per refresh cycle moves fast play about 25 frames, reaching about 225 after
// nine. A further 200 would pass the end: the position stops at 249, the last frame, and the state
// reads stopped once messages are pumped.
TEST_F(TransportTest, FastPlayMovesTwentyFiveFramesACycleAndEndsStopped) {
    player->SetPosition(0);
    FastPlayCommand().Execute(false);
    EXPECT_EQ(player->GetTransportState(), Player::fastPlaying);
    Time last = 0;
    for (int cycle = 1; cycle <= 9; ++cycle) {
        now += 100;
        player->RefreshCycle();
        Time p = player->GetPosition();
        EXPECT_NEAR(p - last, 25, 1) << "cycle " << cycle;
        last = p;
    }
    now += 200;
    player->RefreshCycle();
    EXPECT_EQ(player->GetPosition(), 249);
    player->PumpMessages();
    EXPECT_EQ(player->GetTransportState(), Player::stopped);
}

// From 60, 300 units of fast reverse would pass the start; the position holds at 0 and stays there
// after the stop.
TEST_F(TransportTest, FastReverseStopsAtTheStartAndStaysThere) {
    player->SetPosition(60);
    FastReverseCommand().Execute(false);
    EXPECT_EQ(player->GetTransportState(), Player::fastReversing);
    now += 300;
    player->RefreshCycle();
    EXPECT_EQ(player->GetPosition(), 0);
    player->PumpMessages();
    EXPECT_EQ(player->GetTransportState(), Player::stopped);
    EXPECT_EQ(player->GetPosition(), 0);
}

TEST_F(TransportTest, LoopPlayRestartsAtTheStartAndPlayAtTheEndStartsOver) {
    player->SetPosition(120);
    player->PlayLoop();
    EXPECT_EQ(player->GetTransportState(), Player::looping);
    // Ending while looping rewinds the movie to 0 and keeps looping.
    player->OnPlayEnded();
    EXPECT_EQ(player->GetTransportState(), Player::looping);
    EXPECT_EQ(movie->GetPosition(), 0);
    player->StopPlaying();

    // Play from the last frame starts over: the command records position 0.
    player->SetPosition(249);
    PlayCommand play;
    play.Execute(false);
    EXPECT_EQ(play.position, 0);
    EXPECT_EQ(player->GetTransportState(), Player::playing);
    player->StopPlaying();
    // Started over from 0, the test's clock standing still: stopped at 0.
    EXPECT_EQ(player->GetPosition(), 0);
    // Previous frame steps back one frame and does nothing at 0.
    player->SetPosition(249);
    PrevFrameCommand().Execute(false);
    EXPECT_EQ(player->GetPosition(), 248);
    player->SetPosition(0);
    PrevFrameCommand().Execute(false);
    EXPECT_EQ(player->GetPosition(), 0);
}

TEST_F(TransportTest, EveryTransportCommandUndoesAndRedoes) {
    Undoer undoer;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> make;
    };
    std::vector<Case> cases = {
        {"seek", [] { return std::make_unique<SeekCommand>(80, 1, 2); }},
        {"next", [] { return std::make_unique<NextFrameCommand>(); }},
        {"prev", [] { return std::make_unique<PrevFrameCommand>(); }},
        {"play", [] { return std::make_unique<PlayCommand>(); }},
        {"stop", [] { return std::make_unique<StopCommand>(); }},
        {"fast", [] { return std::make_unique<FastPlayCommand>(); }},
        {"reverse", [] { return std::make_unique<FastReverseCommand>(); }},
    };
    // Each command runs from position 40; snapshots are taken with playing stopped, after execute
    // and after redo alike. Undo must give back the state before, redo the state after.
    for (const Case& c : cases) {
        player->SetPosition(40);
        PlayerSnapshot before = player->GetState();
        std::unique_ptr<Command> command = c.make();
        command->Execute();
        player->StopPlaying();
        PlayerSnapshot after = player->GetState();
        undoer.Undo();
        EXPECT_EQ(player->GetState(), before) << c.name;
        undoer.Redo();
        player->StopPlaying();
        EXPECT_EQ(player->GetState(), after) << c.name;
    }
}

// Two 100-frame clips, the second trimmed by 100 and selected; with selectionOnly the played list
// holds only that clip, so movie position 130 is 30 in the copy and back again. A position in the
// unselected clip comes back unchanged.
TEST_F(TransportTest, SelectionPositionsMapIntoTheCopyAndBack) {
    RefPtr<ClipList> two = new ClipList;
    two->Add(SceneClip(file, 0, 100).get());
    two->Add(SceneClip(file, 100, 100, 100).get());
    two->GetNth(1)->SetSelected(true);
    movie->SetClipList(two.get());
    movie->selectionOnly = true;
    player->SetPlayee(movie.get());
    player->BuildPlayedList();
    EXPECT_EQ(player->GetSelectedPosition(130), 30);
    EXPECT_EQ(player->GetUnselectedPosition(30), 130);
    EXPECT_EQ(player->GetSelectedPosition(40), 40) << "a position in an unselected clip";
}

// Unknown id 4242 is refused and the current playee kept; a second Playee with the movie id does
// not displace the first in Find.
TEST_F(TransportTest, AnUnknownPlayeeIsRefusedAndADuplicateIdStillFindsTheFirst) {
    EXPECT_FALSE(player->SetPlayee(4242));
    EXPECT_EQ(player->GetPlayee(), movie.get());
    Playee twin(Playee::kMovieId, list.get());
    EXPECT_EQ(Playee::Find(Playee::kMovieId), movie.get());
}

// Many build, play, seek, stop and teardown rounds with the refresh thread
// and the graph's threads running.
TEST_F(PlayerTest, HundredBuildPlaySeekStopTeardownCycles) {
    // Each round has its own player and playee, destroyed at the end of the pass;
    // ORVIK_PLAYER_CYCLES overrides the count of 100.
    std::string a = Mjpeg("a.avi", 160, 120, 1);
    // The log is opened so a thread that does not stop in time leaves "Thread shutdown timeout" in
    // it.
    ASSERT_TRUE(OpenLog(Home(), 0));
    const char* env = std::getenv("ORVIK_PLAYER_CYCLES");
    int cycles = env ? std::atoi(env) : 100;
    for (int i = 0; i < cycles; ++i) {
        RefPtr<ClipList> list = new ClipList;
        list->Add(SceneClip(a, 0, 25).get());
        Player player(QuietWindow(), true);
        Playee playee(Playee::kMovieId, list.get());
        player.SetPlayee(&playee);
        // i%25 and (i×7)%25 vary the positions between rounds, always inside the 25-frame clip.
        player.SetPosition(i % 25);
        player.Start();
        player.SetPosition((i * 7) % 25);
        player.Start();
        player.StopPlaying();
    }
    const std::string log = ReadFile(LogPath());
    // On failure the whole log is printed.
    EXPECT_EQ(log.find("Thread shutdown timeout"), std::string::npos) << log;
}

} // namespace
} // namespace orvik::test
