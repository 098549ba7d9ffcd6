// `orvik probe`, run as a program the way scripts run it.
#include "imaging/Dib.h"
#include "platform/avi/MediaTestTools.h"
#include "support/TestHome.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace orvik {
namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

Result Probe(const std::string& args) {
    std::string out = test::InHome("probe.out"), err = test::InHome("probe.err");
    std::string command =
        std::string(ORVIK_BIN_DIR) + "/orvik probe " + args + " >" + out + " 2>" + err;
    Result r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = test::ReadFile(out);
    r.err = test::ReadFile(err);
    return r;
}

std::string MakeClip() {
    return test::Ffmpeg("clip.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 "
                                    "-f lavfi -i sine=sample_rate=22050 -t 1 "
                                    "-c:v mjpeg -q:v 3 -c:a pcm_s16le");
}

TEST(ProbeCommandTest, ShowsTheStreamsAsTextAndJson) {
    std::string path = MakeClip();
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    Result text = Probe(path);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.err.empty()) << text.err;
    for (const char* line :
         {"video stream 0\n", "  compression:   MJPG\n", "  frame rect:    0 0 320 240\n",
          "  rate:          25 per second\n", "  sample count:  25\n", "sound stream 0\n",
          "  sample count:  22050\n",
          "  wave format:   tag 1 (PCM), 1 channels, 22050 Hz, 44100 bytes per "
          "second, block align 2, 16 bits, 0 extra bytes\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;

    Result json = Probe(path + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["file"], path);
    ASSERT_EQ(doc["streams"].size(), 2u);
    const auto& v = doc["streams"][0];
    EXPECT_EQ(v["kind"], "video");
    EXPECT_EQ(v["compression"], "MJPG");
    EXPECT_EQ(v["frameRect"], nlohmann::json({0, 0, 320, 240}));
    EXPECT_EQ(v["rate"], 25.0);
    EXPECT_EQ(v["firstSample"], 0);
    EXPECT_EQ(v["sampleCount"], 25);
    std::vector<uint8_t> sound = test::FfmpegOutput(path, "-map 0:a -c copy -f data");
    double fileBytes = double(test::ReadBytes(path).size());
    EXPECT_EQ(v["dataRate"], int64_t((fileBytes - double(sound.size())) / 25 * 25));
    EXPECT_TRUE(v["waveFormat"].is_null());
    const auto& a = doc["streams"][1];
    EXPECT_EQ(a["kind"], "sound");
    EXPECT_EQ(a["sampleCount"], int64_t(sound.size() / 2));
    EXPECT_EQ(a["waveFormat"]["tag"], 1);
    EXPECT_EQ(a["waveFormat"]["samplesPerSec"], 22050);
    EXPECT_EQ(a["waveFormat"]["blockAlign"], 2);
}

TEST(ProbeCommandTest, WritesADecodedFrame) {
    std::string path = MakeClip();
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    std::string bmp = test::InHome("frame.bmp");
    Result r = Probe(path + " --frame 7 --out " + bmp);
    ASSERT_EQ(r.status, 0) << r.err;
    RefPtr<Dib> picture(new Dib);
    ASSERT_TRUE(picture->LoadFromFile(bmp));
    ASSERT_EQ(picture->Width(), 320);
    ASSERT_EQ(picture->AbsHeight(), 240);
    ASSERT_EQ(picture->BitCount(), 24);
    std::vector<uint8_t> ref = test::FfmpegOutput(
        path, "-sws_flags bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt bgr24");
    const size_t frameBytes = 320 * 240 * 3;
    ASSERT_EQ(ref.size(), 25 * frameBytes);
    auto psnr = [&](int n) {
        double sum = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320 * 3; ++x) {
                double d = double(picture->PixelAddress(0, y)[x]) -
                           double(ref[n * frameBytes + size_t(y) * 960 + x]);
                sum += d * d;
            }
        return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(frameBytes) / sum);
    };
    EXPECT_GE(psnr(7), 35);
    EXPECT_GT(psnr(7), psnr(12) + 3);
}

// A WAVE file of PCM made here byte by byte: its fields are whatever a test
// needs, sane or not.
std::vector<uint8_t> Wave(uint16_t channels, uint32_t rate, uint16_t bits, size_t dataBytes) {
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                              'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    auto add16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto add32 = [&](uint32_t v) {
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    add16(1);
    add16(channels);
    add32(rate);
    add32(rate * align);
    add16(align);
    add16(bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    add32(static_cast<uint32_t>(dataBytes));
    for (size_t i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<uint8_t>(i * 7));
    test::SetLE32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

TEST(ProbeCommandTest, ALatin1NameGivesValidJsonAndSaysSo) {
    // "été.wav" as Latin-1 bytes: not UTF-8.
    std::string path = test::InHome("\xe9t\xe9.wav");
    ASSERT_TRUE(test::WriteBytes(path, Wave(1, 8000, 16, 800)));
    Result r = Probe("--json " + path);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out); // throws on bytes that are not UTF-8
    std::string file = doc["file"];
    EXPECT_NE(file.find("\xef\xbf\xbdt\xef\xbf\xbd.wav"), std::string::npos) << file;
    EXPECT_EQ(doc["streams"][0]["waveFormat"]["samplesPerSec"], 8000);
    EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // A name that is UTF-8 says nothing.
    std::string plain = test::InHome("summer.wav");
    ASSERT_TRUE(test::WriteBytes(plain, Wave(1, 8000, 16, 800)));
    r = Probe("--json " + plain);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(ProbeCommandTest, ASampleRateBeyondAnySoundCardIsRefused) {
    for (uint32_t rate : {4200000000u, 1000001u}) {
        std::string path = test::InHome("fast.wav");
        ASSERT_TRUE(test::WriteBytes(path, Wave(2, rate, 16, 4000)));
        Result r = Probe("--json " + path);
        EXPECT_EQ(r.status, 1) << rate << ": " << r.out;
        EXPECT_NE(r.err.find("cannot probe"), std::string::npos) << r.err;
    }
    std::string path = test::InHome("fast.wav");
    ASSERT_TRUE(test::WriteBytes(path, Wave(2, 1000000, 16, 4000)));
    EXPECT_EQ(Probe(path).status, 0);
}

TEST(ProbeCommandTest, FailuresAreOneLineAndNonZero) {
    std::string path = MakeClip();
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    std::string text = test::InHome("notes.txt");
    ASSERT_TRUE(test::WriteBytes(text, {'h', 'e', 'l', 'l', 'o'}));
    std::string wav = test::Sox("s.wav", "-n -r 8000 -c 1 -b 16", "synth 0.1 sine 440");
    const std::string cases[] = {
        text,
        test::InHome("missing.avi"),
        path + " --frame 25 --out " + test::InHome("x.bmp"),
        path + " --frame 1",
        path + " --frame x --out y.bmp",
        wav + " --frame 0 --out " + test::InHome("x.bmp"),
        path + " --bogus",
        "",
    };
    for (const std::string& args : cases) {
        Result r = Probe(args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_EQ(r.err.rfind("orvik: ", 0), 0u) << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
    Result help = Probe("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--json", "--frame N", "--out", "exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

} // namespace
} // namespace orvik
