// The time resampler, scaler, FIFO and volume filter: slots worked by hand,
// the scaled picture against DibScale, the FIFO's order, and the volume on
// a clock turned by hand.

#include "engine/filters/FifoFilter.h"
#include "engine/filters/ScalerFilter.h"
#include "engine/filters/TimeResamplerFilter.h"
#include "engine/filters/VolumeFilter.h"
#include "imaging/Dib.h"
#include "imaging/DibScale.h"
#include "model/VolumeList.h"
#include "platform/mf/BasicAudio.h"
#include "platform/mf/EventCode.h"
#include "support/MfHarness.h"

#include "FilterTestTools.h"
#include "StreamTestFilters.h"

#include <future>

namespace orvik::test {
namespace {

using namespace mf;
using namespace std::chrono_literals;

class SmallFiltersTest : public EngineFilterTest {};

TEST_F(SmallFiltersTest, TimeResamplerFillsEverySlot) {
    auto resampler = std::make_shared<TimeResamplerFilter>();
    ASSERT_EQ(resampler->SetSampleDuration(kFrame), kOk);
    MfHarness h(resampler, Video24(8, 4), 4, 8 * 4 * 3);
    ASSERT_TRUE(h.Connected());
    ASSERT_EQ(h.Run(), kOk);
    struct Case {
        RefTime start, stop;
        std::vector<std::pair<RefTime, RefTime>> slots;
    };
    std::vector<std::pair<RefTime, RefTime>> still;
    for (int k = 0; k < 50; ++k)
        still.push_back({k * kFrame, (k + 1) * kFrame});
    Case cases[] = {
        {0, 2 * kSecond, still},                                     // a still over 2 s
        {2 * kSecond, 2 * kSecond + 100000, {}},                     // rounds to 2 s: dropped
        {2 * kSecond, 2 * kSecond + 300000, {{20000000, 20400000}}}, // one slot
        {2 * kSecond, 2 * kSecond + 300000, {{20000000, 20400000}}}, // same start: restart
    };
    uint8_t fill = 1;
    for (const Case& c : cases) {
        SamplePtr s = h.NewSample(c.start, c.stop);
        ASSERT_TRUE(s);
        std::fill(s->Pointer(), s->Pointer() + s->Size(), fill);
        auto pushed = h.PushAsync(s);
        s.reset();
        for (auto slot : c.slots) {
            SamplePtr out = h.Pull();
            ASSERT_TRUE(out);
            RefTime a, b;
            out->GetTime(a, b);
            EXPECT_EQ(a, slot.first);
            EXPECT_EQ(b, slot.second);
            EXPECT_EQ(out->Pointer()[0], fill);
        }
        ASSERT_EQ(pushed.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(h.Waiting(), 0u);
        ++fill;
    }
}

// One movie through the resampler at the format's exact rate: the pictures
// come on a truncated frame length (the last one cut short at the movie's
// end), with a gap, after a late first picture; the movie's sound goes on
// after the last picture. Out: exactly one picture per frame of the rate,
// each slot on its exact boundary, black where no picture reached.
TEST_F(SmallFiltersTest, TimeResamplerGivesOnePicturePerFrameToTheStop) {
    struct Case {
        int64_t rate, scale;
        int frames; // of the movie
        int firstPicture, gapFrom, gapTo,
            lastPicture; // pictures cover [first, gapFrom) and [gapTo, last)
    } cases[] = {
        {25, 1, 250, 0, 250, 250, 250}, // pictures all through
        {25, 1, 60, 3, 20, 25, 50},     // late start, a gap, sound after the pictures
        {2997, 100, 1800, 0, 1800, 1800, 1800},
        {2997, 100, 200, 0, 100, 130, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale) + " " +
                     std::to_string(c.frames));
        auto exact = [&](int64_t k) {
            return static_cast<RefTime>(static_cast<__int128>(k) * kSecond * c.scale / c.rate);
        };
        const RefTime truncated = kSecond * c.scale / c.rate - 1; // too short a frame
        auto resampler = std::make_shared<TimeResamplerFilter>();
        ASSERT_EQ(resampler->SetSampleDuration(truncated), kOk);
        ASSERT_EQ(resampler->SetFrameRate(c.rate, c.scale), kOk);
        ASSERT_EQ(resampler->SetStopTime(exact(c.frames)), kOk);
        MfHarness h(resampler, Video24(4, 2, truncated), 4, 4 * 2 * 3);
        ASSERT_TRUE(h.Connected());
        ASSERT_EQ(h.Run(), kOk);
        // Picture n fills its bytes with n % 250 + 1 (never black).
        auto pushAll = std::async(std::launch::async, [&] {
            for (auto [from, to] :
                 {std::pair{c.firstPicture, c.gapFrom}, {c.gapTo, c.lastPicture}}) {
                const RefTime end = exact(to);
                for (RefTime t = exact(from); t < end; t += truncated) {
                    SamplePtr s = h.NewSample(t, std::min(t + truncated, end));
                    if (!s)
                        return false;
                    std::fill(s->Pointer(), s->Pointer() + s->Size(),
                              static_cast<uint8_t>((t / truncated) % 250 + 1));
                    if (h.Push(*s) != Flow::kOk)
                        return false;
                }
            }
            return h.PushEndOfStream() == kOk;
        });
        for (int k = 0; k < c.frames; ++k) {
            SamplePtr out = h.Pull();
            ASSERT_TRUE(out) << "frame " << k;
            RefTime a = 0, b = 0;
            ASSERT_TRUE(out->GetTime(a, b));
            EXPECT_EQ(a, exact(k));
            EXPECT_EQ(b, exact(k + 1));
            ASSERT_EQ(out->ActualDataLength(), 4u * 2 * 3);
            const bool picture =
                (k >= c.firstPicture && k < c.gapFrom) || (k >= c.gapTo && k < c.lastPicture);
            if (picture)
                EXPECT_NE(out->Pointer()[0], 0) << "frame " << k;
            else
                EXPECT_EQ(out->Pointer()[0], 0) << "frame " << k << " is black";
        }
        ASSERT_EQ(pushAll.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(pushAll.get());
        EXPECT_TRUE(h.WaitForEndOfStream());
        EXPECT_EQ(h.Waiting(), 0u) << "no picture beyond the movie's end";
    }
}

TEST_F(SmallFiltersTest, ScalerMatchesDibScaleAndRefuses32Bits) {
    auto scaler = std::make_shared<ScalerFilter>();
    auto in = std::make_shared<HandSource>(Video24(320, 240), 2, 320 * 240 * 3);
    auto sink = std::make_shared<RecordingSink>();
    sink->accept = Video24(640, 480);
    ASSERT_EQ(in->out.Connect(*scaler->FindPin(PinDirection::kInput), nullptr), kOk);
    ASSERT_EQ(scaler->FindPin(PinDirection::kOutput)->Connect(sink->in, nullptr), kOk);
    EXPECT_EQ(scaler->FindPin(PinDirection::kInput)
                  ->QueryAccept(MediaType::Video(MediaType::kRgb32, 320, 240, 32, kFrame)),
              kTypeNotAccepted);
    sink->Run(0);
    scaler->Run(0);
    in->Run(0);
    RefPtr<Dib> source = new Dib;
    source->Create(320, 240, 24);
    for (uint32_t i = 0; i < source->ImageSize(); ++i)
        source->Bits()[i] = static_cast<uint8_t>(i * 7 + i / 960);
    SamplePtr s = in->Sample(0, kFrame);
    std::copy(source->Bits(), source->Bits() + source->ImageSize(), s->Pointer());
    ASSERT_EQ(in->out.Deliver(*s), Flow::kOk);
    RefPtr<Dib> expected = new Dib;
    expected->Create(640, 480, 24);
    DibScale(*expected, *source, 0);
    auto got = sink->Samples();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].stop, kFrame);
    EXPECT_TRUE(got[0].bytes ==
                std::vector<uint8_t>(expected->Bits(), expected->Bits() + expected->ImageSize()));
    sink->Stop();
    scaler->Stop();
    in->Stop();
    in->out.Disconnect();
    scaler->FindPin(PinDirection::kInput)->Disconnect();
    scaler->FindPin(PinDirection::kOutput)->Disconnect();
    sink->in.Disconnect();
}

// Samples and the end of stream come out in order on the queue's thread; a
// flush lets a delivery stuck downstream go.
TEST_F(SmallFiltersTest, FifoKeepsOrderAndFlushesPastABlockedDownstream) {
    auto fifo = std::make_shared<FifoFilter>();
    int count = -1;
    EXPECT_EQ(fifo->GetQueueCount(&count), kUnexpected);
    MfHarness h(fifo, Video24(4, 2), 8, 24);
    ASSERT_TRUE(h.Connected());
    ASSERT_EQ(h.Run(), kOk);
    EXPECT_EQ(fifo->GetQueueCount(&count), kOk);
    for (int k = 0; k < 5; ++k) {
        SamplePtr s = h.NewSample(k * kFrame, (k + 1) * kFrame);
        std::fill(s->Pointer(), s->Pointer() + s->Size(), uint8_t(k));
        EXPECT_EQ(h.Push(*s), Flow::kOk);
    }
    h.PushEndOfStream();
    for (int k = 0; k < 5; ++k) {
        SamplePtr out = h.Pull();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->Pointer()[0], k);
    }
    ASSERT_TRUE(h.WaitForEndOfStream());
    h.BeginFlush();
    h.EndFlush();
    h.SetBlocking(true);
    SamplePtr s = h.NewSample(0, kFrame);
    EXPECT_EQ(h.Push(*s), Flow::kOk); // queued: upstream does not wait
    ASSERT_TRUE(h.WaitUntilBlocked());
    EXPECT_EQ(h.BeginFlush(), kOk);
    h.EndFlush();
    h.SetBlocking(false);
}

// A recording volume control.
class Volume : public BasicAudio {
public:
    Result put_Volume(long v) override {
        std::lock_guard lock(mutex);
        calls.push_back(v);
        return kOk;
    }
    Result get_Volume(long* v) override {
        *v = 0;
        return kOk;
    }
    Result put_Balance(long) override { return kOk; }
    Result get_Balance(long* b) override {
        *b = 0;
        return kOk;
    }
    std::vector<long> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<long> calls;
};

size_t Completions(MfHarness& h) {
    size_t n = 0;
    for (const auto& e : h.Events())
        n += e.code == kEcComplete;
    return n;
}

// A fall from 500 to 0 over 2 s at 25 frames a second: one alarm, and one
// volume change, every 6 frames (a quarter second of frames), one at the
// end, then one completion.
TEST_F(SmallFiltersTest, VolumeFollowsARampOnceEverySixFrames) {
    auto volume = std::make_shared<VolumeFilter>();
    auto control = std::make_shared<Volume>();
    RefPtr<VolumeList> ramp = new VolumeList(50);
    ramp->AddVolumeSetting({500, 0});
    ramp->AddVolumeSetting({0, 50});
    volume->SetBasicAudio(control);
    volume->SetVolumeList(ramp.get());
    MfHarness h(volume, MediaType());
    ASSERT_EQ(h.Run(), kOk);
    std::vector<Time> expectedAt = {0, 6, 12, 18, 24, 30, 36, 42, 48, 50};
    for (size_t i = 0; i < expectedAt.size(); ++i) {
        h.Clock().SetTime(Timecode::ToMediaTime(expectedAt[i]));
        ASSERT_TRUE(WaitFor([&] { return control->Calls().size() == i + 1; })) << i;
        EXPECT_EQ(control->Calls()[i], LevelToVolume(ramp->GetLevelAt(expectedAt[i]))) << i;
        if (i + 1 < expectedAt.size()) {
            ASSERT_TRUE(h.Clock().WaitForAdvises(1, 10s)) << i;
        }
    }
    ASSERT_TRUE(WaitFor([&] { return Completions(h) == 1; }));
    EXPECT_EQ(h.Clock().PendingAdvises(), 0u);
    // A new envelope while running replaces the pending alarm: one alarm,
    // and the run's completion is not posted again.
    RefPtr<VolumeList> flat = new VolumeList(100);
    volume->SetVolumeList(flat.get());
    EXPECT_EQ(h.Clock().PendingAdvises(), 1u);
    volume->SetVolumeList(flat.get());
    EXPECT_EQ(h.Clock().PendingAdvises(), 1u);
    h.Clock().SetTime(Timecode::ToMediaTime(100));
    ASSERT_TRUE(WaitFor([&] { return h.Clock().PendingAdvises() == 0; }));
    EXPECT_EQ(Completions(h), 1u);
    // Paused: an alarm that comes late arms nothing and changes nothing.
    ASSERT_EQ(h.Pause(), kOk);
    size_t calls = control->Calls().size();
    volume->ProcessAlarm();
    EXPECT_EQ(h.Clock().PendingAdvises(), 0u);
    EXPECT_EQ(control->Calls().size(), calls);
    // Stopping gives full volume back.
    ASSERT_EQ(h.Stop(), kOk);
    EXPECT_EQ(control->Calls().back(), LevelToVolume(500));
}

} // namespace
} // namespace orvik::test
