#pragma once

#include <cstdint>

namespace orvik {

// The one rule for frames and media time (100 ns units) at a rate of
// rate / scale frames per second, used by every source, sequencer and mixer.
//
// Frame n starts at floor(n × 10^7 × scale / rate): the rounding of
// Timecode::ToMediaTime, so a clip placed at movie frame n and the n-th frame
// of a stream at the movie's rate start at the same unit.
//
// Times the engine makes are sums and differences of such starts (a clip's
// start, minus its in point, plus a frame's offset into the file), each
// truncated once: they lie within a few units of the exact instant, on either
// side. Two times closer than kSameInstant are one instant, and a time shows
// the frame whose start it reaches within kSameInstant. kSameInstant (10 µs)
// is far above any such sum's error and far below half a frame at every rate
// the time base accepts (at most 1000 frames per second: 10 000 units a
// frame), so no real boundary is ever moved by it.
struct FrameTime {
    static constexpr int64_t kUnitsPerSecond = 10000000;
    static constexpr int64_t kSameInstant = 100;

    // The start of frame n; rate and scale are positive.
    static constexpr int64_t StartOf(int64_t n, int64_t rate, int64_t scale) {
        const __int128 v = static_cast<__int128>(n) * kUnitsPerSecond * scale;
        const __int128 q = v / rate;
        return static_cast<int64_t>(v % rate != 0 && v < 0 ? q - 1 : q);
    }

    // The frame shown at time t (negative times give negative frames).
    static constexpr int64_t FrameAt(int64_t t, int64_t rate, int64_t scale) {
        const __int128 v = (static_cast<__int128>(t) + kSameInstant) * rate;
        const __int128 d = static_cast<__int128>(kUnitsPerSecond) * scale;
        const __int128 q = v / d;
        return static_cast<int64_t>(v % d != 0 && v < 0 ? q - 1 : q);
    }

    static constexpr bool SameInstant(int64_t a, int64_t b) {
        return a - b < kSameInstant && b - a < kSameInstant;
    }
    // a is before b by more than the rounding of either.
    static constexpr bool Before(int64_t a, int64_t b) { return a <= b - kSameInstant; }
};

} // namespace orvik
