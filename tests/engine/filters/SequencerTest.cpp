// The sequencer: positioning arithmetic against hand-worked values, the
// seamless switch between clips, and on an H.264 file made by ffmpeg the
// frames against ffmpeg's own decoding, continuous stamps and no flush.
// Every wait has a deadline.

#include "base/DiagnosticsLog.h"
#include "engine/filters/FilterRegistration.h"
#include "engine/filters/SequencerFilter.h"
#include "model/VolumeList.h"
#include "platform/mf/FfmpegSource.h"
#include "platform/mf/MediaSeeking.h"

#include "FilterTestTools.h"
#include "StreamTestFilters.h"

#include <functional>
#include <utility>

namespace orvik::test {
namespace {

using namespace mf;
using namespace std::chrono_literals;

// Upstream → sequencer → sink, connected, the graph's three filters moved
// together (downstream first).
struct Chain {
    std::shared_ptr<BaseFilter> upstream;
    std::shared_ptr<SequencerFilter> seq = std::make_shared<SequencerFilter>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

    bool Connect(Pin& out) {
        return Succeeded(out.Connect(*seq->FindPin(PinDirection::kInput), nullptr)) &&
               Succeeded(seq->FindPin(PinDirection::kOutput)->Connect(sink->in, nullptr));
    }
    void Run() {
        sink->Run(0);
        seq->Run(0);
        upstream->Run(0);
    }
    ~Chain() {
        sink->Stop();
        seq->Stop();
        upstream->Stop();
        for (BaseFilter* f : {upstream.get(), static_cast<BaseFilter*>(seq.get()),
                              static_cast<BaseFilter*>(sink.get())})
            for (int i = 0; i < f->PinCount(); ++i)
                f->GetPin(i)->Disconnect();
    }
    MediaSeeking* Seeking() { return Query<MediaSeeking>(seq->FindPin(PinDirection::kOutput)); }
};

// A hand source whose positionings run `afterFlush` (with the number of the
// positioning, from 1) on the positioning's own thread once the flush is
// through, and whose next seeking query runs `onQuery` first.
class HookedSource : public HandSource {
public:
    using HandSource::HandSource;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override {
        Result r = HandSource::SetPositions(current, currentFlags, stop, stopFlags);
        if (afterFlush)
            afterFlush(Positionings().size());
        return r;
    }
    void* PinQueryInterface(Pin& pin, const InterfaceId& id) override {
        if (id == MediaSeeking::kIid && onQuery)
            std::exchange(onQuery, nullptr)();
        return HandSource::PinQueryInterface(pin, id);
    }
    std::function<void(size_t)> afterFlush; // set before the chain runs
    std::function<void()> onQuery;          // set and run on the seeking thread
};

class SequencerTest : public EngineFilterTest {
protected:
    void SetUp() override {
        EngineFilterTest::SetUp();
        hand = std::make_shared<HandSource>(Pcm(8000, 1), 8, 1600);
        chain.upstream = hand;
        ASSERT_TRUE(chain.Connect(hand->out));
        file = FileAsset(InHome("file.wav"));
    }
    std::shared_ptr<HandSource> hand;
    Chain chain;
    RefPtr<Asset> file;
};

TEST_F(SequencerTest, NameInterfaceAndRegistration) {
    EXPECT_EQ(chain.seq->Name().rfind("Seq", 0), 0u);
    EXPECT_NE(Query<ISequencer>(chain.seq.get()), nullptr);
    EXPECT_EQ(chain.seq->FindPin(PinDirection::kInput)->Name(), "Sequencer Input");
    auto made = FilterRegistration::Create("Orvik Sequencer");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->Name(), chain.seq->Name()); // each instance numbered
}

// Clip 1: movie [1 s, 2 s) from file time 5 s; clip 2: [2 s, 3 s) from 0.
// Positions P and what the upstream is asked to play, worked by hand.
TEST_F(SequencerTest, PositioningPlaysTheRightStretchOfTheFile) {
    RefPtr<ClipList> feed = Feed({{file.get(), 25, 25, 125}, {file.get(), 50, 25, 0}});
    chain.seq->SetClipList(feed.get());
    struct Case {
        RefTime p;
        RefTime start, stop; // upstream positions
        RefTime x, l, o, m;  // committed segment
    } cases[] = {
        {0, 5 * kSecond, 6 * kSecond, -5 * kSecond, kSecond, kSecond, kSecond},
        {15000000, 55000000, 60000000, -4 * kSecond, 5000000, 0, 15000000},
        {25000000, 5000000, 10000000, 2 * kSecond, 5000000, 0, 25000000},
        {50000000, kSecond, kSecond, 4 * kSecond, 0, 0, 0}, // past the last: empty
    };
    size_t n = 0;
    for (const Case& c : cases) {
        RefTime p = c.p;
        ASSERT_EQ(chain.Seeking()->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
                  kOk);
        auto positionings = hand->Positionings();
        ASSERT_EQ(positionings.size(), ++n);
        EXPECT_EQ(positionings.back().start, c.start) << c.p;
        EXPECT_EQ(positionings.back().stop, c.stop) << c.p;
        SequencerFilter::Segment s = chain.seq->CommittedSegment();
        EXPECT_EQ(s.x, c.x) << c.p;
        EXPECT_EQ(s.l, c.l) << c.p;
        EXPECT_EQ(s.o, c.o) << c.p;
        EXPECT_EQ(s.m, c.m) << c.p;
        EXPECT_EQ(chain.seq->RepositioningState(), 0);
    }
    RefTime stop = 0;
    chain.Seeking()->GetStopPosition(&stop);
    EXPECT_EQ(stop, 3 * kSecond);
    // An empty feed has no length (the old end stayed).
    RefPtr<ClipList> empty = Feed({});
    chain.seq->SetClipList(empty.get());
    chain.Seeking()->GetStopPosition(&stop);
    EXPECT_EQ(stop, 0);
    RefTime duration = -1;
    chain.Seeking()->GetDuration(&duration);
    EXPECT_EQ(duration, 0);
}

// Two clips of one file with a gap: the first one's samples from stream
// time 0, its end swallowed and the source moved on by the worker without
// a flush downstream, the second one's samples at its movie start.
TEST_F(SequencerTest, AdvancesSeamlesslyAndLandsAfterAGapAtTheClipStart) {
    RefPtr<ClipList> feed = Feed({{file.get(), 0, 5, 10}, {file.get(), 10, 5, 100}});
    chain.seq->SetClipList(feed.get());
    ASSERT_EQ(chain.seq->InitialSeek(), kOk);
    chain.Run();
    chain.sink->Clear();
    const RefTime d = 1000000; // 0.1 s samples
    // Upstream plays [0.4 s, 0.6 s) of the file: two samples, then its end.
    for (RefTime t : {RefTime(0), d}) {
        SamplePtr s = hand->Sample(t, t + d);
        ASSERT_TRUE(s);
        EXPECT_EQ(hand->out.Deliver(*s), Flow::kOk);
    }
    hand->out.DeliverEndOfStream();
    ASSERT_TRUE(hand->WaitForPositionings(2, 10s));
    EXPECT_EQ(hand->Positionings()[1].start, 4 * kSecond);
    EXPECT_EQ(hand->Positionings()[1].stop, 4 * kSecond + 5 * kFrame);
    ASSERT_TRUE(WaitFor([&] { return chain.seq->CommittedSegment().m == 10 * kFrame; }));
    for (RefTime t : {RefTime(0), d}) {
        SamplePtr s = hand->Sample(t, t + d);
        EXPECT_EQ(hand->out.Deliver(*s), Flow::kOk);
    }
    hand->out.DeliverEndOfStream();
    ASSERT_TRUE(chain.sink->WaitForEndOfStream());
    auto got = chain.sink->Samples();
    ASSERT_EQ(got.size(), 4u);
    RefTime expected[] = {0, d, 10 * kFrame, 10 * kFrame + d};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(got[i].start, expected[i]) << i;
    EXPECT_EQ(chain.sink->BeginFlushes(), 0);
    EXPECT_EQ(chain.sink->EndOfStreams(), 1);
}

// A positioning the upstream refuses leaves no repositioning behind: later
// samples pass, and an end of stream whose advance failed goes downstream.
TEST_F(SequencerTest, AFailedPositioningLeavesNothingSwallowed) {
    RefPtr<ClipList> feed = Feed({{file.get(), 0, 5, 0}, {file.get(), 5, 5, 50}});
    chain.seq->SetClipList(feed.get());
    ASSERT_EQ(chain.seq->InitialSeek(), kOk);
    chain.Run();
    chain.sink->Clear();
    hand->fail = true;
    RefTime p = kFrame;
    EXPECT_EQ(chain.Seeking()->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
              kFail);
    EXPECT_EQ(chain.seq->RepositioningState(), 0);
    SamplePtr s = hand->Sample(0, 1000000);
    hand->out.Deliver(*s);
    EXPECT_EQ(chain.sink->Samples().size(), 1u);
    // The end of the first clip: the advance to the second fails.
    hand->out.DeliverEndOfStream();
    ASSERT_TRUE(chain.sink->WaitForEndOfStream());
    EXPECT_EQ(chain.seq->RepositioningState(), 0);
}

// A new feed between an end of stream and the worker's advance: no current
// clip to advance from; the stream ends instead of reading a missing clip.
TEST_F(SequencerTest, AdvancingRightAfterANewFeedEndsTheStream) {
    RefPtr<ClipList> feed = Feed({{file.get(), 0, 5, 0}, {file.get(), 5, 5, 50}});
    chain.seq->SetClipList(feed.get());
    ASSERT_EQ(chain.seq->InitialSeek(), kOk);
    chain.Run();
    chain.sink->Clear();
    RefPtr<ClipList> next = Feed({{file.get(), 0, 5, 0}});
    chain.seq->SetClipList(next.get());
    chain.seq->AdvanceToNextClip();
    EXPECT_EQ(chain.sink->EndOfStreams(), 1);
    EXPECT_EQ(hand->Positionings().size(), 1u); // only the initial seek
}

// Re-stamping: a negative start begins at the offset, samples ending in the
// first millisecond are dropped, the one reaching the segment's length is
// the last.
TEST_F(SequencerTest, RestampsAndDropsOutsideTheSegment) {
    RefPtr<ClipList> feed = Feed({{file.get(), 5, 5, 0}});
    chain.seq->SetClipList(feed.get());
    RefTime p = 0; // before the clip: O = 0.2 s, L = 0.2 s
    ASSERT_EQ(chain.Seeking()->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
              kOk);
    chain.Run();
    chain.sink->Clear();
    struct In {
        RefTime start, stop;
    } in[] = {{-5000, 5000}, {-5000, 1000000}, {1000000, 2000000}, {2000000, 3000000}};
    for (const In& i : in) {
        SamplePtr s = hand->Sample(i.start, i.stop);
        hand->out.Deliver(*s);
    }
    auto got = chain.sink->Samples();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].start, 2000000);
    EXPECT_EQ(got[0].stop, 3000000);
    EXPECT_EQ(got[1].start, 3000000);
    EXPECT_EQ(got[1].stop, 4000000);
}

// The track envelope on the sequencer's sound: a point inside a sample
// starts a new ramp, so the fade to 0 leaves no frame after it at full level.
TEST_F(SequencerTest, EnvelopePointsInsideASampleScaleEveryFrameAfterThem) {
    RefPtr<ClipList> feed = Feed({{file.get(), 0, 25, 0}});
    chain.seq->SetClipList(feed.get());
    RefPtr<VolumeList> list = new VolumeList(25);
    list->AddVolumeSetting({500, 0});
    list->AddVolumeSetting({500, 1});
    list->AddVolumeSetting({0, 2});
    list->AddVolumeSetting({0, 25});
    chain.seq->SetVolumeList(list.get());
    ASSERT_EQ(chain.seq->InitialSeek(), kOk);
    chain.Run();
    chain.sink->Clear();
    SamplePtr s = hand->Sample(0, 1000000, 0x10); // 800 frames of 0x1010
    hand->out.Deliver(*s);
    auto got = chain.sink->Samples();
    ASSERT_EQ(got.size(), 1u);
    const auto* v = reinterpret_cast<const int16_t*>(got[0].bytes.data());
    EXPECT_EQ(v[0], 0x1010);
    EXPECT_EQ(v[320], 0x1010); // 40 ms: the fall starts
    for (int i = 641; i < 800; ++i)
        ASSERT_EQ(v[i], 0) << i; // after 80 ms
}

// Three back-to-back clips of one file on a hooked source, the chain
// connected (not running).
struct HookedChain {
    std::shared_ptr<HookedSource> source = std::make_shared<HookedSource>(Pcm(8000, 1), 8, 1600);
    Chain chain;
    RefPtr<Asset> file = FileAsset(InHome("file.wav"));
    RefPtr<ClipList> feed =
        Feed({{file.get(), 0, 5, 0}, {file.get(), 5, 5, 50}, {file.get(), 10, 5, 100}});
    HookedChain() {
        chain.upstream = source;
        EXPECT_TRUE(chain.Connect(source->out));
        chain.seq->SetClipList(feed.get());
    }
};

// The second clip is so short that its stretch has ended before its
// positioning returns: that end of stream reaches the sequencer while its
// worker is still busy with the advance. The wake-up it sends is kept, so
// the worker goes on to the third clip instead of waiting for ever.
TEST_F(EngineFilterTest, AnEndOfStreamDuringTheAdvanceIsNotLost) {
    HookedChain h;
    HookedSource* source = h.source.get();
    h.source->afterFlush = [source](size_t n) {
        if (n == 2)
            source->out.DeliverEndOfStream();
    };
    ASSERT_EQ(h.chain.seq->InitialSeek(), kOk);
    h.chain.Run();
    h.source->out.DeliverEndOfStream();
    ASSERT_TRUE(h.source->WaitForPositionings(3, 10s));
    // The third clip: movie time 0.4 s is file time 4 s.
    EXPECT_EQ(h.source->Positionings()[2].start, 100 * kFrame);
    EXPECT_EQ(h.source->Positionings()[2].stop, 105 * kFrame);
    ASSERT_TRUE(WaitFor([&] { return h.chain.seq->CommittedSegment().m == 10 * kFrame; }));
    h.chain.sink->Clear();
    h.source->out.DeliverEndOfStream(); // the last clip's end goes downstream
    EXPECT_TRUE(h.chain.sink->WaitForEndOfStream());
}

// A stop that comes while the worker is busy positioning the source (here
// the source returns only once the sequencer has stopped) is seen at the
// worker's next wait: the worker ends and nothing times out.
TEST_F(EngineFilterTest, AStopDuringTheAdvanceEndsTheWorkerInTime) {
    ASSERT_TRUE(OpenLog(Home(), 0));
    HookedChain h;
    SequencerFilter* seq = h.chain.seq.get();
    h.source->afterFlush = [seq](size_t n) {
        if (n == 2)
            WaitFor([seq] { return seq->State() == FilterState::kStopped; });
    };
    ASSERT_EQ(h.chain.seq->InitialSeek(), kOk);
    h.chain.Run();
    h.source->out.DeliverEndOfStream();
    ASSERT_TRUE(h.source->WaitForPositionings(2, 10s)); // the worker is in the source
    h.chain.sink->Stop();
    EXPECT_EQ(h.chain.seq->Stop(), kOk);
    EXPECT_EQ(h.source->Positionings().size(), 2u);
    const std::string log = ReadFile(LogPath());
    EXPECT_EQ(log.find("Thread shutdown timeout"), std::string::npos) << log;
    // Paused again, a new worker advances as before.
    h.source->afterFlush = nullptr;
    ASSERT_EQ(h.chain.seq->InitialSeek(), kOk);
    h.chain.Run();
    h.source->out.DeliverEndOfStream();
    EXPECT_TRUE(h.source->WaitForPositionings(4, 10s));
}

// A new feed that comes while a seek is under way (here from inside the
// positioning, once the clip is found) frees the old feed's clips: the seek
// holds its own reference, so it positions at the clip it found, and the
// next seek uses the new feed.
TEST_F(EngineFilterTest, ANewFeedDuringASeekFreesNothingTheSeekUses) {
    HookedChain h;
    RefPtr<ClipList> next = Feed({{h.file.get(), 0, 25, 0}});
    {
        // The sequencer holds the only reference to this feed and its clip.
        RefPtr<ClipList> only = Feed({{h.file.get(), 0, 25, 125}});
        h.chain.seq->SetClipList(only.get());
        h.feed.reset();
    }
    SequencerFilter* seq = h.chain.seq.get();
    h.source->onQuery = [seq, &next] { seq->SetClipList(next.get()); };
    RefTime p = 10 * kFrame;
    ASSERT_EQ(h.chain.Seeking()->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
              kOk);
    EXPECT_EQ(h.source->Positionings().back().start, 135 * kFrame);
    EXPECT_EQ(h.source->Positionings().back().stop, 150 * kFrame);
    ASSERT_EQ(h.chain.Seeking()->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
              kOk);
    EXPECT_EQ(h.source->Positionings().back().start, 10 * kFrame);
    EXPECT_EQ(h.source->Positionings().back().stop, 25 * kFrame);
}

// On an H.264 file: the frame at movie time t is ffmpeg's picture at file
// time T + (t − S), adjacent clips continue without a flush, a gap lands the
// next clip at its start, a seek past the last clip ends the stream only.
TEST_F(EngineFilterTest, SequencerOnAnH264FileGivesFfmpegsFrames) {
    std::string mp4 = MakeFile("clip.mp4", "-f lavfi -i testsrc=size=64x48:rate=25 -t 3 "
                                           "-c:v libx264 -g 5 -bf 0 -pix_fmt yuv420p");
    ASSERT_FALSE(mp4.empty()) << ReadFile(InHome("tools.log"));
    std::vector<uint8_t> all = FfmpegBytes(mp4, "-f rawvideo -pix_fmt yuv420p");
    const size_t frameBytes = 64 * 48 * 3 / 2;
    ASSERT_EQ(all.size(), 75 * frameBytes);
    RefPtr<Asset> asset = FileAsset(mp4);
    // [0, 0.4 s) from 0.8 s, [0.4 s, 0.8 s) from 0.2 s, [1.2 s, 1.6 s) from 2 s.
    struct Row {
        Time s, d, t;
    } rows[] = {{0, 10, 20}, {10, 10, 5}, {30, 10, 50}};
    RefPtr<ClipList> feed = Feed({{asset.get(), rows[0].s, rows[0].d, rows[0].t},
                                  {asset.get(), rows[1].s, rows[1].d, rows[1].t},
                                  {asset.get(), rows[2].s, rows[2].d, rows[2].t}});

    auto source = std::make_shared<FfmpegSource>();
    ASSERT_EQ(source->SetFileName(mp4, nullptr), kOk);
    Chain chain;
    chain.upstream = source;
    ASSERT_TRUE(chain.Connect(*source->FindPin(PinDirection::kOutput)));
    chain.seq->SetClipList(feed.get());
    ASSERT_EQ(chain.seq->InitialSeek(), kOk);
    chain.Run();
    ASSERT_TRUE(chain.sink->WaitForEndOfStream());
    auto got = chain.sink->Samples();
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(chain.sink->BeginFlushes(), 0);
    for (size_t k = 0; k < got.size(); ++k) {
        const Row& r = rows[k / 10];
        RefTime t = r.s * kFrame + RefTime(k % 10) * kFrame; // movie time
        EXPECT_EQ(got[k].start, t) << k;
        EXPECT_EQ(got[k].stop, t + kFrame) << k;
        size_t fileFrame = static_cast<size_t>(r.t + (t / kFrame - r.s));
        ASSERT_EQ(got[k].bytes.size(), frameBytes) << k;
        EXPECT_TRUE(std::equal(got[k].bytes.begin(), got[k].bytes.end(),
                               all.begin() + fileFrame * frameBytes))
            << "sample " << k << " file frame " << fileFrame;
    }
    // Past the last clip: the end of the stream and nothing else.
    chain.sink->Clear();
    RefTime p = 5 * kSecond;
    ASSERT_EQ(chain.Seeking()->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
              kOk);
    ASSERT_TRUE(chain.sink->WaitForEndOfStream());
    EXPECT_TRUE(chain.sink->Samples().empty());
}

} // namespace
} // namespace orvik::test
