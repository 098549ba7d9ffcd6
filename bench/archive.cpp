// Object archive throughput: writing and reading 100 000 small objects, as
// objects per second, beside a memcpy of the same bytes in the same run.
#include "platform/archive/Archive.h"
#include "base/RefObject.h"
#include "base/RefPtr.h"
#include "platform/archive/MemFile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace orvik {

// The object both benchmarks store and load: two 32-bit integers and one short text per object.
class BenchItem : public RefObject {
    ORVIK_DECLARE_SERIAL(BenchItem)
public:
    int32_t start = 0, duration = 0;
    std::string name;
    // One method serves both directions by branching on IsStoring; the load branch must read
    // start, duration and name in the order the store branch writes them, or every later field is
    // misread.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteInt32(start);
            ar.WriteInt32(duration);
            ar.WriteText(name);
        } else {
            start = ar.ReadInt32();
            duration = ar.ReadInt32();
            name = ar.ReadText();
        }
    }
};
ORVIK_IMPLEMENT_SERIAL(BenchItem, RefObject, kVersionableSchema | 1)

namespace {

constexpr int kObjects = 100000;

// Builds kObjects items with starts stepping by 30 (0, 30, up to 99 999 × 30 = 2 999 970, within
// int32), each lasting 90 and named "clip", so every run stores the same contents.
std::vector<RefPtr<BenchItem>> MakeItems() {
    std::vector<RefPtr<BenchItem>> items;
    for (int i = 0; i < kObjects; ++i) {
        RefPtr<BenchItem> it = new BenchItem;
        it->start = i * 30;
        it->duration = 90;
        it->name = "clip";
        items.push_back(it);
    }
    return items;
}

void BM_ArchiveWrite(benchmark::State& state) {
    auto items = MakeItems();
    for (auto _ : state) {
        // A fresh MemFile and Archive are made in each iteration, so their setup is part of the
        // measured time.
        MemFile f(1 << 20);
        Archive ar(f, Archive::store);
        // The count goes first so BM_ArchiveRead can get it back with ReadCount and load that many
        // objects.
        ar.WriteCount(kObjects);
        for (auto& it : items)
            ar.WriteObject(it.get());
        ar.Close();
        benchmark::DoNotOptimize(f.Data());
    }
    // kIsRate divides the total by elapsed time: 100 000 objects × 10 iterations in 0.5 s reports
    // 2 000 000 objects/s.
    state.counters["objects/s"] =
        benchmark::Counter(double(kObjects) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMillisecond);

// The same store as BM_ArchiveWrite, done once outside timing, so the read and memcpy benchmarks
// start from identical bytes.
std::vector<uint8_t> StoredItems() {
    auto items = MakeItems();
    MemFile f(1 << 20);
    Archive ar(f, Archive::store);
    ar.WriteCount(kObjects);
    for (auto& it : items)
        ar.WriteObject(it.get());
    ar.Close();
    return f.Bytes();
}

void BM_ArchiveRead(benchmark::State& state) {
    std::vector<uint8_t> bytes = StoredItems();
    for (auto _ : state) {
        // The MemFile is reopened over the stored bytes in each iteration, so every load starts
        // from the first object; `bytes` must outlive it.
        MemFile f(bytes.data(), bytes.size());
        Archive ar(f, Archive::load);
        uint32_t n = ar.ReadCount();
        std::vector<RefPtr<BenchItem>> items;
        // Reserving n up front keeps vector regrowth out of the measured time.
        items.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            items.push_back(ar.ReadObjectOf<BenchItem>());
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["objects/s"] =
        benchmark::Counter(double(kObjects) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond);

// The reference: copying the same stored bytes.
void BM_MemcpySameBytes(benchmark::State& state) {
    std::vector<uint8_t> bytes = StoredItems();
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Reported as bytes per second, the figure to set beside the objects/s of the two archive
    // benchmarks.
    state.SetBytesProcessed(int64_t(bytes.size()) * state.iterations());
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvik
