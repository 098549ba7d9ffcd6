// The streaming framework at work, each beside a reference measured in the
// same run:
// - per-sample cost: 720 x 480 x 24 samples pushed through a chain of 10
//   in-place pass-through filters (each calling one small function), as a
//   ratio to a plain loop calling the same 10 functions on the same
//   buffers: "samples_per_s" (aim at least 100 000) and "ns_per_hop" (aim
//   at most 1000) of the chain, "ratio" chain time / loop time;
// - the stock file source decoding a 720 x 480 H.264 AVI to the end, as a
//   ratio to `ffmpeg -threads 1 -f null` on the same file timed side by
//   side: "ratio", aim at most 1.1.
#include "platform/mf/EventCode.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/InputPin.h"
#include "platform/mf/OutputPin.h"
#include "platform/mf/TransInPlaceFilter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvik::mf {
namespace {

using Clock = std::chrono::steady_clock;

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        std::abort();
}

// The work of one pass-through filter: look at the sample and count it.
__attribute__((noinline)) void Touch(uint8_t* data, uint64_t& counter) {
    counter += data[0];
    benchmark::DoNotOptimize(data);
}

class PassThrough : public TransInPlaceFilter {
public:
    PassThrough() : TransInPlaceFilter("PassThrough") {}
    uint64_t counter = 0;

protected:
    Result Transform(MediaSample& s) override {
        Touch(s.Pointer(), counter);
        return kOk;
    }
};

class Push : public BaseFilter {
public:
    explicit Push(const MediaType& t) : BaseFilter("Push"), type_(t) {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int i) override { return i == 0 ? &out : nullptr; }
    Result CheckMediaType(Pin&, const MediaType& t) override {
        return t == type_ ? kOk : kTypeNotAccepted;
    }
    Result GetMediaType(Pin&, int position, MediaType& t) override {
        if (position)
            return kFalse;
        t = type_;
        return kOk;
    }
    Result DecideBufferSize(OutputPin&, AllocatorProperties& p) override {
        p.buffers = 4;
        p.bufferSize = type_.sampleSize;
        return kOk;
    }
    OutputPin out{*this, "Out"};

private:
    MediaType type_;
};

// Takes any type and drops it; its end of stream completes the graph.
class Sink : public BaseFilter {
public:
    Sink() : BaseFilter("Sink") {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int i) override { return i == 0 ? &in : nullptr; }
    Result EndOfStream(InputPin&) override {
        NotifyEvent(kEcComplete);
        return kOk;
    }
    InputPin in{*this, "In"};
};

void BM_ChainOf10InPlaceFilters(benchmark::State& state) {
    MediaType type = MediaType::Video(MediaType::kRgb24, 720, 480, 24, 333667);
    FilterGraph g;
    auto push = std::make_shared<Push>(type);
    auto sink = std::make_shared<Sink>();
    g.AddFilter(push, "Push");
    std::vector<std::shared_ptr<PassThrough>> chain;
    Pin* last = &push->out;
    for (int i = 0; i < 10; ++i) {
        chain.push_back(std::make_shared<PassThrough>());
        g.AddFilter(chain.back(), "PassThrough");
        if (Failed(g.ConnectDirect(*last, chain.back()->Input())))
            std::abort();
        last = &chain.back()->Output();
    }
    g.AddFilter(sink, "Sink");
    if (Failed(g.ConnectDirect(*last, sink->in)))
        std::abort();
    g.SetNoClock();
    g.Run();

    // The reference: the same 10 calls on the same kind of buffer.
    std::vector<uint8_t> buffer(type.sampleSize, 1);
    uint64_t counter = 0;
    const int perRound = 1000;
    double chainSeconds = 0, loopSeconds = 0;
    int64_t samples = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int n = 0; n < perRound; ++n) {
            SamplePtr s;
            push->out.GetDeliveryBuffer(s);
            s->SetTime(n, n + 1);
            s->SetActualDataLength(s->Size());
            push->out.Deliver(*s);
        }
        auto t1 = Clock::now();
        for (int n = 0; n < perRound; ++n)
            for (int f = 0; f < 10; ++f)
                Touch(buffer.data(), counter);
        auto t2 = Clock::now();
        chainSeconds += std::chrono::duration<double>(t1 - t0).count();
        loopSeconds += std::chrono::duration<double>(t2 - t1).count();
        samples += perRound;
    }
    g.Stop();
    state.counters["samples_per_s"] = samples / chainSeconds;
    state.counters["ns_per_hop"] = chainSeconds * 1e9 / samples / 11;
    state.counters["ratio"] = chainSeconds / std::max(loopSeconds, 1e-12);
}
BENCHMARK(BM_ChainOf10InPlaceFilters)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StockSourceAgainstFfmpeg(benchmark::State& state) {
    char pattern[] = "/tmp/orvik-bench-mf-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    std::string folder = pattern, file = folder + "/h264.avi";
    Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30 -frames:v 300 "
        "-pix_fmt yuv420p -c:v libx264 " +
        file);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            FilterGraph g;
            std::shared_ptr<BaseFilter> source;
            if (Failed(g.AddSourceFilter(file, "", &source)))
                std::abort();
            auto sink = std::make_shared<Sink>();
            g.AddFilter(sink, "Sink");
            if (Failed(g.ConnectDirect(*source->FindPinByName("Video"), sink->in)))
                std::abort();
            g.SetNoClock();
            g.Run();
            long code = 0;
            if (Failed(g.WaitForCompletion(600000, &code)))
                std::abort();
            g.Stop();
        }
        auto t1 = Clock::now();
        Run("ffmpeg -nostdin -v error -threads 1 -i " + file + " -map 0:v -f null -");
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["ffmpeg_s"] = theirs / state.iterations();
    state.counters["ratio"] = ours / theirs;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_StockSourceAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace orvik::mf
