#pragma once

#include "support/TestHome.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace orvik::test {

// A disc image made for a test: sox writes each track's tone as raw 44.1 kHz
// 16-bit stereo, the tracks go one after another into "<name>.bin", and a
// cue sheet "<name>.cue" names them. `dataFirst` marks the first track as a
// data track.
struct CdTestImage {
    std::string cue;
    std::string bin;
    std::vector<uint8_t> bytes; // the .bin's contents
};

inline bool RunShell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

inline CdTestImage MakeCdTestImage(const std::string& folder, const std::string& name,
                                   const std::vector<int>& seconds, bool dataFirst = false) {
    CdTestImage image;
    image.bin = folder + "/" + name + ".bin";
    image.cue = folder + "/" + name + ".cue";
    std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
    int at = 0;
    std::remove(image.bin.c_str());
    for (size_t i = 0; i < seconds.size(); ++i) {
        const std::string part = folder + "/" + name + "-" + std::to_string(i) + ".raw";
        // A different tone per track, so a read from the wrong place shows.
        const std::string cmd = "sox -n -r 44100 -b 16 -c 2 -e signed-integer -L -t raw '" + part +
                                "' synth " + std::to_string(seconds[i]) + " sine " +
                                std::to_string(300 + 200 * i) + " vol 0.5 && cat '" + part +
                                "' >> '" + image.bin + "'";
        if (!RunShell(cmd))
            return CdTestImage();
        char index[64];
        std::snprintf(index, sizeof index, "    INDEX 01 %02d:%02d:00\n", at / 60, at % 60);
        char track[64];
        std::snprintf(track, sizeof track, "  TRACK %02zu %s\n", i + 1,
                      dataFirst && i == 0 ? "MODE1/2352" : "AUDIO");
        cue += track;
        cue += index;
        at += seconds[i];
    }
    std::ofstream(image.cue) << cue;
    std::string bytes = ReadFile(image.bin);
    image.bytes.assign(bytes.begin(), bytes.end());
    return image;
}

} // namespace orvik::test
