/*
 * Reads a MIDI file's header and tracks only far enough to learn its format, track count, last
 * tick and playing time; no events are kept. Reader walks one chunk's bytes and clears `ok`
 * instead of reading past the end. Every parsing step can therefore run unchecked, and `ok` is
 * tested afterwards. Tempo changes from all tracks are merged by tick into one map, which converts
 * the longest track's ticks to seconds.
 */
#include "platform/mci/MidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace orvik {

namespace {

// These limits cap the bytes read from a file and a track's tick total, so broken delta times
// cannot push the total toward overflow.
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int64_t kMaxTicks = int64_t{1} << 40;

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    uint8_t Byte() {
        if (p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    // A variable-length quantity: at most four bytes.
    uint32_t Vlq() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = Byte();
            v = v << 7 | (b & 0x7f);
            if (!(b & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }
    void Skip(uint32_t n) {
        // Skipping past the end clears ok and leaves p at the end, which stops the event loop.
        if (static_cast<size_t>(end - p) < n) {
            ok = false;
            p = end;
            return;
        }
        p += n;
    }
};

} // namespace

bool ReadMidiFileInfo(const uint8_t* data, size_t size, MidiFileInfo& info, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    info = MidiFileInfo();
    // Fewer than 14 bytes cannot hold a full header. The size test runs before data is touched, so
    // an empty buffer is rejected too.
    if (size < 14 || std::string(reinterpret_cast<const char*>(data), 4) != "MThd")
        return fail("not a MIDI file");
    uint32_t headerLength = Be32(data + 4);
    // size is at least 14 here, so size − 8 cannot wrap.
    if (headerLength < 6 || headerLength > size - 8)
        return fail("bad MIDI header");
    info.format = Be16(data + 8);
    int declared = Be16(data + 10);
    uint16_t division = Be16(data + 12);
    if (info.format > 2)
        return fail("unknown MIDI file format");
    // Ticks per second for a time-code division, else ticks per quarter.
    double ticksPerSecond = 0.0;
    int ticksPerQuarter = 0;
    // A time-code division: the upper byte holds minus the frames per second, the lower byte the
    // ticks per frame. 25 fps with 40 ticks per frame gives 1000 ticks a second, and 29 is taken
    // as 29.97.
    if (division & 0x8000) {
        int fps = -static_cast<int8_t>(division >> 8);
        int perFrame = division & 0xff;
        if (fps <= 0 || perFrame == 0)
            return fail("bad MIDI time division");
        ticksPerSecond = (fps == 29 ? 29.97 : fps) * perFrame;
    } else {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0)
            return fail("bad MIDI time division");
    }

    std::map<int64_t, uint32_t> tempos; // tick → microseconds per quarter
    size_t at = 8 + headerLength;
    while (at + 8 <= size) {
        uint32_t length = Be32(data + at + 4);
        // at + 8 ≤ size here, so the subtraction cannot wrap. Chunks other than MTrk are stepped
        // over, and fewer than 8 trailing bytes are ignored.
        if (length > size - at - 8)
            return fail("a MIDI chunk runs past the file's end");
        const bool track = std::string(reinterpret_cast<const char*>(data + at), 4) == "MTrk";
        if (track) {
            ++info.tracks;
            Reader r{data + at + 8, data + at + 8 + length};
            int64_t tick = 0;
            uint8_t running = 0;
            bool ended = false;
            while (r.ok && r.p < r.end && !ended) {
                tick += r.Vlq();
                if (tick > kMaxTicks)
                    return fail("a MIDI track is too long");
                uint8_t status = r.Byte();
                if (!r.ok)
                    break;
                // Under running status, the byte just read is the first data byte. It is put back
                // and the last channel status is reused.
                if (status < 0x80) {
                    if (!running)
                        return fail("a MIDI event without status");
                    --r.p; // a data byte under the running status
                    status = running;
                }
                if (status == 0xff) {
                    uint8_t type = r.Byte();
                    uint32_t n = r.Vlq();
                    // Set tempo carries three big-endian bytes of microseconds per quarter. A
                    // later track's tempo at the same tick overwrites an earlier one's.
                    if (type == 0x51 && n == 3 && static_cast<size_t>(r.end - r.p) >= 3) {
                        uint32_t us = uint32_t{r.p[0]} << 16 | uint32_t{r.p[1]} << 8 | r.p[2];
                        if (us > 0)
                            tempos[tick] = us;
                    }
                    ended = type == 0x2f;
                    r.Skip(n);
                    running = 0;
                } else if (status == 0xf0 || status == 0xf7) {
                    r.Skip(r.Vlq());
                    running = 0;
                } else if (status >= 0xf0) {
                    return fail("a system message inside a MIDI track");
                } else {
                    running = status;
                    const uint8_t kind = status & 0xf0;
                    // Program change and channel pressure carry one data byte; the other channel
                    // messages carry two.
                    r.Skip(kind == 0xc0 || kind == 0xd0 ? 1 : 2);
                }
            }
            if (!r.ok)
                return fail("a MIDI track's event runs past its chunk");
            // The file lasts as long as its longest track.
            info.ticks = std::max(info.ticks, tick);
        }
        at += 8 + length;
    }
    if (info.tracks == 0)
        return fail("no MIDI track");
    (void)declared; // the chunks found count, whatever the header says

    // With a time-code division, ticks map straight to seconds and tempo plays no part.
    if (ticksPerQuarter == 0) {
        info.seconds = static_cast<double>(info.ticks) / ticksPerSecond;
        return true;
    }
    double seconds = 0.0;
    int64_t last = 0;
    uint32_t tempo = 500000; // 120 beats a minute until told otherwise
    // Each span is timed at the tempo in force before it. Example: 960 ticks per quarter and 1920
    // ticks, with a change to 1000000 at tick 960. The first 960 ticks at 500000 give 0.5 s and
    // the remaining 960 give 1 s, 1.5 s in all. Tempos at or after the last tick are ignored.
    for (const auto& [tick, us] : tempos) {
        if (tick >= info.ticks)
            break;
        seconds += static_cast<double>(tick - last) * tempo / 1e6 / ticksPerQuarter;
        last = tick;
        tempo = us;
    }
    seconds += static_cast<double>(info.ticks - last) * tempo / 1e6 / ticksPerQuarter;
    info.seconds = seconds;
    return true;
}

bool ReadMidiFileInfo(const std::string& path, MidiFileInfo& info, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open \"" + path + "\"";
        return false;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    // read reports failure on the short last block, but gcount still holds its bytes, so the tail
    // is kept.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // The size is checked after every block, so reading stops soon after the cap rather than
        // loading a much larger file whole.
        if (bytes.size() > kMaxFileBytes) {
            if (error)
                *error = "MIDI file too large";
            return false;
        }
    }
    return ReadMidiFileInfo(bytes.data(), bytes.size(), info, error);
}

} // namespace orvik
