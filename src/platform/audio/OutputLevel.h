#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

// How loud the sound going to the sound device is, for the meters: the
// sound renderers tell the peak of each block of PCM they hand over (after
// their volume), and each meter reads, with a reader of its own, the
// highest peak told since it last looked. Nothing told since: silence.
//
// Any thread tells (the streaming threads); any thread reads. Peaks are
// 0 … 32767, the scale of 16-bit samples.
class OutputLevel {
public:
    static constexpr int kFullScale = 32767;

    // The peak of a block of PCM samples (8-bit unsigned or 16-bit signed
    // little-endian, any number of channels), as the device will play it.
    static int PeakOf(const uint8_t* data, size_t bytes, int bitsPerSample);
    // Tells the peak of one block.
    static void Tell(int peak);
    static void TellBlock(const uint8_t* data, size_t bytes, int bitsPerSample) {
        Tell(PeakOf(data, bytes, bitsPerSample));
    }

    // A meter's own view of the blocks told: starts after the last block
    // told before it was made.
    class Reader {
    public:
        Reader();
        // The highest peak of the blocks told since the last Take (0 when
        // none was).
        int Take();

    private:
        uint64_t seen_ = 0;
    };
};

} // namespace orvik
