#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace orvik::test {

// A standard MIDI file written byte by byte for a test: one track (format 0)
// with a division of `division` ticks per quarter (or a time-code division
// when given as 0xE728-style bytes), the events as given.
struct MidiBytes {
    std::vector<uint8_t> track;

    void Delta(uint32_t ticks) {
        uint8_t buf[4];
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

    std::vector<uint8_t> File(uint16_t division) const {
        std::vector<uint8_t> f = {'M',
                                  'T',
                                  'h',
                                  'd',
                                  0,
                                  0,
                                  0,
                                  6,
                                  0,
                                  0,
                                  0,
                                  1,
                                  static_cast<uint8_t>(division >> 8),
                                  static_cast<uint8_t>(division)};
        const uint32_t n = static_cast<uint32_t>(track.size());
        f.insert(f.end(),
                 {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                  static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        f.insert(f.end(), track.begin(), track.end());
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
