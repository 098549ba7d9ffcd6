#pragma once

// Shared by the engine filter tests: a 25-frame time base, clip feeds made
// from (asset, start, duration, trim) rows, the engine's media types, and
// files made by ffmpeg and sox in the test's home.

#include "base/Timecode.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/mf/MediaType.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvik::test {

// Every engine filter test runs on a 25-frame time base: a frame is 40 ms,
// 400 000 media units.
class EngineFilterTest : public ::testing::Test {
protected:
    void SetUp() override { Timecode::SetStandard(1); }
    void TearDown() override { Timecode::Reset(); }
};

constexpr int64_t kFrame = 400000; // 40 ms
constexpr int64_t kSecond = 10000000;

struct ClipRow {
    Asset* asset;
    Time start, duration, trim;
    int32_t track = 0;
    bool rollB = false;
};

// A feed as the engine hands it over: the clips in order, linked, with
// their media times.
inline RefPtr<ClipList> Feed(const std::vector<ClipRow>& rows) {
    RefPtr<ClipList> list = new ClipList;
    for (const ClipRow& r : rows) {
        RefPtr<Clip> c = new Clip(r.asset, r.start, r.track);
        c->SetDuration(r.duration);
        c->SetTrimStart(r.trim);
        c->SetRollB(r.rollB);
        c->ComputeMediaTimes();
        list->Add(c.get());
    }
    list->Relink();
    return list;
}

// A file's asset: the clip plays `length` frames of it from its start.
inline RefPtr<Asset> FileAsset(const std::string& path, Time length = 100000) {
    return RefPtr<Asset>(new Asset(path, 0, length));
}

inline mf::MediaType Video24(int w, int h, int64_t frame = kFrame) {
    return mf::MediaType::Video(mf::MediaType::kRgb24, w, h, 24, frame);
}

inline mf::MediaType Pcm(uint32_t rate, uint16_t channels, uint16_t bits = 16) {
    WaveFormat f;
    f.tag = WaveFormat::kPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    return mf::MediaType::Audio(f);
}

inline bool Shell(const std::string& command) {
    std::string line = command + " 2>>" + InHome("tools.log");
    return std::system(line.c_str()) == 0;
}

inline std::string MakeFile(const std::string& name, const std::string& ffmpegArgs) {
    std::string path = InHome(name);
    if (!Shell("ffmpeg -nostdin -v error -y " + ffmpegArgs + " " + path))
        return {};
    return path;
}

inline std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What ffmpeg writes for `input` with output options `args`.
inline std::vector<uint8_t> FfmpegBytes(const std::string& input, const std::string& args) {
    std::string out = InHome("ffmpeg-out.bin");
    if (!Shell("ffmpeg -nostdin -v error -y -i " + input + " " + args + " " + out))
        return {};
    return Bytes(out);
}

// The sound data of a 16-bit PCM WAV file (the "data" chunk).
inline std::vector<int16_t> WavSamples(const std::string& path) {
    std::vector<uint8_t> b = Bytes(path);
    std::vector<int16_t> out;
    for (size_t i = 12; i + 8 <= b.size();) {
        uint32_t size = b[i + 4] | b[i + 5] << 8 | b[i + 6] << 16 | uint32_t(b[i + 7]) << 24;
        if (std::string(reinterpret_cast<const char*>(&b[i]), 4) == "data") {
            size = std::min<uint32_t>(size, static_cast<uint32_t>(b.size() - i - 8));
            out.resize(size / 2);
            std::memcpy(out.data(), &b[i + 8], out.size() * 2);
            return out;
        }
        i += 8 + size + (size & 1);
    }
    return out;
}

} // namespace orvik::test
