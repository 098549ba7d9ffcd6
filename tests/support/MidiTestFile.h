#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvik::test {

// A standard MIDI file written byte by byte for a test: one track (format 0)
// with a division of `division` ticks per quarter (or a time-code division
// when given as 0xE728-style bytes), the events as given.
struct MidiBytes {
    std::vector<uint8_t> track;

    void Delta(uint32_t ticks) {
        // Seven bits a byte: a 32-bit count takes up to five.
        uint8_t buf[5];
        int n = 0;
        buf[n++] = ticks & 0x7f;
        while (ticks >>= 7)
            buf[n++] = static_cast<uint8_t>((ticks & 0x7f) | 0x80);
        while (n > 0)
            track.push_back(buf[--n]);
    }
    void Event(uint32_t delta, std::vector<uint8_t> bytes) {
        Delta(delta);
        track.insert(track.end(), bytes.begin(), bytes.end());
    }
    void Tempo(uint32_t delta, uint32_t usPerQuarter) {
        Event(delta, {0xff, 0x51, 0x03, static_cast<uint8_t>(usPerQuarter >> 16),
                      static_cast<uint8_t>(usPerQuarter >> 8), static_cast<uint8_t>(usPerQuarter)});
    }
    void End(uint32_t delta) { Event(delta, {0xff, 0x2f, 0x00}); }

    // The file is sized once and filled: GCC 12 at -O3 reports a copy past
    // the end of a vector of known size that grows by an insert (a false
    // -Warray-bounds report from inside std::vector).
    std::vector<uint8_t> File(uint16_t division) const {
        const uint32_t n = static_cast<uint32_t>(track.size());
        const uint8_t d1 = division >> 8, d0 = division & 0xff;
        const uint8_t n3 = n >> 24, n2 = (n >> 16) & 0xff, n1 = (n >> 8) & 0xff, n0 = n & 0xff;
        const uint8_t head[] = {'M', 'T', 'h', 'd', 0,   0,   0,   6,  0,  0,  0,
                                1,   d1,  d0,  'M', 'T', 'r', 'k', n3, n2, n1, n0};
        std::vector<uint8_t> f(sizeof head + track.size());
        std::copy(std::begin(head), std::end(head), f.begin());
        std::copy(track.begin(), track.end(), f.begin() + sizeof head);
        return f;
    }
};

// A piano chord held for one second at 120 beats a minute (480 ticks a
// quarter), the track ending after two seconds.
inline std::vector<uint8_t> TwoSecondMidi() {
    MidiBytes m;
    m.Tempo(0, 500000);
    m.Event(0, {0xc0, 0x00});
    m.Event(0, {0x90, 60, 100});
    m.Event(0, {64, 100}); // running status
    m.Event(960, {0x80, 60, 0});
    m.Event(0, {64, 0});
    m.End(960);
    return m.File(480);
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace orvik::test
