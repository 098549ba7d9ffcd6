#pragma once

// Pictures of made movies and of their sources, for the tests of `orvik
// play` and `orvik make-movie`: a BMP file as a Dib, a Dib's rows top down
// as bytes (B, G, R), and a source's frame as orvik's own readers decode it
// (`orvik probe --frame`).

#include "base/RefPtr.h"
#include "imaging/Dib.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace orvik::test {

inline RefPtr<Dib> LoadDib(const std::string& path) {
    RefPtr<Dib> picture(new Dib);
    if (!picture->LoadFromFile(path))
        return nullptr;
    return picture;
}

// The 24-bit rows of `d`, top row first, without padding.
inline std::vector<uint8_t> Rows(Dib& d) {
    std::vector<uint8_t> out;
    for (int y = 0; y < d.AbsHeight(); ++y)
        out.insert(out.end(), d.PixelAddress(0, y), d.PixelAddress(0, y) + d.Width() * 3);
    return out;
}

// Peak signal-to-noise ratio in dB of two pictures of the same bytes (99
// when equal, 0 when their sizes differ).
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    // Whole numbers, through plain pointers: the tests' code is built
    // unoptimised, and a movie's frames are many bytes.
    const uint8_t *pa = a.data(), *pb = b.data();
    uint64_t sum = 0;
    for (size_t i = 0, n = a.size(); i < n; ++i) {
        const int d = int(pa[i]) - int(pb[i]);
        sum += uint64_t(d * d);
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / double(sum));
}

// Raw pictures one after another (as ffmpeg's rawvideo writes them) cut
// into pictures of `frameBytes` each; a short tail is left out.
inline std::vector<std::vector<uint8_t>> SplitFrames(const std::vector<uint8_t>& all,
                                                     size_t frameBytes) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; frameBytes && at + frameBytes <= all.size(); at += frameBytes)
        frames.emplace_back(all.begin() + at, all.begin() + at + frameBytes);
    return frames;
}

// Frame `frame` of the movie file `file` as `orvik probe --frame` gives it.
inline RefPtr<Dib> ProbeFrame(const std::string& file, int frame) {
    std::string out = InHome("probe.bmp");
    ProgramResult r = RunOrvik({"probe", file, "--frame", std::to_string(frame), "--out", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return LoadDib(out);
}

} // namespace orvik::test
