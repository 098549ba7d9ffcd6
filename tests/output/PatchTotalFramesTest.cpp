#include "output/PatchTotalFrames.h"

#include "base/DiagnosticsLog.h"

#include "platform/avi/MediaTestTools.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using test::InHome;

// A sound-only AVI file of `length` bytes laid out by hand: the main header
// with the given frame duration, frame count and suggested buffer size, one
// PCM stream (22050 Hz, 16 bits, mono), one sound chunk filling the rest
// and its index.
std::vector<uint8_t> SoundOnlyAvi(uint32_t length, uint32_t microSec, uint32_t frames,
                                  uint32_t suggested) {
    std::vector<uint8_t> b(length, 0);
    auto id = [&](size_t at, const char* four) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(four[i]);
    };
    id(0, "RIFF");
    test::SetLE32(b, 4, length - 8);
    id(8, "AVI ");
    id(12, "LIST");
    test::SetLE32(b, 16, 168);
    id(20, "hdrl");
    id(24, "avih");
    test::SetLE32(b, 28, 56);
    test::SetLE32(b, 32, microSec);
    test::SetLE32(b, 44, 0x10); // has an index
    test::SetLE32(b, 48, frames);
    test::SetLE32(b, 56, 1); // streams
    test::SetLE32(b, 60, suggested);
    id(88, "LIST");
    test::SetLE32(b, 92, 92);
    id(96, "strl");
    id(100, "strh");
    test::SetLE32(b, 104, 56);
    id(108, "auds");
    uint32_t data = length - 232;
    test::SetLE32(b, 128, 2);         // scale: the block
    test::SetLE32(b, 132, 44100);     // rate: bytes per second
    test::SetLE32(b, 140, data / 2);  // length in blocks
    test::SetLE32(b, 144, suggested); // suggested buffer size
    test::SetLE32(b, 152, 2);         // sample size
    id(164, "strf");
    test::SetLE32(b, 168, 16);
    test::SetLE16(b, 172, 1);
    test::SetLE16(b, 174, 1);
    test::SetLE32(b, 176, 22050);
    test::SetLE32(b, 180, 44100);
    test::SetLE16(b, 184, 2);
    test::SetLE16(b, 186, 16);
    id(188, "LIST");
    test::SetLE32(b, 192, 4 + 8 + data);
    id(196, "movi");
    id(200, "01wb");
    test::SetLE32(b, 204, data);
    size_t idx = 208 + data;
    id(idx, "idx1");
    test::SetLE32(b, idx + 4, 16);
    id(idx + 8, "01wb");
    test::SetLE32(b, idx + 12, 0x10);
    test::SetLE32(b, idx + 16, 4);
    test::SetLE32(b, idx + 20, data);
    return b;
}

TEST(PatchTotalFramesTest, TheWorkedExampleChangesOnlyTheMainHeader) {
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    std::string path = InHome("sound.avi");
    std::vector<uint8_t> before = SoundOnlyAvi(1000000, 10000, 250, 4008);
    ASSERT_TRUE(test::WriteBytes(path, before));
    ASSERT_TRUE(PatchTotalFrames(path));
    std::vector<uint8_t> after = test::ReadBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // Bytes 32-87: 5000 microseconds per frame and 500 frames; the other
    // fields as they were (flags 0x10, one stream, buffer 4008).
    const uint8_t expected[56] = {0x88, 0x13, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0,
                                  0,    0,    0xF4, 0x01, 0, 0, 0, 0, 0, 0, 1, 0, 0,    0,
                                  0xA8, 0x0F, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                  0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,    0};
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 32, after.begin() + 88),
              std::vector<uint8_t>(expected, expected + 56));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 32, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 88, after.end(), before.begin() + 88));
    EXPECT_NE(test::ReadFile(InHome("Message.log")).find("from 250 to 500"), std::string::npos)
        << test::ReadFile(InHome("Message.log"));
    CloseLog();
}

TEST(PatchTotalFramesTest, TheProductIsMadeIn64Bits) {
    // 10000 us x 1 000 000 frames = 10^10, past 32 bits: the new frame
    // duration is 10^10 / 500 = 20 000 000 us, not the wrapped 2 820 130.
    std::string path = InHome("long.avi");
    ASSERT_TRUE(test::WriteBytes(path, SoundOnlyAvi(1000000, 10000, 1000000, 4008)));
    ASSERT_TRUE(PatchTotalFrames(path));
    std::vector<uint8_t> after = test::ReadBytes(path);
    EXPECT_EQ(test::LE32(after, 32), 20000000u);
    EXPECT_EQ(test::LE32(after, 48), 500u);
}

TEST(PatchTotalFramesTest, FilesItCannotPatchSoundlyAreLeftAlone) {
    struct Case {
        const char* name;
        uint32_t microSec, frames, suggested;
    } cases[] = {
        {"slow.avi", 40000, 250, 4008}, // above 10000 us per frame
        {"small.avi", 10000, 250, 999}, // buffer below 1000
        {"zero.avi", 0, 250, 4008},     // no duration: nothing to keep
        {"none.avi", 10000, 0, 4008},   // no frames: nothing to keep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = InHome(c.name);
        std::vector<uint8_t> before = SoundOnlyAvi(1000000, c.microSec, c.frames, c.suggested);
        ASSERT_TRUE(test::WriteBytes(path, before));
        EXPECT_FALSE(PatchTotalFrames(path));
        EXPECT_EQ(test::ReadBytes(path), before);
    }
    // A wave file and a file with video.
    std::string wave = test::Ffmpeg("tone.wav", "-f lavfi -i sine=duration=1 -c:a pcm_s16le");
    std::string video = test::Ffmpeg("pictures.avi", "-f lavfi -i testsrc=size=64x48:duration=1 "
                                                     "-f lavfi -i sine=duration=1 -c:v mjpeg "
                                                     "-c:a pcm_s16le");
    for (const std::string& path : {wave, video}) {
        ASSERT_FALSE(path.empty()) << test::ToolLog();
        std::vector<uint8_t> before = test::ReadBytes(path);
        EXPECT_FALSE(PatchTotalFrames(path));
        EXPECT_EQ(test::ReadBytes(path), before);
    }
}

} // namespace
} // namespace orvik
