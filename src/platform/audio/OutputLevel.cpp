#include "platform/audio/OutputLevel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>

namespace orvik {

namespace {

// The peaks of the last blocks told, in a ring: a reader that looks every
// 100 ms finds every block since, as blocks come at most every few
// milliseconds. A reader that fell further behind takes the ring's blocks.
constexpr size_t kRing = 256;

struct Blocks {
    std::array<std::atomic<int>, kRing> peaks{};
    std::atomic<uint64_t> told{0};
};

Blocks& TheBlocks() {
    static Blocks blocks;
    return blocks;
}

} // namespace

int OutputLevel::PeakOf(const uint8_t* data, size_t bytes, int bitsPerSample) {
    int peak = 0;
    if (!data)
        return 0;
    if (bitsPerSample == 16) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            const int s = static_cast<int16_t>(static_cast<uint16_t>(data[i] | data[i + 1] << 8));
            peak = std::max(peak, std::abs(s));
        }
    } else if (bitsPerSample == 8) {
        for (size_t i = 0; i < bytes; ++i)
            peak = std::max(peak, std::abs((static_cast<int>(data[i]) - 128) * 256));
    }
    return std::min(peak, kFullScale);
}

void OutputLevel::Tell(int peak) {
    Blocks& b = TheBlocks();
    // The slot is written before the count that shows it.
    const uint64_t n = b.told.load(std::memory_order_relaxed);
    b.peaks[n % kRing].store(std::clamp(peak, 0, kFullScale), std::memory_order_relaxed);
    b.told.fetch_add(1, std::memory_order_release);
}

OutputLevel::Reader::Reader() : seen_(TheBlocks().told.load(std::memory_order_acquire)) {}

int OutputLevel::Reader::Take() {
    Blocks& b = TheBlocks();
    const uint64_t told = b.told.load(std::memory_order_acquire);
    const uint64_t from = told - seen_ > kRing ? told - kRing : seen_;
    int peak = 0;
    for (uint64_t n = from; n < told; ++n)
        peak = std::max(peak, b.peaks[n % kRing].load(std::memory_order_relaxed));
    seen_ = told;
    return peak;
}

} // namespace orvik
