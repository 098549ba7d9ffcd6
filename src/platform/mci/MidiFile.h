#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvik {

// What a standard MIDI file holds in time: its format, track count, and its
// playing length, the last event of any track placed on the file's tempo map.
struct MidiFileInfo {
    int format = 0;
    int tracks = 0;
    int64_t ticks = 0;    // the last event's tick
    double seconds = 0.0; // that tick in seconds
};

// Reads a standard MIDI file's header and tracks. False with the reason in
// `error` when the bytes are no MIDI file or a track runs past its chunk.
bool ReadMidiFileInfo(const uint8_t* data, size_t size, MidiFileInfo& info, std::string* error);
bool ReadMidiFileInfo(const std::string& path, MidiFileInfo& info, std::string* error);

} // namespace orvik
