// The engine's filters beside the bare work they wrap, in the same run:
// the own video source against raw TurboJPEG decoding of the same frames,
// the video mixer's dissolve and the keyer against Transition::Mix and
// Dib::Composite on the same pictures, and the audio mixer's speed against
// real time. The "ratio" counter is the filter's time over the reference's.
#include "BenchClip.h"
#include "base/Timecode.h"
#include "engine/filters/AudioMixerFilter.h"
#include "engine/filters/AudioStream.h"
#include "engine/filters/KeyerFilter.h"
#include "engine/filters/VideoMixerFilter.h"
#include "engine/filters/VideoSource.h"
#include "imaging/Dib.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Transition.h"
#include "model/VolumeList.h"
#include "platform/avi/AviFile.h"
#include "platform/mf/BaseFilter.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {
namespace {

using namespace mf;
using Clock = std::chrono::steady_clock;

// kFrame is one frame's length in RefTime units: sample k is stamped k × kFrame to (k + 1) ×
// kFrame, so frame 2 covers 800000 to 1200000.
constexpr int kWidth = 720, kHeight = 480;
constexpr RefTime kFrame = 400000;

// A function-local static: the clip is made on the first call, shared by every later benchmark,
// and its folder is removed by its destructor at exit.
bench::MjpegClip& TheFile() {
    static bench::MjpegClip clip(25);
    return clip;
}

// Takes every sample and tells when the stream has ended.
class Sink : public BaseFilter {
public:
    Sink() : BaseFilter("BenchSink") {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int i) override { return i == 0 ? &in : nullptr; }
    // Touching the first byte keeps each delivered sample from being optimised away.
    Flow Receive(InputPin&, MediaSample& s) override {
        benchmark::DoNotOptimize(s.Pointer()[0]);
        return Flow::kOk;
    }
    // The flag is set under the mutex and the wake-up is sent after the lock is released, so
    // WaitEnd cannot miss it.
    Result EndOfStream(InputPin&) override {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        changed.notify_all();
        return kOk;
    }
    // The predicate wait also returns when the end came before the wait began; resetting `ended`
    // lets the same sink wait again.
    void WaitEnd() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ended; });
        ended = false;
    }
    InputPin in{*this, "In"};
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

// An output pin the bench delivers on by hand.
class Push : public BaseFilter {
public:
    // The buffer size is given apart from the type, so callers choose it: picture sizes for video,
    // 0.1 s pieces for audio.
    Push(const MediaType& t, size_t size) : BaseFilter("BenchPush"), type(t), size(size) {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int i) override { return i == 0 ? &out : nullptr; }
    // Only the exact type is accepted; GetMediaType offers it at position 0 and returns kFalse
    // beyond, ending the list.
    Result CheckMediaType(Pin&, const MediaType& t) override {
        return t == type ? kOk : kTypeNotAccepted;
    }
    Result GetMediaType(Pin&, int p, MediaType& t) override {
        if (p != 0)
            return kFalse;
        t = type;
        return kOk;
    }
    Result DecideBufferSize(OutputPin&, AllocatorProperties& p) override {
        p.buffers = 4;
        p.bufferSize = size;
        return kOk;
    }
    OutputPin out{*this, "Out"};
    MediaType type;
    size_t size;
};

// Puts one clip of `asset` at `start` on `track`, sets its duration before computing media times,
// then relinks the list.
RefPtr<ClipList> OneClip(Asset* asset, Time start, Time duration, int32_t track = 0) {
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> c = new Clip(asset, start, track);
    c->SetDuration(duration);
    c->ComputeMediaTimes();
    list->Add(c.get());
    list->Relink();
    return list;
}

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_VideoSourceVsTurboJpeg(benchmark::State& state) {
    // The timecode standard is global; each benchmark here sets it first and calls Timecode::Reset
    // at its end.
    Timecode::SetStandard(1);
    bench::MjpegClip& file = TheFile();
    RefPtr<Asset> asset = new Asset(file.path, 0, 100000);
    RefPtr<ClipList> feed = OneClip(asset.get(), 0, 50);
    tjhandle h = tjInitDecompress();
    std::vector<uint8_t> out(size_t(kWidth) * 3 * kHeight);
    double raw = 0, filter = 0;
    // In each iteration the raw decode is timed into `raw`; a new source and sink are then built
    // and connected untimed, and only the span from Run to the end of stream counts as manual
    // time.
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (auto& f : file.frames)
            tjDecompress2(h, f.data(), static_cast<unsigned long>(f.size()), out.data(), kWidth,
                          kWidth * 3, kHeight, TJPF_BGR, TJFLAG_BOTTOMUP);
        raw += Seconds(t0);

        auto source = std::make_shared<VideoSource>();
        auto sink = std::make_shared<Sink>();
        source->SetMediaType(MediaType::Video(MediaType::kRgb24, kWidth, kHeight, 24, kFrame));
        source->SetClipList(feed.get());
        source->GetPin(0)->Connect(sink->in, nullptr);
        t0 = Clock::now();
        // Started downstream first, so the sink is running when samples start to arrive.
        sink->Run(0);
        source->Run(0);
        sink->WaitEnd();
        double t = Seconds(t0);
        // Stopping and disconnecting happen after timing, so teardown is not measured.
        source->Stop();
        sink->Stop();
        source->GetPin(0)->Disconnect();
        sink->in.Disconnect();
        filter += t;
        state.SetIterationTime(t);
    }
    tjDestroy(h);
    // The filter's time over TurboJPEG's: 0.30 s against 0.25 s gives 1.2.
    state.counters["ratio"] = filter / raw;
    Timecode::Reset();
}
BENCHMARK(BM_VideoSourceVsTurboJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two inputs fed on two threads through a two-input filter: `frames` frames
// each, the time from the first delivery to the end of the output stream.
double TwoInputs(MixerFilter& mixer, const MediaType& t0, const MediaType& t1, int frames,
                 uint8_t v0, uint8_t v1) {
    // Buffer sizes come from each type's picture header, so the keyer's ARGB 32-bit overlay gets
    // larger buffers than its RGB 24-bit background.
    auto p0 = std::make_shared<Push>(t0, Dib::ImageSizeOf(t0.video.header));
    auto p1 = std::make_shared<Push>(t1, Dib::ImageSizeOf(t1.video.header));
    auto sink = std::make_shared<Sink>();
    p0->out.Connect(mixer.Input(0), nullptr);
    p1->out.Connect(mixer.Input(1), nullptr);
    mixer.Output().Connect(sink->in, nullptr);
    // Started downstream first: the sink, the mixer, then both pushes.
    sink->Run(0);
    mixer.Run(0);
    p0->Run(0);
    p1->Run(0);
    // Each feeder fills a sample with its value, stamps it with consecutive frame times, delivers
    // it, and after `frames` samples sends end of stream.
    auto feed = [frames](Push& p, uint8_t v) {
        for (int k = 0; k < frames; ++k) {
            SamplePtr s;
            if (Failed(p.out.GetDeliveryBuffer(s)))
                return;
            std::memset(s->Pointer(), v, s->Size());
            s->SetActualDataLength(s->Size());
            s->SetTime(k * kFrame, (k + 1) * kFrame);
            p.out.Deliver(*s);
        }
        p.out.DeliverEndOfStream();
    };
    // The clock starts before both threads launch and stops when the sink sees the end of the
    // output stream, so thread start-up counts too.
    auto start = Clock::now();
    auto a = std::async(std::launch::async, feed, std::ref(*p0), v0);
    auto b = std::async(std::launch::async, feed, std::ref(*p1), v1);
    sink->WaitEnd();
    double t = Seconds(start);
    // Both feeders are awaited before anything stops, so no thread is still delivering into
    // stopped filters.
    a.wait();
    b.wait();
    sink->Stop();
    mixer.Stop();
    p0->Stop();
    p1->Stop();
    p0->out.Disconnect();
    p1->out.Disconnect();
    // Every mixer pin, inputs and output alike, is disconnected by index up to PinCount.
    for (int i = 0; i < mixer.PinCount(); ++i)
        mixer.GetPin(i)->Disconnect();
    sink->in.Disconnect();
    return t;
}

void BM_VideoMixerDissolveVsMix(benchmark::State& state) {
    Timecode::SetStandard(1);
    const int frames = 25;
    RefPtr<Transition> dissolve = new Transition(Transition::effectDissolve, 1);
    RefPtr<ClipList> feed = OneClip(dissolve.get(), 0, frames);
    const Clip* clip = feed->GetClips().front().get();
    MediaType type = MediaType::Video(MediaType::kRgb24, kWidth, kHeight, 24, kFrame);
    RefPtr<Dib> a = new Dib, b = new Dib;
    a->Create(kWidth, kHeight, 24);
    b->Create(kWidth, kHeight, 24);
    double bare = 0, filter = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < frames; ++k) {
            // Both inputs are filled in each frame, as the filter's feeders fill theirs.
            std::memset(a->Bits(), 0, a->ImageSize()); // the bare kernel also fills its inputs
            std::memset(b->Bits(), 255, b->ImageSize());
            // Progress runs through frame midpoints: (k + 0.5) / 25 is 0.02 for k = 0 and 0.98 for
            // k = 24.
            dissolve->Mix(clip, b.get(), a.get(), b.get(), 0, (k + 0.5) / frames,
                          (k + 0.5) / frames);
        }
        bare += Seconds(t0);
        auto mixer = std::make_shared<VideoMixerFilter>();
        mixer->SetSuggestedMediaType(type);
        mixer->SetClipList(feed.get());
        // The filter's inputs get 255 and 0, the same values the bare loop gives b and a.
        double t = TwoInputs(*mixer, type, type, frames, 255, 0);
        filter += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = filter / bare;
    Timecode::Reset();
}
BENCHMARK(BM_VideoMixerDissolveVsMix)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_KeyerVsComposite(benchmark::State& state) {
    Timecode::SetStandard(1);
    const int frames = 25;
    RefPtr<Asset> title = new GraphicAsset("/nonexistent/title.bmp", frames);
    RefPtr<ClipList> feed = OneClip(title.get(), 0, frames, 1);
    // RGB 24-bit background and ARGB 32-bit overlay, matching d and o in the bare loop; both sides
    // fill with 100 and 128.
    MediaType bg = MediaType::Video(MediaType::kRgb24, kWidth, kHeight, 24, kFrame);
    MediaType ov = MediaType::Video(MediaType::kArgb32, kWidth, kHeight, 32, kFrame);
    RefPtr<Dib> d = new Dib, o = new Dib;
    d->Create(kWidth, kHeight, 24);
    o->Create(kWidth, kHeight, 32);
    double bare = 0, filter = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < frames; ++k) {
            std::memset(d->Bits(), 100, d->ImageSize());
            std::memset(o->Bits(), 128, o->ImageSize());
            d->Composite(*o, *o, nullptr, nullptr, true);
        }
        bare += Seconds(t0);
        auto keyer = std::make_shared<KeyerFilter>();
        keyer->SetSuggestedMediaType(bg);
        keyer->SetClipList(feed.get());
        double t = TwoInputs(*keyer, bg, ov, frames, 100, 128);
        filter += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = filter / bare;
    Timecode::Reset();
}
BENCHMARK(BM_KeyerVsComposite)->UseManualTime()->Unit(benchmark::kMillisecond);

// Four tracks of 16-bit stereo at 44.1 kHz, 10 s each in 0.1 s pieces, each
// scaled by its track's envelope on its own thread (as the sequencer and the
// own audio source do) before the mixer adds them up.
void BM_AudioMixerFourTracks(benchmark::State& state) {
    Timecode::SetStandard(1);
    RefPtr<VolumeList> envelope = new VolumeList(250);
    for (VolumeSetting s : {VolumeSetting{500, 0}, VolumeSetting{250, 60}, VolumeSetting{400, 140},
                            VolumeSetting{0, 250}})
        envelope->AddVolumeSetting(s);
    // blockAlign is 2 channels × 2 bytes = 4; avgBytesPerSec is 44100 × 4 = 176 400.
    WaveFormat f;
    f.tag = WaveFormat::kPcm;
    f.channels = 2;
    f.samplesPerSec = 44100;
    f.bitsPerSample = 16;
    f.blockAlign = 4;
    f.avgBytesPerSec = 44100 * 4;
    MediaType type = MediaType::Audio(f);
    // 4410 frames × 4 bytes = 17 640 bytes, 0.1 s per piece; 100 pieces give 10 s per track.
    const size_t piece = 4410 * 4;
    const int pieces = 100;
    double total = 0;
    for (auto _ : state) {
        auto mixer = std::make_shared<AudioMixerFilter>();
        std::vector<std::shared_ptr<Push>> inputs;
        auto sink = std::make_shared<Sink>();
        for (int i = 0; i < 4; ++i) {
            // Each AddPin adds one input, so four calls give inputs 0 to 3, indexed by the loop.
            mixer->AddPin();
            inputs.push_back(std::make_shared<Push>(type, piece));
            inputs.back()->out.Connect(mixer->Input(i), nullptr);
        }
        mixer->Output().Connect(sink->in, nullptr);
        sink->Run(0);
        mixer->Run(0);
        for (auto& p : inputs)
            p->Run(0);
        auto start = Clock::now();
        std::vector<std::future<void>> feeds;
        for (int i = 0; i < 4; ++i)
            feeds.push_back(std::async(std::launch::async, [&, i] {
                Push& p = *inputs[static_cast<size_t>(i)];
                for (int k = 0; k < pieces; ++k) {
                    SamplePtr s;
                    if (Failed(p.out.GetDeliveryBuffer(s)))
                        return;
                    // Each track fills its pieces with i × 16: 0, 16, 32 and 48 for tracks 0 to 3.
                    std::memset(s->Pointer(), i * 16, piece);
                    s->SetActualDataLength(piece);
                    // Each piece spans 1000000 units and track i is offset by 250000: track 2,
                    // piece 3 runs from 3 250 000 to 4 250 000; the envelope is applied at that
                    // time to 4410 frames.
                    const RefTime at = k * 1000000 + i * 250000;
                    AudioStream::ApplyEnvelope(*envelope, at, s->Pointer(), piece / 4, f);
                    s->SetTime(at, at + 1000000);
                    p.out.Deliver(*s);
                }
                p.out.DeliverEndOfStream();
            }));
        sink->WaitEnd();
        double t = Seconds(start);
        for (auto& fu : feeds)
            fu.wait();
        sink->Stop();
        mixer->Stop();
        for (auto& p : inputs) {
            p->Stop();
            p->out.Disconnect();
        }
        for (int i = 0; i < mixer->PinCount(); ++i)
            mixer->GetPin(i)->Disconnect();
        sink->in.Disconnect();
        // `total` sums the manual times, which x_real_time divides into 10 s per iteration: 10
        // iterations over 2 s gives 50.
        total += t;
        state.SetIterationTime(t);
    }
    // Seconds of sound mixed per second of work.
    state.counters["x_real_time"] = 10.0 * double(state.iterations()) / total;
    Timecode::Reset();
}
BENCHMARK(BM_AudioMixerFourTracks)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvik
