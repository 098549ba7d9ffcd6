// The video compressor filter: pictures in, one sample each out in picture
// order with its own picture's times, the same bytes a compressor of the
// same kind makes of each picture alone (two pictures are compressed at
// once for compressors of whole pictures), the last odd picture at the end
// of the stream.

#include "platform/mf/VideoCompressorFilter.h"

#include "platform/mf/MediaType.h"
#include "support/MfHarness.h"

#include <gtest/gtest.h>

#include <future>

namespace orvik::test {
namespace {

using namespace mf;
using namespace std::chrono_literals;

constexpr int kWidth = 64, kHeight = 48;
constexpr RefTime kFrame = 400000;

void Paint(uint8_t* bits, size_t size, int n) {
    for (size_t i = 0; i < size; ++i)
        bits[i] = static_cast<uint8_t>((i * (n + 3) + i / (kWidth * 3) * 7 + n * 31) & 0xFF);
}

TEST(VideoCompressorFilterTest, EachPictureItsOwnSampleInOrderWithItsTimes) {
    const MediaType in = MediaType::Video(MediaType::kRgb24, kWidth, kHeight, 24, kFrame);
    const size_t bytes = in.video.header.sizeImage;
    for (const char* name : {"Orvik QX M-JPEG", "Full Frames (Uncompressed)"}) {
        for (int pictures : {1, 7, 8}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(pictures) + " pictures");
            auto filter =
                std::make_shared<VideoCompressorFilter>(VideoCompressor::OpenByName(name));
            filter->SetQuality(90);
            filter->SetFrameRate(25, 1);
            MfHarness h(filter, in, 4, bytes);
            ASSERT_TRUE(h.Connected());
            ASSERT_EQ(h.Run(), kOk);
            auto pushed = std::async(std::launch::async, [&] {
                for (int n = 0; n < pictures; ++n) {
                    SamplePtr s = h.NewSample(n * kFrame, (n + 1) * kFrame);
                    if (!s)
                        return false;
                    Paint(s->Pointer(), bytes, n);
                    if (h.Push(*s) != Flow::kOk)
                        return false;
                }
                return h.PushEndOfStream() == kOk;
            });
            // The same compressor kind alone, picture by picture.
            std::unique_ptr<VideoCompressor> alone = VideoCompressor::OpenByName(name);
            alone->SetQuality(90 * (VideoCompressor::kMaxQuality / 100));
            ASSERT_TRUE(alone->Begin(kWidth, kHeight, 25, 1));
            std::vector<uint8_t> picture(bytes);
            for (int n = 0; n < pictures; ++n) {
                SamplePtr out = h.Pull();
                ASSERT_TRUE(out) << "picture " << n;
                RefTime a = 0, b = 0;
                ASSERT_TRUE(out->GetTime(a, b));
                EXPECT_EQ(a, n * kFrame);
                EXPECT_EQ(b, (n + 1) * kFrame);
                Paint(picture.data(), bytes, n);
                DecodeTarget t;
                t.width = kWidth;
                t.height = kHeight;
                t.bitCount = 24;
                t.stride = in.video.header.Stride();
                t.bits = picture.data();
                VideoCompressor::Sample expected;
                ASSERT_EQ(alone->Compress(t, expected), 1);
                ASSERT_EQ(out->ActualDataLength(), expected.size) << "picture " << n;
                EXPECT_TRUE(
                    std::equal(expected.data, expected.data + expected.size, out->Pointer()))
                    << "picture " << n;
                EXPECT_TRUE(out->IsSyncPoint());
            }
            ASSERT_EQ(pushed.wait_for(10s), std::future_status::ready);
            EXPECT_TRUE(pushed.get());
            EXPECT_TRUE(h.WaitForEndOfStream());
            EXPECT_EQ(h.Waiting(), 0u);
            alone->End();
            EXPECT_EQ(h.Stop(), kOk);
        }
    }
}

// Stopped with a picture at the helper and more waiting: the run ends,
// nothing hangs, and a new run starts afresh.
TEST(VideoCompressorFilterTest, StopsWhileAPictureIsBeingCompressed) {
    const MediaType in = MediaType::Video(MediaType::kRgb24, kWidth, kHeight, 24, kFrame);
    const size_t bytes = in.video.header.sizeImage;
    auto filter =
        std::make_shared<VideoCompressorFilter>(VideoCompressor::OpenByName("Orvik QX M-JPEG"));
    MfHarness h(filter, in, 4, bytes);
    ASSERT_TRUE(h.Connected());
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(h.Run(), kOk);
        for (int n = 0; n < 3; ++n) {
            SamplePtr s = h.NewSample(n * kFrame, (n + 1) * kFrame);
            ASSERT_TRUE(s);
            Paint(s->Pointer(), bytes, n);
            EXPECT_EQ(h.Push(*s), Flow::kOk);
        }
        EXPECT_TRUE(h.Pull());
        EXPECT_TRUE(h.Pull());
        EXPECT_EQ(h.Stop(), kOk);
        while (h.Waiting() > 0)
            h.Pull(0ms);
    }
}

} // namespace
} // namespace orvik::test
