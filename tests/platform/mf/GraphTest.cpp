// The filter graph: names, connection with and without converters,
// rendering, completion counted once per filter and run, seeking passed to
// renderers and pinless filters, volume and the headless video window.

#include "platform/mf/EventCode.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/NullAudioRenderer.h"
#include "platform/mf/NullVideoRenderer.h"
#include "platform/mf/StockFilters.h"
#include "support/TestHome.h"

#include "MfTestFilters.h"

#include <gtest/gtest.h>

namespace orvik::mf {
namespace {

using orvik::test::WaitFor;

// Lists filter names in the order EnumFilters gives them, which the tests below expect to be the
// order of adding.
std::vector<std::string> Names(const FilterGraph& g) {
    std::vector<std::string> names;
    for (auto& f : g.EnumFilters())
        names.push_back(f->Name());
    return names;
}

// Events waiting now, by code.
std::vector<long> DrainEvents(FilterGraph& g) {
    std::vector<long> codes;
    long code;
    // A zero timeout makes GetEvent return at once when the queue is empty, so this takes only
    // what is already queued and never blocks.
    while (g.GetEvent(&code, nullptr, nullptr, 0) == kOk)
        codes.push_back(code);
    return codes;
}

TEST(MfGraph, NamesAreUniqueAndFiltersAreFoundAndRemoved) {
    FilterGraph g;
    auto a = std::make_shared<NullVideoRenderer>();
    auto b = std::make_shared<NullVideoRenderer>();
    auto src = std::make_shared<test::PushFilter>(test::Rgb24());
    // A taken name is not an error: the second add returns kFalse and the filter is listed as
    // "Video Renderer 0001".
    EXPECT_EQ(g.AddFilter(a, "Video Renderer"), kOk);
    EXPECT_EQ(g.AddFilter(b, "Video Renderer"), kFalse); // renamed
    EXPECT_EQ(g.AddFilter(src, "Source"), kOk);
    // A filter already in the graph is refused with kAlreadyConnected, whatever name is asked for,
    // and the list stays as it was.
    EXPECT_EQ(g.AddFilter(a, "Again"), kAlreadyConnected);
    EXPECT_EQ(Names(g),
              (std::vector<std::string>{"Video Renderer", "Video Renderer 0001", "Source"}));
    EXPECT_EQ(g.FindFilterByName("Video Renderer 0001"), b);
    EXPECT_EQ(g.FindFilterByName("None"), nullptr);
    // Connecting first lets the test check that RemoveFilter breaks the filter's connections as
    // well as taking it out of the list.
    ASSERT_EQ(g.ConnectDirect(src->out, *a->FindPin(PinDirection::kInput)), kOk);
    EXPECT_EQ(g.RemoveFilter(*a), kOk);
    EXPECT_FALSE(src->out.IsConnected());
    EXPECT_EQ(a->Name(), "Video Renderer"); // out of the graph: its class name
    EXPECT_EQ(Names(g), (std::vector<std::string>{"Video Renderer 0001", "Source"}));
}

TEST(MfGraph, RenderOfAYuvPinInsertsTheColourConverterAndConnectDirectInsertsNothing) {
    FilterGraph g;
    auto src =
        std::make_shared<test::PushFilter>(MediaType::Video(MediaType::kI420, 16, 8, 12, 400000));
    g.AddFilter(src, "Source");
    auto renderer = std::make_shared<NullVideoRenderer>();
    g.AddFilter(renderer, "Renderer");
    // The null renderer takes no I420, and ConnectDirect adds no converter: it fails with
    // kNoAcceptableTypes and leaves the filter count and the source pin as they were.
    EXPECT_EQ(g.ConnectDirect(src->out, renderer->Input()), kNoAcceptableTypes);
    EXPECT_EQ(Names(g).size(), 2u);
    EXPECT_FALSE(src->out.IsConnected());
    // The test's renderer is removed so that Render builds its own chain, a colour converter
    // feeding the stock video renderer found by name below.
    g.RemoveFilter(*renderer);

    ASSERT_EQ(g.Render(src->out), kOk);
    auto csc = g.FindFilterByName("Color Space Converter");
    ASSERT_TRUE(csc);
    EXPECT_EQ(&src->out.ConnectedTo()->Filter(), csc.get());
    auto shown = g.FindFilterByName(StockFilters::kVideoRenderer);
    ASSERT_TRUE(shown);
    Pin* in = shown->FindPin(PinDirection::kInput);
    EXPECT_EQ(&in->ConnectedTo()->Filter(), csc.get());
    // The converter changes the subtype to RGB24 but keeps the source's 16-pixel width.
    EXPECT_EQ(in->ConnectionMediaType().subtype, MediaType::kRgb24);
    EXPECT_EQ(in->ConnectionMediaType().video.header.width, 16);
    // Rendering a pin that is already connected is refused rather than building a second chain.
    EXPECT_EQ(g.Render(src->out), kAlreadyConnected);
}

TEST(MfGraph, ConnectInsertsTheAudioConverterForARendererThatTakesOneFormat) {
    FilterGraph g;
    auto src =
        std::make_shared<test::PushFilter>(MediaType::Audio(WaveFormat::MakePcm(22050, 1, 16)));
    auto renderer = std::make_shared<NullAudioRenderer>();
    renderer->RequireFormat(WaveFormat::MakePcm(44100, 2, 16));
    g.AddFilter(src, "Source");
    g.AddFilter(renderer, "Sound");
    // Mono 22050 Hz against a renderer that takes only stereo 44100 Hz: ConnectDirect fails, while
    // Connect succeeds by putting the stock audio converter between them, and the renderer ends up
    // with exactly the required format.
    EXPECT_EQ(g.ConnectDirect(src->out, renderer->Input()), kNoAcceptableTypes);
    ASSERT_EQ(g.Connect(src->out, renderer->Input()), kOk);
    EXPECT_EQ(src->out.ConnectedTo()->Filter().Name(), "Audio Converter");
    EXPECT_EQ(renderer->Type().wave, WaveFormat::MakePcm(44100, 2, 16));
}

TEST(MfGraph, ASourceStreamRunsToItsEndAndAFailedOneStillCompletes) {
    struct Case {
        int failAt;
        int rendered;
        bool error;
    };
    // Each case gives the sample at which the fill fails (-1 for never), how many frames reach the
    // renderer and whether an abort follows; failing at sample 3 of 7 renders samples 0, 1 and 2,
    // and failing at 0 renders none.
    for (Case c : {Case{-1, 7, false}, Case{3, 3, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.failAt);
        FilterGraph g;
        auto src = std::make_shared<test::CountingSource>(test::Rgb24(), 7, c.failAt);
        auto renderer = std::make_shared<NullVideoRenderer>();
        renderer->SetRecording(true);
        g.AddFilter(src, "Source");
        g.AddFilter(renderer, "Renderer");
        ASSERT_EQ(g.Connect(*src->GetPin(0), renderer->Input()), kOk);
        g.SetNoClock(); // as fast as it can
        ASSERT_EQ(g.Run(), kOk);
        // The stream ends first (completion), then the failure is reported.
        std::vector<long> codes;
        long code = 0;
        auto seen = [&](long c) { return std::count(codes.begin(), codes.end(), c) > 0; };
        // Reads events until completion has been seen, and in an error case the abort too; a
        // 10-second wait that times out ends the loop, so the counts below fail instead of the
        // test hanging.
        while (!(seen(kEcComplete) && (!c.error || seen(kEcErrorAbort))) &&
               g.GetEvent(&code, nullptr, nullptr, 10000) == kOk)
            codes.push_back(code);
        g.Stop(); // joins the stream's thread: nothing more can come
        // Events queued after the loop stopped reading are drained too, so a second completion or
        // abort would still be counted.
        for (long more : DrainEvents(g))
            codes.push_back(more);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), kEcComplete), 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), kEcErrorAbort), c.error ? 1 : 0);
        auto frames = renderer->Frames();
        ASSERT_EQ(static_cast<int>(frames.size()), c.rendered);
        for (int i = 0; i < c.rendered; ++i) {
            // CountingStream stamps sample i at i * 400000 and fills it with the byte i, so frame
            // i must carry both.
            EXPECT_EQ(frames[i].start, i * 400000);
            EXPECT_EQ(frames[i].bytes[0], i);
        }
    }
}

TEST(MfGraph, CompletionIsCountedOncePerFilterAndRestartsAfterStopAndSeek) {
    FilterGraph g;
    auto srcA = std::make_shared<test::PushFilter>(test::Rgb24());
    auto srcB = std::make_shared<test::PushFilter>(test::Rgb24());
    auto a = std::make_shared<NullVideoRenderer>();
    auto b = std::make_shared<NullVideoRenderer>();
    auto pinless = std::make_shared<test::PinlessSeeker>();
    // Two separate source and renderer pairs plus a pinless filter that takes part in completion,
    // so one kEcComplete needs both renderers and the pinless filter each to report.
    for (auto [f, n] : {std::pair<std::shared_ptr<BaseFilter>, const char*>{srcA, "A src"},
                        {srcB, "B src"},
                        {a, "A"},
                        {b, "B"},
                        {pinless, "Pinless"}})
        g.AddFilter(f, n);
    ASSERT_EQ(g.ConnectDirect(srcA->out, a->Input()), kOk);
    ASSERT_EQ(g.ConnectDirect(srcB->out, b->Input()), kOk);
    g.SetNoClock();
    ASSERT_EQ(g.Run(), kOk);
    // The event handle is set only while an event waits, and none has been sent yet.
    EXPECT_FALSE(g.GetEventHandle().IsSet());

    // A's end of stream makes renderer A report; the repeat from A and the report with no sender
    // must not stand in for B's.
    srcA->out.DeliverEndOfStream();
    g.NotifyEvent(kEcComplete, 0, 0, a.get()); // the same filter again
    g.NotifyEvent(kEcComplete, 0, 0, nullptr); // and one from nobody
    pinless->NotifyEvent(kEcComplete);
    EXPECT_TRUE(DrainEvents(g).empty()); // B has not ended
    srcB->out.DeliverEndOfStream();
    // B's end is the last missing report: exactly one kEcComplete is queued, and draining it
    // clears the handle.
    EXPECT_TRUE(g.GetEventHandle().IsSet());
    EXPECT_EQ(DrainEvents(g), std::vector<long>{kEcComplete});
    EXPECT_FALSE(g.GetEventHandle().IsSet());

    // Stop starts the count again.
    g.Stop();
    // After Stop and Run, all three must report again before one more kEcComplete.
    g.Run();
    srcA->out.DeliverEndOfStream();
    srcB->out.DeliverEndOfStream();
    pinless->NotifyEvent(kEcComplete);
    EXPECT_EQ(DrainEvents(g), std::vector<long>{kEcComplete});

    // So does a seek: what ended before it ends again after it.
    g.Stop();
    g.Run();
    srcA->out.DeliverEndOfStream();
    pinless->NotifyEvent(kEcComplete);
    // With A and the pinless filter already ended, a seek to 2 seconds goes to every seeking
    // filter, the pinless one included.
    RefTime to = 2 * kUnitsPerSecond;
    g.SetPositions(&to, MediaSeeking::kAbsolutePositioning, nullptr, MediaSeeking::kNoPositioning);
    EXPECT_EQ(pinless->positions.back(), to); // passed to the pinless filter
    srcA->out.DeliverBeginFlush();            // the source's flush of the seek
    srcA->out.DeliverEndFlush();
    srcB->out.DeliverEndOfStream();
    pinless->NotifyEvent(kEcComplete);
    // B and the pinless filter have now reported, but A's report from before the seek no longer
    // counts, so nothing is queued until A ends again.
    EXPECT_TRUE(DrainEvents(g).empty());
    srcA->out.DeliverEndOfStream();
    EXPECT_EQ(DrainEvents(g), std::vector<long>{kEcComplete});
}

TEST(MfGraph, AGraphWithNothingToWaitForCompletesAtOnce) {
    FilterGraph g;
    auto renderer = std::make_shared<NullVideoRenderer>(); // input not connected
    g.AddFilter(renderer, "Alone");
    g.SetNoClock();
    g.Run();
    long code = 0;
    // The only renderer has no connected input and is not waited for, so the graph completes as
    // soon as it runs, well inside the 10-second wait.
    EXPECT_EQ(g.WaitForCompletion(10000, &code), kOk);
    EXPECT_EQ(code, kEcComplete);
}

TEST(MfGraph, VolumeGoesToTheSoundRenderersAndTheWindowIsKeptHeadless) {
    FilterGraph g;
    // With no sound renderer in the graph nothing can take the volume, so put_Volume reports
    // kNotImplemented.
    EXPECT_EQ(g.put_Volume(-600), kNotImplemented);
    auto renderer = std::make_shared<NullAudioRenderer>();
    g.AddFilter(renderer, "Sound");
    EXPECT_EQ(g.put_Volume(-600), kOk);
    // A positive volume is refused with kInvalidArg; the stored value stays -600 and the renderer
    // sees only the one good call.
    EXPECT_EQ(g.put_Volume(1), kInvalidArg);
    long v = 0;
    g.get_Volume(&v);
    EXPECT_EQ(v, -600);
    EXPECT_EQ(renderer->VolumeCalls(), std::vector<long>{-600});

    // The graph answers for the video window itself; its settings go to the hook, so no real
    // window is needed.
    auto* window = static_cast<VideoWindow*>(g.QueryInterface(VideoWindow::kIid));
    ASSERT_TRUE(window);
    std::vector<VideoWindow::Settings> seen;
    window->SetHook([&](const VideoWindow::Settings& s) { seen.push_back(s); });
    window->put_Owner(42);
    window->SetWindowPosition(1, 2, 320, 240);
    long l, t, w, h;
    window->GetWindowPosition(&l, &t, &w, &h);
    EXPECT_EQ(std::vector<long>({l, t, w, h}), std::vector<long>({1, 2, 320, 240}));
    // The hook runs once per change with all settings so far: the second call, for the position,
    // still carries the owner set by the first.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].owner, 42);
    EXPECT_EQ(seen[1].width, 320);
}

TEST(MfGraph, SeekingCapabilitiesKeepTheEnginesValueWithOneBitEach) {
    static_assert(MediaSeeking::kPassThruCapabilities == 55);
    // bits &= bits - 1 clears the lowest set bit, so the loop counts set bits: 55 goes to 54, 52,
    // 48, 32 and 0, five steps.
    uint32_t bits = MediaSeeking::kPassThruCapabilities, n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    EXPECT_EQ(n, 5u);
    test::PinlessSeeker s;
    // Asking a filter that reports kAllCapabilities for the pass-through bits plus
    // kCanGetCurrentPos must return kOk and leave the asked mask unchanged.
    uint32_t asked = MediaSeeking::kPassThruCapabilities | MediaSeeking::kCanGetCurrentPos;
    EXPECT_EQ(s.CheckCapabilities(&asked), kOk);
    EXPECT_EQ(asked, MediaSeeking::kPassThruCapabilities | MediaSeeking::kCanGetCurrentPos);
}

} // namespace
} // namespace orvik::mf
