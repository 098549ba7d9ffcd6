#pragma once

// A capture-like file for the benchmarks: 720 x 480 motion-JPEG 4:2:2, 50
// frames at `rate` a second, made once with ffmpeg in a temporary folder,
// with its samples read into memory.
#include "platform/avi/AviFile.h"
#include "platform/avi/AviStream.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvik::bench {

struct MjpegClip {
    std::string folder, path;
    std::vector<std::vector<uint8_t>> frames;
    explicit MjpegClip(int rate) {
        char pattern[] = "/tmp/orvik-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        path = folder + "/capture.avi";
        std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=" +
            std::to_string(rate) + " -frames:v 50 -c:v mjpeg -q:v 3 -pix_fmt yuvj422p " + path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        AviFile file;
        if (!file.Open(path))
            std::abort();
        AviStream* s = file.FindStream(AviStream::kVideo, 0);
        for (int64_t n = 0; n < s->Length(); ++n) {
            uint32_t bytes = 0;
            s->SampleBytes(n, bytes);
            frames.emplace_back(bytes);
            s->Read(n, 1, frames.back().data(), bytes, nullptr, nullptr);
        }
    }
    ~MjpegClip() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

} // namespace orvik::bench
