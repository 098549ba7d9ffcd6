// The graph owner's build side: the topology built for clip lists in each
// mode (walked on the framework's graph by filter names and pin
// connections), the hand-over of clips, the correctness check, and a built
// graph playing to its end.

#include "engine/graph/EngineGraph.h"
#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "base/Timecode.h"
#include "engine/filters/CdFilter.h"
#include "engine/filters/DibSource.h"
#include "engine/filters/MidiSource.h"
#include "engine/graph/EGraphBuilder.h"
#include "engine/graph/EngineContext.h"
#include "media/CdDevice.h"
#include "model/CdAsset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/MidiAsset.h"
#include "model/MovieFormat.h"
#include "model/Scene.h"
#include "model/Transition.h"
#include "model/WaveAsset.h"
#include "platform/mf/EventCode.h"
#include "platform/mf/NullAudioRenderer.h"
#include "platform/mf/NullVideoRenderer.h"
#include "platform/mf/StockFilters.h"
#include "support/CdTestImage.h"
#include "support/MidiTestFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {
namespace {

using mf::PinDirection;

bool Shell(const std::string& command) {
    return std::system((command + " 2>>" + InHome("tools.log")).c_str()) == 0;
}

// A file made by ffmpeg in the test's home.
std::string Make(const std::string& name, const std::string& args) {
    std::string path = InHome(name);
    if (!Shell("ffmpeg -nostdin -v error -y " + args + " " + path))
        return {};
    return path;
}

std::string Mjpeg(const std::string& name, int w, int h, bool sound = false) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string audio =
        sound ? "-f lavfi -i sine=frequency=440:sample_rate=22050 -c:a pcm_s16le " : "";
    return Make(name, "-f lavfi -i testsrc=size=" + size + ":rate=25 " + audio +
                          "-t 2 -c:v mjpeg -q:v 5 " + (sound ? "-shortest" : "-an"));
}

// What was logged from the capture's start.
class LogCapture {
public:
    LogCapture() {
        OpenLog(Home(), 0);
        LogMessage("@@ capture @@\n");
    }
    std::string Text() {
        std::string path = LogPath();
        CloseLog();
        std::string all = ReadFile(path);
        size_t at = all.find("@@ capture @@\n");
        std::string text = at == std::string::npos ? all : all.substr(at + 14);
        OpenLog(Home(), 0);
        LogMessage("@@ capture @@\n");
        return text;
    }
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A movie of 25-frame time: clips are added in list order (track, start).
struct Movie {
    RefPtr<ClipList> list = new ClipList;

    Clip* Add(Asset* asset, Time start, Time duration, int track, bool rollB = false) {
        RefPtr<Clip> c = new Clip(asset, start, track);
        c->SetDuration(duration);
        c->SetRollB(rollB);
        c->ComputeMediaTimes();
        list->Add(c.get());
        list->Relink();
        return c.get();
    }
    Clip* Scene(const std::string& file, Time start, Time duration, bool rollB = false) {
        RefPtr<orvik::Scene> s = new orvik::Scene(file, 0, 50);
        return Add(s.get(), start, duration, 0, rollB);
    }
};

MovieFormat Format(int w = 320, int h = 240) {
    MovieFormat f;
    f.width = w;
    f.height = h;
    f.rate = 25;
    f.scale = 1;
    f.interleave = 0;
    f.includeVideo = 1;
    f.includeAudio = 1;
    f.audioRate = 22050;
    f.audioBits = 16;
    f.audioChannels = 2;
    return f;
}

// The graph's view: each filter by its name, the filters feeding its inputs
// in pin order ("-" for an unconnected input).
struct Topology {
    std::map<std::string, std::vector<std::string>> inputs;
    std::map<std::string, std::string> classOf;

    explicit Topology(mf::FilterGraph& graph) {
        for (const auto& f : graph.EnumFilters()) {
            std::vector<std::string>& in = inputs[f->Name()];
            classOf[f->Name()] = f->ClassName();
            for (int i = 0, n = f->CountPins(PinDirection::kInput); i < n; ++i) {
                mf::Pin* peer = f->FindPin(PinDirection::kInput, i)->ConnectedTo();
                in.push_back(peer ? peer->Filter().Name() : "-");
            }
        }
    }
    size_t CountNamed(const std::string& prefix) const {
        return std::count_if(inputs.begin(), inputs.end(),
                             [&](const auto& e) { return e.first.rfind(prefix, 0) == 0; });
    }
    std::vector<std::string> Feeding(const std::string& name) const {
        auto it = inputs.find(name);
        return it == inputs.end() ? std::vector<std::string>{"<none>"} : it->second;
    }
    // The name of the filter `name`'s output 0 leads to.
    std::string Downstream(mf::FilterGraph& graph, const std::string& name) const {
        auto f = graph.FindFilterByName(name);
        mf::Pin* out = f ? f->FindPin(PinDirection::kOutput, 0) : nullptr;
        mf::Pin* peer = out ? out->ConnectedTo() : nullptr;
        return peer ? peer->Filter().Name() : "-";
    }
};

class EngineGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        Timecode::SetStandard(1);
        NewGraph();
    }
    void TearDown() override {
        owner.Reset();
        graph.reset();
        Timecode::Reset();
    }
    void NewGraph() {
        owner.Reset();
        graph = std::make_unique<EGraphBuilder>();
        graph->Graph().SetDefaultAudioRenderer(mf::StockFilters::kNullAudioRenderer);
        graph->Graph().SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
    }
    bool Build(const ClipList& list, int mode, const MovieFormat& format = Format(),
               Asset* silence = nullptr) {
        NewGraph();
        return owner.Build(*graph, list, format, mode, silence) && owner.LoadClips(list, mode);
    }
    std::set<mf::BaseFilter*> Filters() const {
        std::set<mf::BaseFilter*> out;
        for (const auto& f : graph->Graph().EnumFilters())
            out.insert(f.get());
        return out;
    }
    // Plays the graph with no clock to its completion.
    long PlayToEnd(int timeoutMs = 60000) {
        mf::FilterGraph& g = graph->Graph();
        EXPECT_TRUE(mf::Succeeded(g.SetNoClock()));
        EXPECT_TRUE(mf::Succeeded(g.Run()));
        long code = 0;
        mf::Result r = g.WaitForCompletion(timeoutMs, &code);
        g.Stop();
        return mf::Succeeded(r) ? code : -1;
    }

    EngineGraph owner;
    std::unique_ptr<EGraphBuilder> graph;
    LogCapture log;
};

// ---- Topology ----

TEST_F(EngineGraphTest, EmptyMovieInPreviewBuildsTheFullTopology) {
    Movie movie;
    ASSERT_TRUE(Build(*movie.list, 2));
    Topology t(graph->Graph());
    mf::FilterGraph& g = graph->Graph();

    // Two rolls: a multiplexor each, fed by its graphics Dib source, into the
    // video mixer.
    EXPECT_EQ(t.Feeding("Multiplexor"), std::vector<std::string>{"DibSource"});
    EXPECT_EQ(t.Feeding("Multiplexor 0001"), std::vector<std::string>{"DibSource 0001"});
    EXPECT_EQ(t.Feeding("VideoMixer"),
              (std::vector<std::string>{"Multiplexor", "Multiplexor 0001"}));
    // The titles: two Dib sources into the title mixer.
    EXPECT_EQ(t.Feeding("VideoMixer 0001"),
              (std::vector<std::string>{"DibSource 0002", "DibSource 0003"}));
    EXPECT_EQ(t.Feeding("Keyer"), (std::vector<std::string>{"VideoMixer", "VideoMixer 0001"}));
    // The own filters' instance names.
    EXPECT_EQ(t.classOf["VideoMixer"].rfind("VidMxr", 0), 0u);
    EXPECT_EQ(t.classOf["Keyer"].rfind("Keyer", 0), 0u);
    // The keyer's output reaches the video renderer (through a converter
    // when needed).
    EFilter keyer(g.FindFilterByName("Keyer"), graph.get());
    EXPECT_EQ(keyer.LastDownstream().QueryName(), mf::StockFilters::kVideoRenderer);
    // The sound: the audio mixer with one silent own source per sound chain
    // (scene sound A and B, effects, music), rendered.
    EXPECT_EQ(t.Feeding("AudioMixer"),
              (std::vector<std::string>{"AudioSource", "AudioSource 0001", "AudioSource 0002",
                                        "AudioSource 0003"}));
    EFilter mixer(g.FindFilterByName("AudioMixer"), graph.get());
    EXPECT_EQ(mixer.LastDownstream().QueryName(), mf::StockFilters::kNullAudioRenderer);
    EXPECT_EQ(t.CountNamed("DibSource"), 4u);
    EXPECT_EQ(t.CountNamed("AudioSource"), 4u);
    EXPECT_EQ(t.CountNamed("VideoSource"), 0u);
    EXPECT_EQ(t.CountNamed("Sequencer"), 0u);
    EXPECT_TRUE(owner.HasPicture());
    // Dib sources, both video mixers, keyer, audio mixer and the four
    // sources take part in the broadcasts; multiplexors do not.
    EXPECT_EQ(owner.FilterList().size(), 4u + 2u + 1u + 1u + 4u);
    // A preview graph that has B rolls can take a transition without a
    // rebuild, and an empty movie ends at once.
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    movie.Add(dissolve.get(), 0, 10, 0);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    EXPECT_FALSE(owner.IsGraphCorrect(*movie.list, 2, false));
}

TEST_F(EngineGraphTest, VideoFilesGetOneOwnSourcePerFrameSizeAndAStockSourceOtherwise) {
    std::string a = Mjpeg("a.avi", 320, 240), b = Mjpeg("b.avi", 320, 240);
    std::string c = Mjpeg("c.avi", 640, 480);
    std::string h264 = Make("d.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v libx264 "
                                     "-pix_fmt yuv420p -an");
    ASSERT_FALSE(a.empty() || b.empty() || c.empty() || h264.empty());
    const std::string missing = InHome("missing.avi");
    Movie movie;
    movie.Scene(a, 0, 25);
    movie.Scene(b, 25, 25);
    movie.Scene(c, 50, 25);
    movie.Scene(h264, 75, 25);
    movie.Scene(missing, 100, 25);
    ASSERT_TRUE(Build(*movie.list, 2));
    for (int roll : {0, 1}) {
        const ECutManager& chain = owner.VideoChain(roll);
        // One per frame size, and one that plays the missing file black.
        EXPECT_EQ(chain.VideoSources().size(), 3u) << roll;
        ASSERT_EQ(chain.Sequencers().size(), 1u) << roll;
        EXPECT_EQ(chain.Sequencers().front().File(), h264);
        EXPECT_TRUE(chain.Sequencers().front().IsVideo());
        EXPECT_EQ(chain.MixerIndex(), roll ? 1 : 0);
        // Every file, the missing one too, is loaded.
        for (const std::string& f : {a, b, c, h264, missing})
            EXPECT_EQ(chain.Files().at(f), ECutManager::kLoaded) << f;
    }
    Topology t(graph->Graph());
    // Roll A: three video sources, the H.264 sequencer and the Dib source.
    std::vector<std::string> rollA = t.Feeding("Multiplexor");
    ASSERT_EQ(rollA.size(), 5u);
    EXPECT_EQ(std::count_if(rollA.begin(), rollA.end(),
                            [](const std::string& n) { return n.rfind("VideoSource", 0) == 0; }),
              3);
    EXPECT_EQ(std::count_if(rollA.begin(), rollA.end(),
                            [](const std::string& n) { return n.rfind("Sequencer", 0) == 0; }),
              1);
    // The sequencer reads the stock source of the file.
    std::string sequencer = *std::find_if(rollA.begin(), rollA.end(), [](const std::string& n) {
        return n.rfind("Sequencer", 0) == 0;
    });
    // Up from the sequencer (through any converter) to the file's source.
    EFilter top(graph->Graph().FindFilterByName(sequencer), graph.get());
    while (top.Upstream())
        top = top.Upstream();
    EXPECT_EQ(top.QueryName(), h264);
    // The missing file is logged (and no stock source is tried for it); the
    // graph does not ask to be rebuilt for it.
    std::string text = log.Text();
    EXPECT_NE(text.find("ECutManager: can't read '" + missing + "'"), std::string::npos);
    EXPECT_EQ(text.find("CreateSequencer: " + missing), std::string::npos);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
}

TEST_F(EngineGraphTest, AKnownFormatReloadsTheSameFiltersAndANewFrameSizeAsksForARebuild) {
    std::string a = Mjpeg("a.avi", 320, 240);
    std::string other = Make("other.avi", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 "
                                          "-c:v libx264 -pix_fmt yuv420p -an");
    std::string big = Mjpeg("big.avi", 176, 144);
    ASSERT_FALSE(a.empty() || other.empty() || big.empty());
    Movie movie;
    movie.Scene(a, 0, 25);
    ASSERT_TRUE(Build(*movie.list, 2));
    std::set<mf::BaseFilter*> before = Filters();

    // Same frame size and depth, another codec: the existing video source
    // plays it.
    movie.Scene(other, 25, 25);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    ASSERT_TRUE(owner.LoadClips(*movie.list, 2));
    EXPECT_EQ(Filters(), before);
    EXPECT_EQ(owner.VideoChain(0).Files().at(other), ECutManager::kLoaded);

    // A new frame size needs a new source.
    movie.Scene(big, 50, 25);
    EXPECT_FALSE(owner.IsGraphCorrect(*movie.list, 2, true));
    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_EQ(owner.VideoChain(0).VideoSources().size(), 2u);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
}

TEST_F(EngineGraphTest, AnUnreadableVideoFileIsLoggedAndNeverAsksForARebuild) {
    std::string a = Mjpeg("a.avi", 320, 240);
    std::string junk = InHome("junk.avi");
    std::ofstream(junk) << "RIFF this is no movie";
    Movie movie;
    movie.Scene(a, 0, 25);
    ASSERT_TRUE(Build(*movie.list, 2));
    movie.Scene(junk, 25, 25);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    EXPECT_EQ(owner.VideoChain(0).Files().at(junk), ECutManager::kLoaded);
    EXPECT_EQ(Count(log.Text(), "ECutManager: can't read '" + junk + "'\n"), 1u);
    // Built with it from the start, the build succeeds and plays around it.
    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
}

// ---- Rolls (file output: preview always has both rolls) ----

TEST_F(EngineGraphTest, Mode5RollsFollowTheTransitionsOfTheVideoTrack) {
    std::string a = Mjpeg("a.avi", 320, 240), b = Mjpeg("b.avi", 320, 240);
    ASSERT_FALSE(a.empty() || b.empty());
    owner.SetFileOutputConnector(
        [](EGraphBuilder&, mf::BaseFilter*, mf::BaseFilter*) { return true; });
    Movie movie;
    movie.Scene(a, 0, 25);
    movie.Scene(b, 25, 25);
    ASSERT_TRUE(Build(*movie.list, 5));
    EXPECT_EQ(owner.VideoChain(0).MixerIndex(), -1);
    EXPECT_FALSE(owner.Needed().videoB);
    EXPECT_FALSE(owner.VideoMultiplexor(1));
    EXPECT_FALSE(owner.VideoMixer());
    EXPECT_EQ(owner.VideoChain(0).VideoSources().front().MixerIndex(), -1);

    // One transition on track 0: the graph cannot play it.
    Movie rolled;
    rolled.Scene(a, 0, 25);
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    rolled.Add(dissolve.get(), 20, 5, 0);
    rolled.Scene(b, 20, 25, true);
    EXPECT_FALSE(owner.IsGraphCorrect(*rolled.list, 5, true));
    ASSERT_TRUE(Build(*rolled.list, 5));
    EXPECT_EQ(owner.VideoChain(0).MixerIndex(), 0);
    EXPECT_EQ(owner.VideoChain(1).MixerIndex(), 1);
    EXPECT_EQ(owner.VideoChain(0).VideoSources().front().MixerIndex(), 0);
    EXPECT_EQ(owner.VideoChain(1).VideoSources().front().MixerIndex(), 1);
    Topology t(graph->Graph());
    EXPECT_EQ(t.Feeding("VideoMixer"),
              (std::vector<std::string>{"Multiplexor", "Multiplexor 0001"}));
    EXPECT_TRUE(owner.IsGraphCorrect(*rolled.list, 5, true));
}

TEST_F(EngineGraphTest, Mode5TitleTrackWithAndWithoutTransitions) {
    std::string bmp = Make("t.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    ASSERT_FALSE(bmp.empty());
    owner.SetFileOutputConnector(
        [](EGraphBuilder&, mf::BaseFilter*, mf::BaseFilter*) { return true; });
    RefPtr<GraphicAsset> back = new GraphicAsset(bmp, 50);
    RefPtr<GraphicAsset> t1 = new GraphicAsset(bmp, 25), t2 = new GraphicAsset(bmp, 25);
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    struct Case {
        bool transition;
        size_t dibSources; // titles only
        std::vector<std::string> keyerInputs;
    };
    for (const Case& c : {Case{false, 1, {"Multiplexor", "DibSource 0001"}},
                          Case{true, 2, {"Multiplexor", "VideoMixer"}}}) {
        Movie movie;
        movie.Add(back.get(), 0, 50, 0);
        movie.Add(t1.get(), 0, 25, 1);
        if (c.transition)
            movie.Add(dissolve.get(), 20, 5, 1);
        movie.Add(t2.get(), c.transition ? 20 : 25, 25, 1, c.transition);
        ASSERT_TRUE(Build(*movie.list, 5)) << c.transition;
        Topology t(graph->Graph());
        EXPECT_EQ(t.CountNamed("DibSource"), 1 + c.dibSources) << c.transition;
        EXPECT_EQ(t.Feeding("Keyer"), c.keyerInputs) << c.transition;
        if (c.transition) {
            EXPECT_EQ(t.Feeding("VideoMixer"),
                      (std::vector<std::string>{"DibSource 0001", "DibSource 0002"}));
            EXPECT_EQ(owner.TitleSource(0).MixerIndex(), 0);
            EXPECT_EQ(owner.TitleSource(1).MixerIndex(), 1);
        } else {
            EXPECT_EQ(owner.TitleSource(0).MixerIndex(), -1);
            // A transition added later asks for the title mixer.
            Movie more;
            more.Add(back.get(), 0, 50, 0);
            more.Add(t1.get(), 0, 25, 1);
            more.Add(dissolve.get(), 20, 5, 1);
            more.Add(t2.get(), 20, 25, 1, true);
            EXPECT_FALSE(owner.IsGraphCorrect(*more.list, 5, true));
        }
    }
}

// ---- File output and voice-over ----

TEST_F(EngineGraphTest, Mode5WithoutVideoBuildsNoPictureAndASilentSoundStream) {
    std::string bmp = Make("t.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    ASSERT_FALSE(bmp.empty());
    std::shared_ptr<mf::NullAudioRenderer> sink;
    mf::BaseFilter* gotVideo = reinterpret_cast<mf::BaseFilter*>(1);
    mf::BaseFilter* gotAudio = nullptr;
    owner.SetFileOutputConnector([&](EGraphBuilder& g, mf::BaseFilter* video,
                                     mf::BaseFilter* audio) {
        gotVideo = video;
        gotAudio = audio;
        if (!audio)
            return false;
        sink = std::make_shared<mf::NullAudioRenderer>();
        sink->SetRecording(true);
        return g.AddFilter(sink, "Sink") &&
               g.Connect(EPin(audio->shared_from_this(), audio->FindPin(PinDirection::kOutput, 0)),
                         EPin(sink, sink->FindPin(PinDirection::kInput, 0)));
    });
    MovieFormat format = Format();
    format.includeVideo = 0;
    // One second of a still picture: the movie's length, with no sound clip.
    RefPtr<GraphicAsset> still = new GraphicAsset(bmp, 25);
    Movie movie;
    movie.Add(still.get(), 0, 25, 0);
    ASSERT_TRUE(Build(*movie.list, 5, format));
    EXPECT_FALSE(owner.HasPicture());
    EXPECT_EQ(gotVideo, nullptr);
    ASSERT_NE(gotAudio, nullptr);
    Topology t(graph->Graph());
    EXPECT_EQ(t.CountNamed("DibSource"), 0u);
    EXPECT_EQ(t.CountNamed("Multiplexor"), 0u);
    EXPECT_EQ(t.Feeding("AudioMixer"), std::vector<std::string>{"AudioSource"});
    EXPECT_EQ(owner.SceneSoundChain(0).AudioSources().size(), 1u);
    // Mode 5 has no picture part to ask for: a graphic does not rebuild.
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 5, true));

    ASSERT_EQ(PlayToEnd(), mf::kEcComplete);
    std::vector<uint8_t> pcm = sink->Pcm();
    // One second of 22 050 Hz 16-bit stereo silence.
    EXPECT_EQ(pcm.size(), 22050u * 4u);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](uint8_t v) { return v == 0; }));

    // Without audio nor video there is nothing to build.
    format.includeAudio = 0;
    EXPECT_FALSE(Build(*movie.list, 5, format));
}

TEST_F(EngineGraphTest, VoiceOverModesBuildNoSoundAndAGraphWithSoundIsNotCorrect) {
    std::string a = Mjpeg("a.avi", 320, 240, true);
    std::string wav = Make("fx.wav", "-f lavfi -i sine=frequency=300:sample_rate=22050 -t 1");
    ASSERT_FALSE(a.empty() || wav.empty());
    RefPtr<WaveAsset> fx = new WaveAsset(wav);
    Movie movie;
    movie.Scene(a, 0, 25);
    movie.Add(fx.get(), 0, 25, 3);
    ASSERT_TRUE(movie.list->GetClips().front()->GetAsset()->HasAudio());
    for (int mode : {6, 7}) {
        ASSERT_TRUE(Build(*movie.list, mode)) << mode;
        Topology t(graph->Graph());
        EXPECT_EQ(t.CountNamed("AudioMixer"), 0u) << mode;
        EXPECT_EQ(t.CountNamed("AudioSource"), 0u) << mode;
        EXPECT_TRUE(owner.HasPicture());
        // The scene's sound is not wanted here: no rebuild for it.
        EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, mode, true)) << mode;
    }
    // A preview graph has sound: in voice-over it is not correct.
    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    EXPECT_FALSE(owner.IsGraphCorrect(*movie.list, 6, true));
    EXPECT_FALSE(owner.IsGraphCorrect(*movie.list, 7, true));
}

TEST_F(EngineGraphTest, SoundOnTheVideoTrackIsLoggedAndDoesNotRebuild) {
    std::string wav = Make("fx.wav", "-f lavfi -i sine=frequency=300:sample_rate=22050 -t 1");
    std::string quiet = Make("quiet.wav", "-f lavfi -i anullsrc=r=22050:cl=mono -t 1");
    ASSERT_FALSE(wav.empty() || quiet.empty());
    RefPtr<WaveAsset> silence = new WaveAsset(quiet);
    RefPtr<WaveAsset> fx = new WaveAsset(wav);
    Movie movie;
    movie.Add(silence.get(), 0, 25, 0);
    NewGraph();
    ASSERT_TRUE(owner.Build(*graph, *movie.list, Format(), 2, silence.get()));
    EXPECT_EQ(owner.SceneSoundChain(0).Files().at(quiet), ECutManager::kLoaded);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    movie.Add(fx.get(), 25, 25, 0);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    EXPECT_NE(log.Text().find("PlayerWnd::IsGraphCorrect: sound on video track\n"),
              std::string::npos);
}

// With the application's CD device a CD clip on the music track makes the
// preview carry the CD filter and a volume filter driving its volume; the
// voice-over modes carry neither, and a graph without them is not correct
// once a CD clip comes.
TEST_F(EngineGraphTest, ACdClipBuildsTheCdFilterWithItsVolumeFilter) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    ASSERT_FALSE(image.cue.empty());
    CdDevice device(image.cue);
    TheServices().cdDevice = &device;
    ASSERT_EQ(device.GetIdentity(), "7000702");
    RefPtr<CdAsset> cd = new CdAsset("7000702", 1, "Track 2", 0, 100);
    cd->SetFileName("Tones");
    RefPtr<CdAsset> other = new CdAsset("1234", 0, "Track 1", 0, 100);
    other->SetFileName("Another disc");
    Movie movie;
    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_FALSE(owner.Needed().cd);
    movie.Add(cd.get(), 0, 25, 4);
    movie.Add(other.get(), 25, 25, 4);
    EXPECT_FALSE(owner.IsGraphCorrect(*movie.list, 2, true));

    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_TRUE(owner.Needed().cd);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    Topology t(graph->Graph());
    EXPECT_EQ(t.CountNamed("Cd"), 1u);
    EXPECT_EQ(t.CountNamed("Volume"), 1u);
    ASSERT_TRUE(owner.Cd());
    ASSERT_TRUE(owner.CdVolume());
    EXPECT_EQ(owner.CdVolume().TrackId(), 4);
    const auto& list = owner.FilterList();
    EXPECT_NE(std::find(list.begin(), list.end(), &owner.Cd()), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), &owner.CdVolume()), list.end());
    // The volume filter drives the CD filter's own volume control.
    CdFilter* filter = owner.Cd().Filter();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(EVolume::FindVolumeControl(owner.Cd()).get(), filter->BasicAudio().get());
    // The CD clips go to the filter, also the other disc's (the filter plays
    // only the disc in the drive); the music track's own source gets none.
    mf::RefTime stop = 0;
    filter->Position().GetStopPosition(&stop);
    EXPECT_EQ(stop, Timecode::ToMediaTime(50));
    // In voice-over the CD part is neither built nor wanted (the picture
    // plays alone).
    std::string picture = Make("t.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    ASSERT_FALSE(picture.empty());
    RefPtr<GraphicAsset> still = new GraphicAsset(picture, 50);
    movie.Add(still.get(), 0, 50, 1);
    for (int mode : {6, 7}) {
        ASSERT_TRUE(Build(*movie.list, mode)) << mode;
        EXPECT_FALSE(owner.Needed().cd) << mode;
        EXPECT_EQ(Topology(graph->Graph()).CountNamed("Cd"), 0u) << mode;
        EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, mode, true)) << mode;
    }
    owner.Reset();
    graph.reset();
    TheServices().cdDevice = nullptr;
}

// The build takes the CD device from its graph's context, not from the
// running program: a context with a device builds the CD part while the
// program has none, and one without builds none while the program has one.
TEST_F(EngineGraphTest, TheBuildTakesTheCdDeviceFromItsContext) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    ASSERT_FALSE(image.cue.empty());
    CdDevice device(image.cue);
    RefPtr<CdAsset> cd = new CdAsset("7000702", 1, "Track 2", 0, 100);
    cd->SetFileName("Tones");
    Movie movie;
    movie.Add(cd.get(), 0, 25, 4);
    auto buildIn = [&](const EngineContext& context) {
        owner.Reset();
        graph = std::make_unique<EGraphBuilder>(context);
        graph->Graph().SetDefaultAudioRenderer(mf::StockFilters::kNullAudioRenderer);
        graph->Graph().SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
        return owner.Build(*graph, *movie.list, Format(), 2, nullptr) &&
               owner.LoadClips(*movie.list, 2);
    };
    ASSERT_EQ(TheServices().cdDevice, nullptr);
    EngineContext context = EngineContext::FromServices();
    EXPECT_EQ(context.cdDevice, nullptr);
    context.cdDevice = &device;
    ASSERT_TRUE(buildIn(context));
    EXPECT_TRUE(owner.Needed().cd);
    EXPECT_EQ(Topology(graph->Graph()).CountNamed("Cd"), 1u);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));

    TheServices().cdDevice = &device;
    EXPECT_EQ(EngineContext::FromServices().cdDevice, &device);
    context.cdDevice = nullptr;
    ASSERT_TRUE(buildIn(context));
    EXPECT_FALSE(owner.Needed().cd);
    EXPECT_EQ(Topology(graph->Graph()).CountNamed("Cd"), 0u);
    // Correct for its own context, which has no device to play the disc.
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    owner.Reset();
    graph.reset();
    TheServices().cdDevice = nullptr;
}

TEST_F(EngineGraphTest, ACdIsNotNeededWithoutACdDevice) {
    RefPtr<CdAsset> cd = new CdAsset("My CD", 1, "Track 1", 0, 100);
    cd->SetFileName("cdaudio");
    Movie movie;
    movie.Add(cd.get(), 0, 25, 4);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Build(*movie.list, 2));
        EXPECT_FALSE(owner.Needed().cd);
        EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    }
    Topology t(graph->Graph());
    EXPECT_EQ(t.CountNamed("Cd"), 0u);
    EXPECT_EQ(t.CountNamed("Volume"), 0u);
    std::string text = log.Text();
    EXPECT_EQ(Count(text, "EngineGraph: CD not available\n"), 1u);
}

// The filter that `from`'s output 0 leads to (null when unconnected).
mf::BaseFilter* Next(const mf::BaseFilter* from) {
    mf::Pin* out =
        from ? const_cast<mf::BaseFilter*>(from)->FindPin(PinDirection::kOutput, 0) : nullptr;
    mf::Pin* peer = out ? out->ConnectedTo() : nullptr;
    return peer ? &peer->Filter() : nullptr;
}

TEST_F(EngineGraphTest, AMidiClipBuildsTheMidiChainIntoTheMixerWithItsVolumeFilter) {
    const std::string tune = InHome("tune.mid"), other = InHome("other.mid");
    ASSERT_TRUE(WriteFileBytes(tune, TwoSecondMidi()));
    ASSERT_TRUE(WriteFileBytes(other, TwoSecondMidi()));
    RefPtr<MidiAsset> midi = new MidiAsset(tune);
    RefPtr<MidiAsset> second = new MidiAsset(other);
    Movie movie;
    owner.switches.midi = true;
    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_FALSE(owner.Needed().midi);
    movie.Add(midi.get(), 25, 50, 4);
    // A MIDI clip arrives: the graph has no MIDI part to play it.
    EXPECT_FALSE(owner.IsGraphCorrect(*movie.list, 2, true));

    ASSERT_TRUE(Build(*movie.list, 2));
    EXPECT_TRUE(owner.Needed().midi);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));
    // MIDI source -> MIDI multiplexor -> a further input of the sound mixer.
    ASSERT_EQ(owner.MidiChain().AudioSources().size(), 1u);
    const EAudioSource& source = owner.MidiChain().AudioSources().front();
    EXPECT_STREQ(source.Name(), "MidiSource");
    EXPECT_EQ(source.TrackId(), 4);
    EXPECT_EQ(source.MixerIndex(), -1);
    ASSERT_TRUE(owner.MidiMultiplexor());
    EXPECT_EQ(Next(source.Get()), owner.MidiMultiplexor().Get());
    EXPECT_EQ(Next(owner.MidiMultiplexor().Get()), owner.AudioMixer().Get());
    // The volume filter drives the MIDI source's own volume.
    ASSERT_TRUE(owner.MidiVolume());
    EXPECT_EQ(owner.MidiVolume().TrackId(), 4);
    auto* midiSource = dynamic_cast<MidiSource*>(source.Get());
    ASSERT_NE(midiSource, nullptr);
    EXPECT_EQ(EVolume::FindVolumeControl(owner.MidiChain()).get(), midiSource->Volume().get());
    const auto& list = owner.FilterList();
    for (const EFilter* f :
         {static_cast<const EFilter*>(&owner.MidiMultiplexor()),
          static_cast<const EFilter*>(&source), static_cast<const EFilter*>(&owner.MidiVolume())})
        EXPECT_NE(std::find(list.begin(), list.end(), f), list.end()) << f->Name();
    // The one source plays every MIDI file: a second file needs no rebuild.
    movie.Add(second.get(), 80, 10, 4);
    EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, 2, true));

    // With the switch off, and outside preview, there is no MIDI part.
    struct Case {
        bool midi;
        int mode;
    } cases[] = {{false, 2}};
    for (const Case& c : cases) {
        owner.switches.midi = c.midi;
        ASSERT_TRUE(Build(*movie.list, c.mode)) << c.mode;
        EXPECT_FALSE(owner.Needed().midi) << c.mode;
        EXPECT_FALSE(owner.MidiMultiplexor()) << c.mode;
        EXPECT_TRUE(owner.IsGraphCorrect(*movie.list, c.mode, true)) << c.mode;
    }
}

// Played through the graph without any conforming: the synthesized MIDI
// sounds at the clip's place and nowhere else.
TEST_F(EngineGraphTest, AMidiClipSoundsAtItsPlaceInAPlayedPreview) {
    const std::string tune = InHome("tune.mid");
    ASSERT_TRUE(WriteFileBytes(tune, TwoSecondMidi()));
    RefPtr<MidiAsset> midi = new MidiAsset(tune);
    ASSERT_TRUE(midi->GetRenderedFileName().empty());
    Movie movie;
    movie.Add(midi.get(), 25, 50, 4); // 1 s to 3 s
    owner.switches.midi = true;
    owner.switches.video = owner.switches.graphics = owner.switches.titles = false;
    // The volume filter follows the graph's clock, and this run has none.
    owner.switches.volumeFilters = false;
    ASSERT_TRUE(Build(*movie.list, 2));
    ASSERT_TRUE(owner.InitialSeek(2));
    auto renderer = std::dynamic_pointer_cast<mf::NullAudioRenderer>(
        graph->Graph().FindFilterByName(mf::StockFilters::kNullAudioRenderer));
    ASSERT_TRUE(renderer);
    renderer->SetRecording(true);
    ASSERT_EQ(PlayToEnd(10000), mf::kEcComplete);
    std::vector<uint8_t> bytes = renderer->Pcm();
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    // 22 050 Hz stereo: the movie's three seconds.
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 2 / 22050, 3.0, 0.05);
    auto peak = [&](double a, double b) {
        int p = 0;
        for (size_t i = static_cast<size_t>(a * 22050) * 2;
             i < std::min(pcm.size(), static_cast<size_t>(b * 22050) * 2); ++i)
            p = std::max(p, std::abs(static_cast<int>(pcm[i])));
        return p;
    };
    EXPECT_EQ(peak(0, 0.99), 0);
    EXPECT_GT(peak(1.0, 2.0), 1000); // the chord sounds
}

TEST_F(EngineGraphTest, AVolumeFilterWithoutAVolumeControlIsSkipped) {
    Movie movie;
    ASSERT_TRUE(Build(*movie.list, 2));
    // A sound that reaches no volume control (a MIDI chain that connected
    // nothing): no volume filter, and the build goes on.
    EMultiplexor lonely;
    ASSERT_TRUE(lonely.Create(*graph));
    EVolume volume;
    const size_t before = owner.FilterList().size();
    EXPECT_TRUE(owner.AttachVolume(*graph, volume, lonely, 4));
    EXPECT_FALSE(volume);
    EXPECT_EQ(owner.FilterList().size(), before);
    EXPECT_NE(log.Text().find("no volume filter"), std::string::npos);
    // The audio mixer's sound reaches the renderer's volume: the filter
    // drives it.
    EXPECT_TRUE(owner.AttachVolume(*graph, volume, owner.AudioMixer(), 4));
    EXPECT_TRUE(volume);
    EXPECT_EQ(owner.FilterList().size(), before + 1);
    EXPECT_EQ(owner.FilterList().back(), &volume);
    lonely.Reset();
    volume.Reset();
    owner.Reset();
}

// ---- Checks, walks and helpers ----

TEST_F(EngineGraphTest, TheResultCheckLogsAndRaisesOnlyWhenFatal) {
    EXPECT_TRUE(CheckResult(mf::kOk, "Fine"));
    EXPECT_FALSE(CheckResult(mf::kFail, "EFilter::GetPin"));
    try {
        CheckResult(mf::kNoInterface, "QI IOrvikSequencer", true);
        ADD_FAILURE() << "no exception";
    } catch (const ComException& e) {
        EXPECT_EQ(e.Operation(), "QI IOrvikSequencer");
        EXPECT_EQ(e.Result(), mf::kNoInterface);
    }
    char line[200];
    std::snprintf(line, sizeof line, "FAILED %08x: %s  EFilter::GetPin\n",
                  static_cast<uint32_t>(mf::kFail), mf::ResultText(mf::kFail));
    std::string text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("  QI IOrvikSequencer\n"), std::string::npos);
}

TEST_F(EngineGraphTest, SampleDurationFollowsTheRate) {
    MovieFormat f = Format();
    EXPECT_EQ(EngineGraph::SampleDuration(f), 400000);
    f.rate = 30000;
    f.scale = 1001;
    EXPECT_EQ(EngineGraph::SampleDuration(f), 333666);
    f.rate = 0;
    f.scale = 1;
    EXPECT_EQ(EngineGraph::SampleDuration(f), 10000000);
    EXPECT_NE(log.Text().find("PlayerWnd::GetSampleDuration, rate = 0\n"), std::string::npos);
}

TEST_F(EngineGraphTest, ChainDumpsTheFiltersThroughOneFilter) {
    Movie movie;
    ASSERT_TRUE(Build(*movie.list, 2));
    owner.VideoMixer().Chain();
    std::string text = log.Text();
    size_t at = text.find("Chain: \n");
    ASSERT_NE(at, std::string::npos) << text;
    std::string dump = text.substr(at);
    // From the top (the roll's Dib source) down to the renderer.
    // 320 x 240 x 24 bits x 25 frames a second = 46 080 000 bits a second.
    const std::string key = " Video 320-240-24 dr: 46080000, tpf: 40\n";
    EXPECT_EQ(dump, "Chain: \n"
                    "    DibSource     I:0, O:1" +
                        key + "    Multiplexor     I:1, O:1" + key + " ** VideoMixer **  I:2, O:1" +
                        key + "    Keyer     I:2, O:1" + key +
                        "    Video Renderer     I:1, O:0 \n");
}

TEST_F(EngineGraphTest, VideoFifoGoesInFrontOfTheRenderer) {
    owner.switches.videoFifo = true;
    owner.switches.audioFifo = true;
    Movie movie;
    ASSERT_TRUE(Build(*movie.list, 2));
    mf::FilterGraph& g = graph->Graph();
    EFilter keyer(g.FindFilterByName("Keyer"), graph.get());
    EFilter renderer = keyer.LastDownstream();
    EXPECT_EQ(renderer.QueryName(), mf::StockFilters::kVideoRenderer);
    EFilter before = renderer.Upstream();
    if (before.QueryName() == mf::StockFilters::kColorSpaceConverter)
        before = before.Upstream();
    EXPECT_EQ(before.QueryName(), "Fifo");
    EFilter mixer(g.FindFilterByName("AudioMixer"), graph.get());
    EXPECT_EQ(mixer.LastDownstream().Upstream().QueryName(), "Fifo 0001");
}

// ---- Playing a built graph ----

TEST_F(EngineGraphTest, ABuiltPreviewStreamsToItsEnd) {
    std::string a = Mjpeg("a.avi", 320, 240), b = Mjpeg("b.avi", 320, 240);
    std::string bmp = Make("t.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    std::string wav = Make("fx.wav", "-f lavfi -i sine=frequency=300:sample_rate=22050 -t 1");
    ASSERT_FALSE(a.empty() || b.empty() || bmp.empty() || wav.empty());
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    RefPtr<GraphicAsset> title = new GraphicAsset(bmp, 25);
    RefPtr<WaveAsset> fx = new WaveAsset(wav);
    Movie movie;
    movie.Scene(a, 0, 25);
    movie.Add(dissolve.get(), 20, 5, 0);
    movie.Scene(b, 20, 25, true); // ends at frame 45
    movie.Add(title.get(), 10, 20, 1);
    movie.Add(fx.get(), 5, 25, 3);
    ASSERT_TRUE(Build(*movie.list, 2));
    ASSERT_TRUE(owner.InitialSeek(2));
    auto renderer = std::dynamic_pointer_cast<mf::NullVideoRenderer>(
        graph->Graph().FindFilterByName(mf::StockFilters::kVideoRenderer));
    ASSERT_TRUE(renderer);
    renderer->SetRecording(true);
    EXPECT_EQ(PlayToEnd(), mf::kEcComplete);
    // Every frame of the 45-frame movie reaches the renderer.
    EXPECT_EQ(renderer->FrameCount(), 45u);
    // Played again from the start after a new hand-over.
    ASSERT_TRUE(owner.LoadClips(*movie.list, 2));
    mf::RefTime zero = 0;
    graph->Graph().SetPositions(&zero, 1, nullptr, 0);
    EXPECT_EQ(PlayToEnd(), mf::kEcComplete);
}

// The Dib sources read pictures made on the application thread: while the
// graph plays, that thread asks the same graphic for pictures of other sizes
// (as the storyboard's picons do) and hands new feeds over.
TEST_F(EngineGraphTest, TitlesPlayWhileTheApplicationThreadUsesTheirGraphic) {
    std::string bmp = Make("t.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    ASSERT_FALSE(bmp.empty());
    RefPtr<GraphicAsset> title = new GraphicAsset(bmp, 100);
    Movie movie;
    movie.Add(title.get(), 0, 100, 0);
    movie.Add(title.get(), 0, 100, 1);
    ASSERT_TRUE(Build(*movie.list, 2));
    mf::FilterGraph& g = graph->Graph();
    ASSERT_TRUE(mf::Succeeded(g.SetNoClock()));
    ASSERT_TRUE(mf::Succeeded(g.Run()));
    long code = 0;
    int rounds = 0;
    // Until the graph completes, the title's pictures are asked for and the
    // clips reloaded between looks.
    const bool completed = WaitFor(
        [&] {
            if (mf::Succeeded(g.WaitForCompletion(0, &code)))
                return true;
            title->GetPicture(80 + rounds % 7, 60, 24);
            if (rounds % 10 == 0)
                owner.LoadClips(*movie.list, 2);
            ++rounds;
            return false;
        },
        120000);
    g.Stop();
    ASSERT_TRUE(completed) << "the graph did not complete; " << rounds << " rounds";
    EXPECT_EQ(code, mf::kEcComplete);
    EXPECT_EQ(log.Text().find("DibStream: no picture for a clip"), std::string::npos);
}

} // namespace
} // namespace orvik::test
