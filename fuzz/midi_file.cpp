// Reads arbitrary bytes as a standard MIDI file (its tracks and tempo map).
#include "platform/mci/MidiFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvik::MidiFileInfo info;
    std::string error;
    if (orvik::ReadMidiFileInfo(data, size, info, &error) && (info.seconds < 0 || info.tracks < 1))
        __builtin_trap();
    return 0;
}
