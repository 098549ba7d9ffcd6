// `orvik probe`, run as a program the way scripts run it.
#include "imaging/Dib.h"
#include "platform/avi/MediaTestTools.h"
#include "support/TestHome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace orvik {
namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the built orvik binary through the shell with `args` pasted in unquoted, so one string can
// carry a path and several options. Output goes to two fixed files in the test home, so each call
// overwrites the last one's out and err. The status is the exit code, or -1 when the process did
// not exit normally (for example, killed by a signal).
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

// One second of 320x240 MJPEG at 25 per second with a 22 050 Hz 16-bit PCM sine, so the
// expectations below are 25 pictures and 22 050 sound samples; an empty path means the tool
// failed.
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
    // 44 100 bytes per second is 22 050 Hz times the block align of 2 (one channel of 16 bits).
    for (const char* line :
         {"video stream 0\n", "  compression:   MJPG\n", "  frame rect:    0 0 320 240\n",
          "  rate:          25 per second\n", "  sample count:  25\n", "sound stream 0\n",
          "  sample count:  22050\n",
          "  wave format:   tag 1 (PCM), 1 channels, 22050 Hz, 44100 bytes per "
          "second, block align 2, 16 bits, 0 extra bytes\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;

    Result json = Probe(path + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    // parse throws on output that is not JSON, which fails the test.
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
    // The sound bytes exactly as stored, copied out by ffmpeg, so the test can tell how much of
    // the file is sound.
    std::vector<uint8_t> sound = test::FfmpegOutput(path, "-map 0:a -c copy -f data");
    double fileBytes = double(test::ReadBytes(path).size());
    // Everything in the file that is not sound, spread over 25 frames and multiplied back by 25
    // per second. For example, 100 000 file bytes less 44 100 sound bytes gives a rate of 55 900.
    EXPECT_EQ(v["dataRate"], int64_t((fileBytes - double(sound.size())) / 25 * 25));
    EXPECT_TRUE(v["waveFormat"].is_null());
    const auto& a = doc["streams"][1];
    EXPECT_EQ(a["kind"], "sound");
    // Mono 16-bit: two bytes per sample, so 44 100 bytes make 22 050 samples.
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
    // All 25 frames decoded by ffmpeg into one packed BGR buffer, top row first, with the most
    // accurate scaler flags as the reference.
    std::vector<uint8_t> ref = test::FfmpegOutput(
        path, "-sws_flags bicubic+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt bgr24");
    const size_t frameBytes = 320 * 240 * 3;
    ASSERT_EQ(ref.size(), 25 * frameBytes);
    // Compares the written picture with ffmpeg's frame n. The row stride is 960 bytes (320 pixels
    // times 3), with no padding in the reference buffer.
    auto psnr = [&](int n) {
        double sum = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320 * 3; ++x) {
                double d = double(picture->PixelAddress(0, y)[x]) -
                           double(ref[n * frameBytes + size_t(y) * 960 + x]);
                sum += d * d;
            }
        // Identical pictures would divide by zero, so they score 99. Otherwise a mean squared
        // error of about 20.6 per byte gives 10 log10(65025 / 20.6), about 35 dB.
        return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(frameBytes) / sum);
    };
    // Frame 7 must be close, and also clearly closer than frame 12, so a similar picture from the
    // wrong place in the clip does not pass.
    EXPECT_GE(psnr(7), 35);
    EXPECT_GT(psnr(7), psnr(12) + 3);
}

// The picture of `bmp` (a 24-bit bitmap) as top-down rows, packed.
std::vector<uint8_t> Pixels(const std::string& bmp) {
    RefPtr<Dib> picture(new Dib);
    // An empty result covers both a failed load and a bit depth other than 24, so a caller's size
    // check catches either.
    if (!picture->LoadFromFile(bmp) || picture->BitCount() != 24)
        return {};
    std::vector<uint8_t> out;
    for (int y = 0; y < picture->AbsHeight(); ++y) {
        const uint8_t* row = picture->PixelAddress(0, y);
        // Only width times 3 bytes are taken, which leaves out any padding at the end of each
        // bitmap row.
        out.insert(out.end(), row, row + picture->Width() * 3);
    }
    return out;
}

// `orvik probe --frame N` against ffmpeg's frame N in its default conversion
// to BGR (`ffmpeg -i FILE -vf select=eq(n\,N) -pix_fmt bgr24 F.bmp`): the
// same picture, bit for bit, for codecs with set-up bytes and with B-frames.
TEST(ProbeCommandTest, FramesAreFfmpegsFrames) {
    struct Case {
        const char* name;
        const char* args;
        std::vector<int> frames;
    };
    // The options vary codec-specific settings per case: huffyuv's pixel format, ffv1's level,
    // H.264 with a global header and a keyframe interval of 8, and two B-frames with a keyframe
    // interval of 12 for mpeg2, mpeg4 and xvid. The frame numbers fall at different places within
    // those groups.
    const Case cases[] = {
        {"huffyuv.avi", "-c:v huffyuv -pix_fmt yuv422p", {0, 7}},
        {"ffv1.avi", "-c:v ffv1 -level 3", {4}},
        {"h264.avi", "-c:v libx264 -preset veryfast -g 8 -flags +global_header", {9}},
        {"mpeg2.avi", "-c:v mpeg2video -bf 2 -g 12", {0, 13, 24}},
        {"mpeg4.avi", "-c:v mpeg4 -bf 2 -g 12", {11, 24}},
        {"xvid.avi", "-c:v libxvid -bf 2 -g 12", {0, 1, 14, 22}},
    };
    for (const Case& c : cases) {
        std::string path = test::Ffmpeg(
            c.name, std::string("-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 ") + c.args);
        ASSERT_FALSE(path.empty()) << test::ToolLog();
        for (int n : c.frames) {
            // Both files are reused and overwritten for every case and frame.
            std::string ours = test::InHome("ours.bmp"), theirs = test::InHome("theirs.bmp");
            Result r = Probe(path + " --frame " + std::to_string(n) + " --out " + ours);
            ASSERT_EQ(r.status, 0) << c.name << " frame " << n << ": " << r.err;
            EXPECT_TRUE(r.err.empty()) << r.err;
            // The select filter, with its comma escaped for the filter parser, keeps only decoded
            // frame n; -frames:v 1 writes that single picture.
            ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -i " + path +
                                  " -vf 'select=eq(n\\," + std::to_string(n) +
                                  ")' -frames:v 1 -pix_fmt bgr24 " + theirs))
                << test::ToolLog();
            std::vector<uint8_t> a = Pixels(ours), b = Pixels(theirs);
            ASSERT_EQ(a.size(), 320u * 240 * 3) << c.name;
            // Equal vectors mean bit-for-bit the same picture, since both sides went through
            // Pixels.
            EXPECT_TRUE(a == b) << c.name << " frame " << n;
        }
    }
}

// A camcorder's interlaced video (H.264 in MPEG-TS, fields of a moving
// picture 1/50 s apart, marked top field first): the picture Orvik gives has
// the comb of its moving edges mended, and stands nearer ffmpeg's own
// deinterlacer (bwdif) than the picture as decoded does.
TEST(ProbeCommandTest, AnInterlacedPictureHasItsCombMended) {
    // A 50-per-second source woven into 25 interlaced frames, top field first, and coded as
    // interlaced by x264.
    const std::string path =
        test::Ffmpeg("camera.mts", "-f lavfi -i testsrc2=size=320x240:rate=50 -t 1 -vf "
                                   "tinterlace=mode=interleave_top,setfield=tff -c:v libx264 "
                                   "-flags +ildct+ilme -x264-params tff=1");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    const std::string ours = test::InHome("ours.bmp"), raw = test::InHome("raw.bmp"),
                      bwdif = test::InHome("bwdif.bmp");
    Result r = Probe(path + " --frame 10 --out " + ours);
    ASSERT_EQ(r.status, 0) << r.err;
    // One reference as ffmpeg decodes it with no deinterlacing, and one through bwdif. send_frame
    // gives one output per input frame, so frame 10 refers to the same picture in all three.
    for (const auto& [out, filter] : {std::pair{raw, ""}, {bwdif, "bwdif=mode=send_frame,"}})
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -i " + path + " -vf '" + filter +
                              "select=eq(n\\,10)' -frames:v 1 -pix_fmt bgr24 " + out))
            << test::ToolLog();
    const std::vector<uint8_t> a = Pixels(ours), b = Pixels(raw), c = Pixels(bwdif);
    ASSERT_EQ(a.size(), 320u * 240 * 3);
    ASSERT_EQ(b.size(), a.size());
    ASSERT_EQ(c.size(), a.size());
    // Samples of green beyond both lines around them by more than 20.
    auto comb = [](const std::vector<uint8_t>& p) {
        int n = 0;
        for (size_t y = 1; y + 1 < 240; ++y)
            for (size_t x = 1; x < 320 * 3; x += 3) {
                const int s = p[y * 960 + x], up = p[(y - 1) * 960 + x],
                          down = p[(y + 1) * 960 + x];
                n += (s - up) * (s - down) > 400;
            }
        return n;
    };
    auto psnr = [](const std::vector<uint8_t>& p, const std::vector<uint8_t>& q) {
        double sum = 0;
        for (size_t i = 0; i < p.size(); ++i)
            sum += (double(p[i]) - q[i]) * (double(p[i]) - q[i]);
        return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(p.size()) / sum);
    };
    // Without a clearly combed decode, the two checks after this one would prove nothing.
    EXPECT_GT(comb(b), 1000) << "the clip is not combed as decoded";
    // Orvik's picture must have less than a third of the raw decode's comb samples.
    EXPECT_LT(comb(a), comb(b) / 3);
    EXPECT_GT(psnr(a, c), psnr(b, c));
}

// FFmpeg's own messages (a damaged MPEG-4 picture) go to the diagnostics
// log, not to the terminal.
TEST(ProbeCommandTest, CodecMessagesGoToTheLog) {
    std::string path = test::Ffmpeg(
        "damaged.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v mpeg4 -g 100");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    // Scramble the middle of the fourth picture.
    std::vector<uint8_t> bytes = test::ReadBytes(path);
    // The fourth "00dc" chunk after "movi" is the fourth video picture. Each search starts past
    // the previous id, and a failed search leaves npos, which ends the loop.
    size_t at = test::FindId(bytes, "movi");
    for (int i = 0; i < 4 && at != std::string::npos; ++i)
        at = test::FindId(bytes, "00dc", at + 4);
    ASSERT_NE(at, std::string::npos);
    // The chunk's payload starts 8 bytes after its id (the id plus a little-endian size). Forty
    // bytes a third of the way into the payload are changed to b times 7 plus 13, modulo 256.
    const size_t size = test::LE32(bytes, at + 4);
    for (size_t k = at + 8 + size / 3; k < at + 8 + size / 3 + 40; ++k)
        bytes[k] = uint8_t(bytes[k] * 7 + 13);
    ASSERT_TRUE(test::WriteBytes(path, bytes));

    // With a keyframe interval of 100 over 25 frames, the encoder places keyframes far apart, so
    // decoding frame 6 runs through the damaged picture and makes the codec speak.
    Result r = Probe(path + " --frame 6 --out " + test::InHome("x.bmp"));
    EXPECT_EQ(r.status, 0) << r.err;
    // stderr stays empty even though the log below must hold the codec's message.
    EXPECT_TRUE(r.err.empty()) << r.err;
    std::string log = test::ReadFile(test::InHome("state/Message.log"));
    EXPECT_NE(log.find("FFmpeg: [mpeg4 @ "), std::string::npos) << log;
}

// A damaged WAVE file is refused with the reader's reason, on the terminal
// and in the diagnostics log.
TEST(ProbeCommandTest, ADamagedWaveFileIsRefusedWithItsReason) {
    // 0.1 s of mono 16-bit at 8000 Hz: 800 samples, 1600 data bytes.
    std::string wav = test::Sox("s.wav", "-n -r 8000 -c 1 -b 16", "synth 0.1 sine 440");
    ASSERT_FALSE(wav.empty()) << test::ToolLog();
    std::vector<uint8_t> good = test::ReadBytes(wav);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* said;   // on the terminal
        const char* logged; // in the log
    };
    // A second data chunk.
    std::vector<uint8_t> twoData = good;
    // A second data chunk that declares 8 bytes and carries 8 zero bytes. The RIFF size is then
    // corrected to the total minus 8, so the duplicate chunk is the only fault.
    const std::vector<uint8_t> second = {'d', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    twoData.insert(twoData.end(), second.begin(), second.end());
    test::SetLE32(twoData, 4, uint32_t(twoData.size() - 8));
    // A data chunk larger than the RIFF chunk around it.
    std::vector<uint8_t> corrupt = good;
    size_t data = test::FindId(corrupt, "data");
    // The data chunk claims 1000 more bytes and the RIFF chunk claims 100 more than the file has,
    // so data runs past even the RIFF's own claim.
    test::SetLE32(corrupt, data + 4, test::LE32(corrupt, data + 4) + 1000);
    test::SetLE32(corrupt, 4, uint32_t(corrupt.size() + 100));
    // No format chunk.
    std::vector<uint8_t> noFormat = good;
    // Overwriting the first byte of the "fmt " id leaves no chunk with that name.
    noFormat[test::FindId(noFormat, "fmt ")] = 'x';
    const Case cases[] = {
        {"two-data.wav", twoData, "the WAVE file has more than one data chunk",
         "has multiple data chunks?"},
        {"corrupt.wav", corrupt, "the file might be corrupt: its chunk 'data'",
         "might be corrupt!"},
        {"no-format.wav", noFormat, "the WAVE file has no format chunk", "has no format chunk?"},
    };
    for (const Case& c : cases) {
        std::string path = test::InHome(c.name);
        ASSERT_TRUE(test::WriteBytes(path, c.bytes));
        // The log is removed first, so finding the phrase proves this case wrote it.
        std::remove(test::InHome("state/Message.log").c_str());
        Result r = Probe(path);
        EXPECT_EQ(r.status, 1) << c.name;
        // rfind at position 0 returning 0 means the error starts with that prefix.
        EXPECT_EQ(r.err.rfind("orvik: cannot probe " + path + ": " + c.said, 0), 0u)
            << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        std::string log = test::ReadFile(test::InHome("state/Message.log"));
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
    }
}

// A WAVE file of PCM made here byte by byte: its fields are whatever a test
// needs, sane or not.
std::vector<uint8_t> Wave(uint16_t channels, uint32_t rate, uint16_t bits, size_t dataBytes) {
    // The block align comes from channels times bits over 8 (4 for two 16-bit channels), and the
    // byte rate below is the rate times that, with no check that either is sensible.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    // The RIFF size at offset 4 starts as zero and is filled in last; the fmt chunk is the 16-byte
    // PCM form.
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                              'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    auto add16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto add32 = [&](uint32_t v) {
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // Tag 1 is PCM, as the text output earlier calls it.
    add16(1);
    add16(channels);
    add32(rate);
    add32(rate * align);
    add16(align);
    add16(bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    add32(static_cast<uint32_t>(dataBytes));
    // Filler bytes of i times 7, truncated to a byte, so the data is not all zero.
    for (size_t i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<uint8_t>(i * 7));
    // The RIFF size excludes the 8 bytes of its own id and size field.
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
    // Each byte that is not UTF-8 must come out as the replacement character U+FFFD, written in
    // UTF-8.
    EXPECT_NE(file.find("\xef\xbf\xbdt\xef\xbf\xbd.wav"), std::string::npos) << file;
    EXPECT_EQ(doc["streams"][0]["waveFormat"]["samplesPerSec"], 8000);
    // The name is reported once as a warning, and the probe still succeeds.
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
    // Both rates above one million are refused, while exactly 1 000 000 is accepted below, so that
    // is the highest rate taken.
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
    // In order: a text file, a missing file, frame 25 of a clip whose frames are 0 to 24, --frame
    // without --out, a frame number that is not a number, a frame from a file with no video, an
    // unknown option, and no arguments at all.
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
    // --help is not a failure: it exits 0 and prints to stdout.
    Result help = Probe("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--json", "--frame N", "--out", "exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

// A header that claims pictures larger than any film's (16 000 x 16 000), or
// larger than the file's frames can hold (6 000 x 6 000 over frames of a few
// kilobytes; each picture's own JPEG header claiming 5 000 x 5 000) is
// refused with one line before anything is allocated for the pictures; the
// second once took 600 MB to make black pictures of.
TEST(ProbeCommandTest, APictureSizeNoFilmOrFileHoldsIsRefused) {
    struct Case {
        const char* name;
        int size;  // the width and height claimed
        bool jpeg; // in every picture's JPEG header, not the AVI's
        const char* why;
    } cases[] = {
        {"any film's", 16000, false, "larger than Orvik takes"},
        {"the frames'", 6000, false, "more than its frames hold"},
        {"the pictures'", 5000, true, "bytes can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clip for each case, under the name the error must mention.
        std::string file = test::Ffmpeg("huge.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 "
                                                    "-t 1 -c:v mjpeg");
        ASSERT_FALSE(file.empty()) << test::ToolLog();
        std::vector<uint8_t> bytes = test::ReadBytes(file);
        // The size in the main header and in the stream's picture format.
        auto patch = [&](const char* fourcc, size_t widthAt) {
            auto at = std::search(bytes.begin(), bytes.end(), fourcc, fourcc + 4);
            ASSERT_NE(at, bytes.end()) << fourcc;
            size_t o = size_t(at - bytes.begin()) + 8 + widthAt;
            test::SetLE32(bytes, o, uint32_t(c.size));
            test::SetLE32(bytes, o + 4, uint32_t(c.size));
        };
        if (c.jpeg) {
            // Each picture's start of frame: height then width, big-endian.
            const uint8_t sof[] = {0xFF, 0xC0};
            int pictures = 0;
            // Keeping o + 9 below the size keeps the four bytes written at o + 5 to o + 8 inside
            // the file.
            for (size_t o = 0; o + 9 < bytes.size(); ++o) {
                if (bytes[o] != sof[0] || bytes[o + 1] != sof[1])
                    continue;
                // After the FF C0 marker come a 2-byte length and a 1-byte precision, so o + 5 is
                // the height and o + 7 the width.
                o += 5;
                for (size_t i : {o, o + 2}) {
                    bytes[i] = uint8_t(c.size >> 8);
                    bytes[i + 1] = uint8_t(c.size);
                }
                ++pictures;
            }
            // Exactly one start-of-frame marker per picture: 25 for one second at 25 per second.
            ASSERT_EQ(pictures, 25);
        } else {
            patch("avih", 32);
            patch("strf", 4);
        }
        ASSERT_TRUE(test::WriteBytes(file, bytes));
        const std::string out = test::InHome("huge.bmp");
        Result r = Probe(file + " --frame 0 --out " + out);
        EXPECT_EQ(r.status, 1);
        const std::string claim = std::to_string(c.size) + " x " + std::to_string(c.size);
        EXPECT_NE(r.err.find(claim), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("huge.avi"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // No bitmap is written when the size is refused.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
} // namespace orvik
