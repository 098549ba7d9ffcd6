// The mixers, the keyer and the multiplexor, each fed by hand on one thread
// per input: outputs against Transition::Mix and Dib::Composite run on the
// same pictures, sums worked by hand, times and ends of stream.

#include "engine/filters/AudioMixerFilter.h"
#include "engine/filters/KeyerFilter.h"
#include "engine/filters/MultiplexorFilter.h"
#include "engine/filters/VideoMixerFilter.h"
#include "imaging/Dib.h"
#include "model/GraphicAsset.h"
#include "model/Transition.h"

#include "FilterTestTools.h"
#include "StreamTestFilters.h"

#include <cstdlib>
#include <functional>
#include <future>
#include <utility>

namespace orvik::test {
namespace {

using namespace mf;
using namespace std::chrono_literals;

// Hand sources on the mixer's inputs, a recording sink on its output.
struct Rig {
    std::shared_ptr<MixerFilter> mixer;
    std::vector<std::shared_ptr<HandSource>> sources;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

    // `sizes` gives each input's buffer size (the last one for the rest).
    Rig(std::shared_ptr<MixerFilter> m, const std::vector<MediaType>& types,
        std::vector<size_t> sizes, int buffers = 8)
        : mixer(std::move(m)) {
        for (size_t i = 0; i < types.size(); ++i) {
            size_t size = sizes[std::min(i, sizes.size() - 1)];
            sources.push_back(std::make_shared<HandSource>(types[i], buffers, size));
            EXPECT_EQ(sources[i]->out.Connect(mixer->Input(static_cast<int>(i)), nullptr), kOk);
        }
        EXPECT_EQ(mixer->Output().Connect(sink->in, nullptr), kOk);
    }
    void Run() {
        sink->Run(0);
        mixer->Run(0);
        for (auto& s : sources)
            s->Run(0);
    }
    ~Rig() {
        sink->Stop();
        mixer->Stop();
        for (auto& s : sources)
            s->Stop();
        for (auto& s : sources)
            s->out.Disconnect();
        for (int i = 0; i < mixer->PinCount(); ++i)
            mixer->GetPin(i)->Disconnect();
        sink->in.Disconnect();
    }
    // Delivers the samples made by `make` (start, stop, bytes) on input
    // `i`'s own thread, then its end of stream.
    struct Piece {
        RefTime start, stop;
        std::vector<uint8_t> bytes;
    };
    std::future<void> Feed(size_t i, std::vector<Piece> pieces) {
        return std::async(std::launch::async, [this, i, pieces] {
            HandSource& src = *sources[i];
            for (const Piece& p : pieces) {
                SamplePtr s;
                if (Failed(src.out.GetDeliveryBuffer(s)))
                    return;
                std::copy(p.bytes.begin(), p.bytes.end(), s->Pointer());
                s->SetActualDataLength(p.bytes.size());
                s->SetTime(p.start, p.stop);
                src.out.Deliver(*s);
            }
            src.out.DeliverEndOfStream();
        });
    }
};

constexpr int W = 16, H = 8;

std::vector<uint8_t> Picture(uint8_t value, int bits = 24, uint8_t alpha = 255) {
    std::vector<uint8_t> b(size_t(W) * H * bits / 8, value);
    if (bits == 32)
        for (size_t i = 3; i < b.size(); i += 4)
            b[i] = alpha;
    return b;
}

RefPtr<Dib> DibOf(std::vector<uint8_t>& bytes, int bits) {
    RefPtr<Dib> d = new Dib;
    d->Create(W, H, bits);
    std::copy(bytes.begin(), bytes.end(), d->Bits());
    return d;
}

class MixerTest : public EngineFilterTest {};

TEST_F(MixerTest, WithNoConnectedInputTheStreamEndsOnRun) {
    for (std::shared_ptr<MixerFilter> m :
         {std::shared_ptr<MixerFilter>(std::make_shared<VideoMixerFilter>()),
          std::shared_ptr<MixerFilter>(std::make_shared<MultiplexorFilter>())}) {
        m->SetSuggestedMediaType(Video24(W, H));
        auto sink = std::make_shared<RecordingSink>();
        ASSERT_EQ(m->Output().Connect(sink->in, nullptr), kOk) << m->Name();
        sink->Run(0);
        m->Run(0);
        EXPECT_TRUE(sink->WaitForEndOfStream(10s)) << m->Name();
        m->Stop();
        sink->Stop();
        m->Output().Disconnect();
        sink->in.Disconnect();
    }
}

// [0, 1) on input 1 and [0.5, 2) on input 2 come out as [0, 1) and [1, 2).
TEST_F(MixerTest, MultiplexorMergesInTimeOrderAndCutsTheOverlap) {
    auto mplex = std::make_shared<MultiplexorFilter>();
    mplex->AddPin();
    mplex->AddPin();
    mplex->SetSuggestedMediaType(Video24(W, H));
    EXPECT_EQ(mplex->Input(1).Name(), "Input2");
    Rig rig(mplex, {Video24(W, H), Video24(W, H)}, {W * H * 3});
    rig.Run();
    auto f1 = rig.Feed(0, {{0, kSecond, Picture(1)}});
    auto f2 = rig.Feed(1, {{kSecond / 2, 2 * kSecond, Picture(2)}});
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    f1.wait();
    f2.wait();
    auto got = rig.sink->Samples();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].stop, kSecond);
    EXPECT_EQ(got[0].bytes, Picture(1));
    EXPECT_EQ(got[1].start, kSecond);
    EXPECT_EQ(got[1].stop, 2 * kSecond);
    EXPECT_EQ(got[1].bytes, Picture(2));
    EXPECT_EQ(rig.sink->EndOfStreams(), 1);
}

// A dissolve from 0.4 s to 0.8 s: roll A (input 1) black until 0.8 s, roll B
// (input 0) white from 0.4 s. Outside the transition frames pass as they
// are; inside each is Transition::Mix of the two at the frame's progress.
TEST_F(MixerTest, VideoMixerDissolvesWithTransitionMix) {
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    RefPtr<ClipList> feed = Feed({{dissolve.get(), 10, 10, 0}});
    auto mixer = std::make_shared<VideoMixerFilter>();
    mixer->SetSuggestedMediaType(Video24(W, H));
    mixer->SetClipList(feed.get());
    Rig rig(mixer, {Video24(W, H), Video24(W, H)}, {W * H * 3});
    rig.Run();
    std::vector<Rig::Piece> a, b;
    for (int k = 0; k < 20; ++k)
        a.push_back({k * kFrame, (k + 1) * kFrame, Picture(0)});
    for (int k = 10; k < 30; ++k)
        b.push_back({k * kFrame, (k + 1) * kFrame, Picture(255)});
    auto fb = rig.Feed(0, b);
    auto fa = rig.Feed(1, a);
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    fa.wait();
    fb.wait();
    auto got = rig.sink->Samples();
    ASSERT_EQ(got.size(), 30u);
    const Clip* clip = feed->GetClips().front().get();
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(got[k].start, k * kFrame) << k;
        std::vector<uint8_t> expected = k < 10 ? Picture(0) : Picture(255);
        if (k >= 10 && k < 20) {
            std::vector<uint8_t> pa = Picture(0), pb = Picture(255);
            RefPtr<Dib> da = DibOf(pa, 24), db = DibOf(pb, 24);
            double p1, p2;
            VideoMixerFilter::Progress(clip->GetMediaStart(), clip->GetMediaDuration(), k * kFrame,
                                       (k + 1) * kFrame, &p1, &p2);
            dissolve->Mix(clip, db.get(), da.get(), db.get(), 0, p1, p2);
            expected.assign(db->Bits(), db->Bits() + db->ImageSize());
        }
        EXPECT_EQ(got[k].bytes, expected) << k;
    }
    // The frame in the middle is neither of the two.
    EXPECT_NE(got[15].bytes, Picture(0));
    EXPECT_NE(got[15].bytes, Picture(255));
}

// Halfway through a dissolve from roll A to roll B the mixer mixes into B's
// picture with weight trunc(0.5 × 255) = 127 of A: a byte becomes
// (b × 129 + a × 127) >> 8. From 0 to 255 that is 32 895 >> 8 = 128, from
// 255 to 0 it is 32 385 >> 8 = 126: the truncated weight, never 127.5.
TEST_F(MixerTest, DissolveHalfwayGivesTheTruncatedWeight) {
    struct Case {
        uint8_t a, b, expected;
    } cases[] = {{0, 255, 128}, {255, 0, 126}};
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    RefPtr<ClipList> feed = Feed({{dissolve.get(), 10, 10, 0}}); // [0.4 s, 0.8 s)
    // The frame [0.58 s, 0.62 s): progress 0.45 to 0.55, 0.5 on the whole.
    const RefTime start = 5800000, stop = 6200000;
    double p1 = 0, p2 = 0;
    VideoMixerFilter::Progress(4000000, 4000000, start, stop, &p1, &p2);
    ASSERT_EQ(static_cast<int>((1 - (p1 + p2) / 2) * 255), 127);
    for (const Case& c : cases) {
        auto mixer = std::make_shared<VideoMixerFilter>();
        mixer->SetSuggestedMediaType(Video24(W, H));
        mixer->SetClipList(feed.get());
        Rig rig(mixer, {Video24(W, H), Video24(W, H)}, {W * H * 3});
        rig.Run();
        auto fb = rig.Feed(0, {{start, stop, Picture(c.b)}}); // roll B
        auto fa = rig.Feed(1, {{start, stop, Picture(c.a)}}); // roll A
        ASSERT_TRUE(rig.sink->WaitForEndOfStream());
        fa.wait();
        fb.wait();
        auto got = rig.sink->Samples();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, Picture(c.expected)) << int(c.a) << " to " << int(c.b);
    }
}

// A source whose positioning, asked for while the mixer's gates are closed,
// first delivers a sample on a thread of its own (the closed gate holds it),
// then flushes and waits for that thread as a stock source does when it
// stops its streaming thread.
class GatedSource : public HandSource {
public:
    using HandSource::HandSource;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override {
        if (!mixer)
            return HandSource::SetPositions(current, currentFlags, stop, stopFlags);
        *delivery = std::async(std::launch::async, [this] {
            SamplePtr s = Sample(0, kFrame, 7);
            return s ? out.Deliver(*s) : Flow::kError;
        });
        heldAtGate = WaitFor([this] { return mixer->HeldAtGate(0); });
        out.DeliverBeginFlush();
        threadEnded = delivery->wait_for(10s) == std::future_status::ready;
        out.DeliverEndFlush();
        return kOk;
    }
    MixerFilter* mixer = nullptr;
    std::future<Flow>* delivery = nullptr;
    bool heldAtGate = false, threadEnded = false;
};

// A seek closes the gates and then positions the upstream, which flushes
// and waits for its streaming thread: the flush lets that thread go from
// the gate, so the seek does not wait on a thread that waits on it.
TEST_F(MixerTest, AFlushOpensTheSeekGateOfItsInput) {
    std::future<Flow> delivery; // outlives the filters, which let it go
    auto mixer = std::make_shared<VideoMixerFilter>();
    mixer->SetSuggestedMediaType(Video24(W, H));
    auto gated = std::make_shared<GatedSource>(Video24(W, H), 4, W * H * 3);
    auto other = std::make_shared<HandSource>(Video24(W, H), 4, W * H * 3);
    auto sink = std::make_shared<RecordingSink>();
    ASSERT_EQ(gated->out.Connect(mixer->Input(0), nullptr), kOk);
    ASSERT_EQ(other->out.Connect(mixer->Input(1), nullptr), kOk);
    ASSERT_EQ(mixer->Output().Connect(sink->in, nullptr), kOk);
    for (BaseFilter* f :
         {static_cast<BaseFilter*>(sink.get()), static_cast<BaseFilter*>(mixer.get()),
          static_cast<BaseFilter*>(gated.get()), static_cast<BaseFilter*>(other.get())})
        f->Run(0);
    gated->mixer = mixer.get();
    gated->delivery = &delivery;
    RefTime p = kSecond;
    EXPECT_EQ(Query<MediaSeeking>(&mixer->Output())
                  ->SetPositions(&p, MediaSeeking::kAbsolutePositioning, nullptr, 0),
              kOk);
    EXPECT_TRUE(gated->heldAtGate);
    EXPECT_TRUE(gated->threadEnded);
    if (gated->threadEnded) {
        EXPECT_EQ(delivery.get(), Flow::kFlushing);
    }
    EXPECT_EQ(sink->BeginFlushes(), 1);
    for (BaseFilter* f :
         {static_cast<BaseFilter*>(sink.get()), static_cast<BaseFilter*>(mixer.get()),
          static_cast<BaseFilter*>(gated.get()), static_cast<BaseFilter*>(other.get())})
        f->Stop();
    gated->out.Disconnect();
    other->out.Disconnect();
    for (int i = 0; i < mixer->PinCount(); ++i)
        mixer->GetPin(i)->Disconnect();
    sink->in.Disconnect();
}

// A wipe whose pattern is made on the first mix; making it runs `onPattern`
// (here: a new clip list for the mixer), after which the mix still reads
// the clip it was given.
class HookedWipe : public Transition {
public:
    HookedWipe() : Transition(effectWipe, 1) {}
    std::function<void()> onPattern;

protected:
    RefPtr<Dib> MakePattern(int width, int height, double) override {
        if (onPattern)
            std::exchange(onPattern, nullptr)();
        RefPtr<Dib> d = new Dib;
        d->Create(width, std::abs(height), 8);
        for (uint32_t i = 0; i < d->ImageSize(); ++i)
            d->Bits()[i] = static_cast<uint8_t>(i * 37);
        return d;
    }
};

// A new clip list while a transition is being mixed frees the old list's
// clips: the mixer holds its own reference to the clip it mixes with, and
// the frame is the same as a mix with an untouched clip.
TEST_F(MixerTest, ANewClipListDuringAMixFreesNothingTheMixUses) {
    RefPtr<HookedWipe> wipe = new HookedWipe;
    auto mixer = std::make_shared<VideoMixerFilter>();
    mixer->SetSuggestedMediaType(Video24(W, H));
    {
        // The mixer holds the only reference to this list and its clip.
        RefPtr<ClipList> only = Feed({{wipe.get(), 10, 10, 0}});
        mixer->SetClipList(only.get());
    }
    RefPtr<ClipList> next = Feed({{wipe.get(), 50, 10, 0}});
    MixerFilter* m = mixer.get();
    wipe->onPattern = [m, &next] { m->SetClipList(next.get()); };
    // Roll B alone (roll A's input is not connected) over the transition.
    auto source = std::make_shared<HandSource>(Video24(W, H), 4, W * H * 3);
    auto sink = std::make_shared<RecordingSink>();
    ASSERT_EQ(source->out.Connect(mixer->Input(0), nullptr), kOk);
    ASSERT_EQ(mixer->Output().Connect(sink->in, nullptr), kOk);
    sink->Run(0);
    mixer->Run(0);
    source->Run(0);
    SamplePtr s = source->Sample(15 * kFrame, 16 * kFrame, 200);
    ASSERT_TRUE(s);
    EXPECT_EQ(source->out.Deliver(*s), Flow::kOk);
    auto got = sink->Samples();
    ASSERT_EQ(got.size(), 1u);
    // The same mix by hand, on a clip of the same times.
    RefPtr<HookedWipe> same = new HookedWipe;
    RefPtr<ClipList> again = Feed({{same.get(), 10, 10, 0}});
    std::vector<uint8_t> pb = Picture(200);
    RefPtr<Dib> db = DibOf(pb, 24);
    double p1, p2;
    VideoMixerFilter::Progress(10 * kFrame, 10 * kFrame, 15 * kFrame, 16 * kFrame, &p1, &p2);
    same->Mix(again->GetClips().front().get(), db.get(), nullptr, db.get(), 0, p1, p2);
    EXPECT_EQ(got[0].bytes, std::vector<uint8_t>(db->Bits(), db->Bits() + db->ImageSize()));
    EXPECT_NE(got[0].bytes, Picture(200));
    sink->Stop();
    mixer->Stop();
    source->Stop();
    source->out.Disconnect();
    for (int i = 0; i < mixer->PinCount(); ++i)
        mixer->GetPin(i)->Disconnect();
    sink->in.Disconnect();
}

// Titles over video: alpha 255 shows the overlay, 0 leaves the background
// as it was, 128 is Dib::Composite of the two (premultiplied).
TEST_F(MixerTest, KeyerLaysTheOverlayWithItsAlpha) {
    RefPtr<Asset> title = new GraphicAsset(InHome("title.bmp"), 25);
    RefPtr<ClipList> feed = Feed({{title.get(), 0, 25, 0, 1}});
    auto keyer = std::make_shared<KeyerFilter>();
    keyer->SetSuggestedMediaType(Video24(W, H));
    keyer->SetClipList(feed.get());
    MediaType ov = MediaType::Video(MediaType::kArgb32, W, H, 32, kFrame);
    Rig rig(keyer, {Video24(W, H), ov}, {W * H * 4});
    rig.Run();
    const uint8_t alphas[] = {255, 0, 128};
    std::vector<Rig::Piece> bg, over;
    for (int k = 0; k < 3; ++k) {
        bg.push_back({k * kFrame, (k + 1) * kFrame, Picture(100)});
        over.push_back({k * kFrame, (k + 1) * kFrame, Picture(alphas[k] / 2 + 10, 32, alphas[k])});
    }
    auto f0 = rig.Feed(0, bg);
    auto f1 = rig.Feed(1, over);
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    f0.wait();
    f1.wait();
    auto got = rig.sink->Samples();
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> pb = Picture(100), po = over[k].bytes;
        RefPtr<Dib> db = DibOf(pb, 24), dov = DibOf(po, 32);
        db->Composite(*dov, *dov, nullptr, nullptr, true);
        std::vector<uint8_t> expected(db->Bits(), db->Bits() + db->ImageSize());
        EXPECT_EQ(got[k].bytes, expected) << k;
    }
    EXPECT_EQ(got[0].bytes, Picture(255 / 2 + 10)); // the overlay's colour
    EXPECT_EQ(got[1].bytes, Picture(100));          // the background untouched
}

// Two 16-bit inputs: every output value is clamp(a + b, ±32767), the
// buffers follow each other without a gap and no frame is lost, also when
// the second input's buffers are smaller than the block size.
TEST_F(MixerTest, AudioMixerAddsClampsAndReblocks) {
    auto mixer = std::make_shared<AudioMixerFilter>();
    mixer->AddPin();
    mixer->AddPin();
    mixer->SetSuggestedMediaType(Pcm(8000, 1));
    // The second input's buffers hold half a block.
    Rig rig(mixer, {Pcm(8000, 1), Pcm(8000, 1)}, {1600, 800});
    auto pcm = [](int frames, int16_t v) {
        std::vector<uint8_t> b(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i)
            std::memcpy(&b[size_t(i) * 2], &v, 2);
        return b;
    };
    // Input 1: 30000 over [0, 0.5 s) in 0.1 s pieces; input 2: 0.05 s pieces
    // over [0.25 s, 0.75 s) alternating 10000 and −20000.
    std::vector<Rig::Piece> one, two;
    for (int k = 0; k < 5; ++k)
        one.push_back({k * 1000000, (k + 1) * 1000000, pcm(800, 30000)});
    for (int k = 0; k < 10; ++k)
        two.push_back(
            {2500000 + k * 500000, 3000000 + k * 500000, pcm(400, k % 2 ? -20000 : 10000)});
    rig.Run();
    auto f0 = rig.Feed(0, one);
    auto f1 = rig.Feed(1, two);
    ASSERT_TRUE(rig.sink->WaitForEndOfStream());
    f0.wait();
    f1.wait();
    std::vector<int16_t> all;
    RefTime next = 0;
    for (const auto& g : rig.sink->Samples()) {
        EXPECT_EQ(g.start, next);
        next = g.stop;
        const auto* v = reinterpret_cast<const int16_t*>(g.bytes.data());
        all.insert(all.end(), v, v + g.bytes.size() / 2);
        EXPECT_EQ(g.stop - g.start, FramesToTime(int64_t(g.bytes.size() / 2), 8000));
    }
    ASSERT_EQ(all.size(), 6000u);
    for (size_t i = 0; i < all.size(); ++i) {
        int a = i < 4000 ? 30000 : 0;
        int b = i >= 2000 ? ((i - 2000) / 400 % 2 ? -20000 : 10000) : 0;
        ASSERT_EQ(all[i], std::clamp(a + b, -32767, 32767)) << i;
    }
}

} // namespace
} // namespace orvik::test
