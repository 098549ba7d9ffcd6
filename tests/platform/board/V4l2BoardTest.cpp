// The V4L2 board where it can be checked without a camera: the choice of a
// format from what a device offers, the mapping of picture settings onto a
// device's controls, the conversion of a device's 4:2:2 pictures (against
// ffmpeg's own) and the refusals of what is not a capture device.
#include "platform/board/V4l2Board.h"
#include "platform/avi/MediaTestTools.h"
#include "platform/board/BoardChoice.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvik {
namespace {

// Short names for the V4L2 pixel-format codes that the offers below are built from; NV12 and H264
// stand for formats the choice must never take.
constexpr uint32_t MJPG = V4L2_PIX_FMT_MJPEG;
constexpr uint32_t JPEG = V4L2_PIX_FMT_JPEG;
constexpr uint32_t YUYV = V4L2_PIX_FMT_YUYV;
constexpr uint32_t NV12 = V4L2_PIX_FMT_NV12;
constexpr uint32_t H264 = V4L2_PIX_FMT_H264;

// The size asked for is 608 × 456 in every case. A motion-JPEG offer (MJPG or JPEG) beats any YUYV
// offer whatever its size, and among offers of the winning kind the nearest size is taken. In the
// tie, 598 × 446 and 618 × 466 are each 10 off in both directions, so the larger, 618 × 466, wins.
// An exact-size NV12 offer never counts, which is why YUYV 640 × 480 wins in the third case.
TEST(V4l2Format, MotionJpegFirstThenYuyvAtTheNearestSize) {
    struct Case {
        const char* what;
        std::vector<V4l2Offer> offers;
        bool ok;
        uint32_t fourcc;
        int width, height;
        // True in the motion-JPEG cases, where samples are kept as the device gives them; false
        // when the 4:2:2 pictures are compressed by the board codec first.
        bool straight;
    } cases[] = {
        {"a camera offering both takes motion-JPEG",
         {{YUYV, 640, 480}, {MJPG, 640, 480}, {MJPG, 1280, 720}},
         true,
         MJPG,
         640,
         480,
         true},
        {"JPEG counts as motion-JPEG",
         {{YUYV, 720, 576}, {JPEG, 720, 576}},
         true,
         JPEG,
         720,
         576,
         true},
        {"only 4:2:2: compressed by the board codec",
         {{NV12, 608, 456}, {YUYV, 320, 240}, {YUYV, 640, 480}},
         true,
         YUYV,
         640,
         480,
         false},
        {"the exact size wins", {{MJPG, 640, 480}, {MJPG, 608, 456}}, true, MJPG, 608, 456, true},
        {"of two as near, the larger",
         {{MJPG, 598, 446}, {MJPG, 618, 466}},
         true,
         MJPG,
         618,
         466,
         true},
        {"nothing usable", {{NV12, 640, 480}, {H264, 640, 480}}, false, 0, 0, 0, false},
        {"nothing offered", {}, false, 0, 0, 0, false},
        {"sizes of nothing are ignored",
         {{MJPG, 0, 0}, {YUYV, 640, 480}},
         true,
         YUYV,
         640,
         480,
         false},
    };
    for (const Case& c : cases) {
        V4l2Choice choice = ChooseV4l2Format(c.offers, 608, 456);
        EXPECT_EQ(choice.ok, c.ok) << c.what;
        // A refusal still needs a message, and it must fit on one line so it can be reported as it
        // stands.
        if (!c.ok) {
            EXPECT_FALSE(choice.error.empty()) << c.what;
            EXPECT_EQ(choice.error.find('\n'), std::string::npos) << c.what;
            continue;
        }
        EXPECT_EQ(choice.fourcc, c.fourcc) << c.what;
        EXPECT_EQ(choice.width, c.width) << c.what;
        EXPECT_EQ(choice.height, c.height) << c.what;
        EXPECT_EQ(choice.straight, c.straight) << c.what;
    }
    // The refusal says what the device has.
    V4l2Choice none =
        ChooseV4l2Format({{NV12, 640, 480}, {H264, 640, 480}, {NV12, 320, 240}}, 608, 456);
    // The refusal names each unusable format once, in the order first offered: NV12 at two sizes
    // appears once, before H264.
    EXPECT_NE(none.error.find("only NV12, H264"), std::string::npos) << none.error;
}

TEST(V4l2Format, PictureSettingsSpanTheDevicesControlRange) {
    struct Case {
        int value;
        int32_t minimum, maximum, step, expected;
    } cases[] = {
        {0, 0, 255, 1, 0},
        {128, 0, 255, 1, 128},
        {255, 0, 255, 1, 255},
        {0, -64, 64, 1, -64},
        {255, -64, 64, 1, 64},
        {128, -64, 64, 1, 0},
        {128, 0, 100, 10, 50},
        {140, 0, 100, 10, 60},
        {300, 0, 100, 1, 100},
        {-5, 0, 100, 1, 0},
        {100, 5, 5, 1, 5},
        {255, -180, 180, 1, 180},
        {255, 0, 2147483647, 1, 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapPictureSetting(c.value, c.minimum, c.maximum, c.step), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum << " step " << c.step;
}

// A device's 4:2:2 picture becomes the same picture ffmpeg makes of it.
TEST(V4l2Format, YuyvPicturesConvertAsFfmpegConvertsThem) {
    // Both conversions start from the same single yuyv422 picture. ffmpeg's reference is flipped
    // with vflip, since YuyvToBgr writes rows bottom-up.
    const int w = 64, h = 48;
    std::string source = "-f lavfi -i testsrc=size=64x48:rate=1 -frames:v 1";
    std::string yuyv = test::Ffmpeg("pic.yuyv", source + " -pix_fmt yuyv422 -f rawvideo");
    ASSERT_FALSE(yuyv.empty()) << test::ToolLog();
    std::string bgr = test::Ffmpeg(
        "pic.bgr", "-f rawvideo -pix_fmt yuyv422 -s 64x48 -i " + yuyv +
                       " -vf vflip -sws_flags accurate_rnd -pix_fmt bgr24 -f rawvideo");
    ASSERT_FALSE(bgr.empty()) << test::ToolLog();
    std::vector<uint8_t> in = test::ReadBytes(yuyv), expected = test::ReadBytes(bgr);
    // Two bytes per pixel go in, since each Y0 U Y1 V group covers two pixels. Three come out,
    // with a stride of w * 3 = 192 bytes, already a multiple of four.
    ASSERT_EQ(in.size(), static_cast<size_t>(w) * 2 * h);
    ASSERT_EQ(expected.size(), static_cast<size_t>(w) * 3 * h);
    std::vector<uint8_t> out(expected.size());
    YuyvToBgr(in.data(), w * 2, w, h, out.data(), w * 3);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::abs(int(out[i]) - int(expected[i])));
    // Rounding may differ a little from libswscale's accurate rounding, so each byte may be off by
    // up to 3.
    EXPECT_LE(worst, 3);
}

// What does not open, or is not a capture device, is one line and no board:
// never a quiet fall-back to the test pattern.
TEST(V4l2Board, WhatIsNotACaptureDeviceIsRefusedInOneLine) {
    // The cases are a missing path, an empty device name, a plain file, a character device that is
    // not video, a directory, and an unknown board word. Each must give no driver and an error on
    // one line that contains the expected words.
    std::string file = test::InHome("not-a-device");
    ASSERT_TRUE(test::WriteBytes(file, std::vector<uint8_t>(100, 1)));
    std::filesystem::create_directory(test::InHome("folder"));
    struct Case {
        std::string spec;
        std::string says;
    } cases[] = {
        {"v4l2:/dev/video-none", "no video device /dev/video-none"},
        {"v4l2:", "no video device named"},
        {"v4l2:" + file, file + " is not a video device"},
        {"v4l2:/dev/null", "/dev/null is not a video device"},
        {"v4l2:" + test::InHome("folder"), "cannot open video device " + test::InHome("folder")},
        {"camera", "unknown board \"camera\""},
    };
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<ICaptureDriver> board = OpenBoard(c.spec, 0, nullptr, error);
        EXPECT_EQ(board, nullptr) << c.spec;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.spec << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.spec;
    }
    // The test board still opens, so the refusals above come from the specs themselves.
    std::string error;
    EXPECT_NE(OpenBoard("test", 1, nullptr, error), nullptr) << error;
}

} // namespace
} // namespace orvik
