/*
 * Drives the video compressors through the VideoCompressor interface: listing them and opening
 * them by codes or by name, then Begin with a frame size and rate, Compress for each picture and
 * Flush until it returns 0. Compress returns 1 when a sample comes out, 0 when the picture is held
 * back and -1 when it refuses, with Error() set. The output is checked by decoding it again, with
 * the project's decompressor or frame getter and with ffmpeg. The decoded pictures are compared
 * with the synthetic clip's bottom-up pictures by the mean colours of bands of rows. The board's
 * M-JPEG, uncompressed DIB and two MPEG compressors each get cases of their own.
 */
#include "platform/codec/VideoCompressor.h"

#include "platform/avi/AviFile.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/MediaTestTools.h"
#include "platform/avi/SyntheticClip.h"
#include "platform/board/BoardCodec.h"
#include "platform/codec/AvCompressor.h"
#include "platform/codec/FrameGetter.h"
#include "platform/codec/MjpegCompressor.h"
#include "platform/codec/VideoDecompressor.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using Clip = test::SyntheticClip;

// Only bits.data() is kept, so the vector must outlive the target and must not grow; the bit count
// is bytesPerPixel times 8, so 24 or 32, and the stride is the clip's padded row length for that
// width.
DecodeTarget PictureOf(std::vector<uint8_t>& bits, int bytesPerPixel = 3, int width = Clip::kWidth,
                       int height = Clip::kHeight) {
    return {width, height, bytesPerPixel * 8, Clip::Stride(width, bytesPerPixel), bits.data()};
}

TEST(VideoCompressorTest, ListsTheInstalledCompressorsWithTheBoardCodecFirst) {
    std::vector<VideoCompressor::Info> list = VideoCompressor::List();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Orvik QX M-JPEG");
    EXPECT_EQ(list[0].fccHandler, MakeFourCC("MJPG"));
    int boardCodecs = 0;
    bool mpeg1 = false, dib = false;
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].fccType, VideoCompressor::kTypeVideo);
        EXPECT_FALSE(list[i].name.empty());
        // Exactly one listed compressor may carry a board codec name, and it must be the first.
        boardCodecs += IsBoardCodecName(list[i].name) ? 1 : 0;
        mpeg1 = mpeg1 || list[i].fccHandler == MakeFourCC("mpg1");
        dib = dib || list[i].fccHandler == MakeFourCC("DIB ");
        VideoCompressor::Info byIndex;
        // GetInfo by index must agree with List, and one past the end fails, as checked after the
        // loop.
        ASSERT_TRUE(VideoCompressor::GetInfo(i, byIndex));
        EXPECT_EQ(byIndex.name, list[i].name);
        // Every listed one opens by its codes and by its name.
        std::string why;
        // On failure, why holds the reason, which is printed with the name.
        auto c = VideoCompressor::Open(list[i].fccType, list[i].fccHandler, &why);
        ASSERT_NE(c, nullptr) << list[i].name << ": " << why;
        EXPECT_EQ(c->GetInfo().name, list[i].name);
        EXPECT_NE(VideoCompressor::OpenByName(list[i].name), nullptr);
    }
    EXPECT_EQ(boardCodecs, 1);
    EXPECT_TRUE(mpeg1);
    EXPECT_TRUE(dib);
    VideoCompressor::Info none;
    EXPECT_FALSE(VideoCompressor::GetInfo(list.size(), none));
}

TEST(VideoCompressorTest, OpensByHandlerInAnyCaseButByExactNameOnly) {
    // The handler code matches in either case: lower-case "mjpg" opens the M-JPEG compressor, and
    // a type of 0 is accepted in place of the video type.
    EXPECT_NE(VideoCompressor::Open(MakeFourCC("VIDC"), MakeFourCC("mjpg")), nullptr);
    EXPECT_NE(VideoCompressor::Open(0, MakeFourCC("MPG1")), nullptr);
    std::string why;
    // An unknown handler fails, and the reason names the code it was given.
    EXPECT_EQ(VideoCompressor::Open(MakeFourCC("vidc"), MakeFourCC("XYZW"), &why), nullptr);
    EXPECT_NE(why.find("XYZW"), std::string::npos) << why;
    // A known handler under an audio type is still refused.
    EXPECT_EQ(VideoCompressor::Open(MakeFourCC("auds"), MakeFourCC("MJPG"), &why), nullptr);
    // Names match exactly, so the lower-case spelling of a listed name fails and the reason quotes
    // it.
    EXPECT_EQ(VideoCompressor::OpenByName("orvik qx m-jpeg", &why), nullptr);
    EXPECT_NE(why.find("orvik qx m-jpeg"), std::string::npos);
}

TEST(VideoCompressorTest, MjpegKeepsTheBottomUpPictureTheRightWayUp) {
    auto c = VideoCompressor::OpenByName("Orvik QX M-JPEG");
    ASSERT_NE(c, nullptr);
    // A delay of 0 means every accepted picture yields its sample from the same Compress call.
    EXPECT_EQ(c->Delay(), 0);
    // Begin takes the width, height and rate as a fraction, here 25/1 frames per second.
    ASSERT_TRUE(c->Begin(Clip::kWidth, Clip::kHeight, 25, 1)) << c->Error();
    const BitmapInfoHeader& out = c->Output();
    EXPECT_EQ(out.compression, MakeFourCC("MJPG"));
    EXPECT_EQ(out.width, Clip::kWidth);
    EXPECT_EQ(out.height, Clip::kHeight);
    EXPECT_EQ(out.bitCount, 24);

    // Scene 4 is red at the bottom and blue at the top.
    const int frame = 4 * Clip::kFramesPerScene;
    std::vector<uint8_t> bits = Clip::Picture(frame);
    VideoCompressor::Sample sample;
    ASSERT_EQ(c->Compress(PictureOf(bits), sample), 1) << c->Error();
    EXPECT_TRUE(sample.keyFrame);
    ASSERT_GT(sample.size, 2u);
    // Every JPEG starts with the bytes FF D8.
    EXPECT_EQ(sample.data[0], 0xFF); // a JPEG picture
    EXPECT_EQ(sample.data[1], 0xD8);
    std::vector<uint8_t> jpeg(sample.data, sample.data + sample.size);

    // The project's decompressor, and ffmpeg, see the same picture.
    auto d = VideoDecompressor::Open(out.Bytes(), out.compression);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> decoded(bits.size());
    ASSERT_TRUE(d->DecodeInto(jpeg.data(), jpeg.size(), PictureOf(decoded))) << d->Error();
    // Rows 0 to 60 and 180 to 240 are compared with bottom-up set to true, so the top band and the
    // bottom band are each checked against the source, within 4 levels a channel.
    for (auto [top, bottom] : {std::pair{0, 60}, std::pair{180, 240}}) {
        auto want = test::Mean(bits.data(), Clip::kWidth, Clip::kHeight, Clip::Stride(), 3, true,
                               top, bottom);
        auto got = test::Mean(decoded.data(), Clip::kWidth, Clip::kHeight, Clip::Stride(), 3, true,
                              top, bottom);
        EXPECT_LE(test::MaxDifference(want, got), 4.0) << top;
    }
    std::string jpegPath = test::InHome("frame.jpg");
    ASSERT_TRUE(test::WriteBytes(jpegPath, jpeg));
    // ffmpeg writes top-down rows packed at width times 3 bytes, so its means below are taken with
    // bottom-up set to false.
    std::vector<uint8_t> ff = test::FfmpegOutput(jpegPath, "-f rawvideo -pix_fmt bgr24");
    ASSERT_EQ(ff.size(), size_t(Clip::kWidth) * Clip::kHeight * 3) << test::ToolLog();
    auto ffTop =
        test::Mean(ff.data(), Clip::kWidth, Clip::kHeight, Clip::kWidth * 3, 3, false, 0, 60);
    auto srcTop =
        test::Mean(bits.data(), Clip::kWidth, Clip::kHeight, Clip::Stride(), 3, true, 0, 60);
    EXPECT_LE(test::MaxDifference(ffTop, srcTop), 4.0);
    // In the top band, blue must exceed red by more than 100, so the picture did not come out
    // flipped.
    EXPECT_GT(ffTop.b, ffTop.r + 100); // blue on top
    auto info = test::ProbeStream(jpegPath, "v:0", "stream=pix_fmt");
    EXPECT_EQ(info["pix_fmt"], "yuvj422p"); // the board's 4:2:2
}

TEST(VideoCompressorTest, MjpegTakes32BitPicturesAndIgnoresTheFourthByte) {
    auto c = VideoCompressor::OpenByName("Orvik QX M-JPEG");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Begin(Clip::kWidth, Clip::kHeight, 25, 1));
    // The same frame is made as a 24-bit and as a 32-bit picture; identical samples show that the
    // fourth byte plays no part.
    std::vector<uint8_t> bits24 = Clip::Picture(25, 3), bits32 = Clip::Picture(25, 4);
    VideoCompressor::Sample sample;
    ASSERT_EQ(c->Compress(PictureOf(bits24, 3), sample), 1);
    std::vector<uint8_t> a(sample.data, sample.data + sample.size);
    ASSERT_EQ(c->Compress(PictureOf(bits32, 4), sample), 1) << c->Error();
    std::vector<uint8_t> b(sample.data, sample.data + sample.size);
    EXPECT_TRUE(a == b);
}

TEST(VideoCompressorTest, MjpegQualityChangesTheSamples) {
    // The 0 to 10000 quality scale maps onto JPEG's 1 to 100, with 5000 giving 51.
    EXPECT_EQ(MjpegCompressor::JpegQuality(0), 1);
    EXPECT_EQ(MjpegCompressor::JpegQuality(10000), 100);
    EXPECT_EQ(MjpegCompressor::JpegQuality(5000), 51);
    std::vector<uint8_t> bits = Clip::Picture(20); // the grey ramp
    std::vector<size_t> sizes;
    // Quality is set before Begin; a higher quality must give a larger sample for the same grey
    // ramp.
    for (int quality : {500, 5000, 9500}) {
        auto c = VideoCompressor::OpenByName("Orvik QX M-JPEG");
        c->SetQuality(quality);
        EXPECT_EQ(c->Quality(), quality);
        ASSERT_TRUE(c->Begin(Clip::kWidth, Clip::kHeight, 25, 1));
        VideoCompressor::Sample sample;
        ASSERT_EQ(c->Compress(PictureOf(bits), sample), 1);
        sizes.push_back(sample.size);
    }
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    auto c = VideoCompressor::OpenByName("Orvik QX M-JPEG");
    c->SetQuality(VideoCompressor::kDefaultQuality);
    EXPECT_EQ(c->Quality(), c->DefaultQuality());
    // Values above the scale are clamped to kMaxQuality.
    c->SetQuality(20000);
    EXPECT_EQ(c->Quality(), VideoCompressor::kMaxQuality);
}

TEST(VideoCompressorTest, RefusesPicturesThatDoNotFitTheStream) {
    auto c = VideoCompressor::OpenByName("Orvik QX M-JPEG");
    std::vector<uint8_t> bits = Clip::Picture(0);
    VideoCompressor::Sample sample;
    // Compressing before Begin returns -1, and the error names Begin.
    EXPECT_EQ(c->Compress(PictureOf(bits), sample), -1); // not begun
    EXPECT_NE(c->Error().find("Begin"), std::string::npos);
    // A zero width and a zero rate are each refused.
    EXPECT_FALSE(c->Begin(0, 240, 25, 1));
    EXPECT_FALSE(c->Begin(320, 240, 0, 1));
    EXPECT_FALSE(c->Error().empty());
    ASSERT_TRUE(c->Begin(160, 120, 25, 1));
    // Begun at 160x120, a 320x240 picture is refused, and the error quotes the picture's size.
    EXPECT_EQ(c->Compress(PictureOf(bits), sample), -1);
    EXPECT_NE(c->Error().find("320 x 240"), std::string::npos) << c->Error();
    // An 8-bit picture is refused even at the begun size, and sample.data is left null.
    DecodeTarget grey{160, 120, 8, 160, bits.data()};
    EXPECT_EQ(c->Compress(grey, sample), -1);
    EXPECT_EQ(sample.data, nullptr);
    EXPECT_FALSE(c->CanCompress(0, 10));
    EXPECT_TRUE(c->CanCompress(720, 576));
}

TEST(VideoCompressorTest, FullFramesAreHandedOutInPlace) {
    auto c = VideoCompressor::Open(VideoCompressor::kTypeVideo, MakeFourCC("DIB "));
    ASSERT_NE(c, nullptr);
    BitmapInfoHeader f = c->OutputFormat(321, 10);
    EXPECT_EQ(f.compression, 0u);
    // A row of 321 pixels takes 963 bytes, padded to 964, and 10 rows give 9640 bytes.
    EXPECT_EQ(f.sizeImage, 964u * 10); // rows padded to four bytes
    ASSERT_TRUE(c->Begin(Clip::kWidth, Clip::kHeight, 25, 1));
    std::vector<uint8_t> bits = Clip::Picture(7);
    VideoCompressor::Sample sample;
    ASSERT_EQ(c->Compress(PictureOf(bits), sample), 1);
    // A 24-bit picture whose stride already fits is handed back as the caller's own buffer, with
    // no copy.
    EXPECT_EQ(sample.data, bits.data());
    EXPECT_EQ(sample.size, bits.size());
    std::vector<uint8_t> bits32 = Clip::Picture(7, 4);
    // A 32-bit picture is converted, and the result must equal the 24-bit one byte for byte.
    ASSERT_EQ(c->Compress(PictureOf(bits32, 4), sample), 1);
    ASSERT_EQ(sample.size, bits.size());
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), sample.data));

    // Odd widths: the padding is made, whatever the caller's stride.
    ASSERT_TRUE(c->Begin(5, 2, 25, 1));
    // A row 5 wide takes 15 bytes, padded to 16, while the caller's stride is 20; the output is 2
    // rows of 16 bytes, whose last byte is a zero pad.
    std::vector<uint8_t> odd(2 * 20, 0xEE);
    ASSERT_EQ(c->Compress({5, 2, 24, 20, odd.data()}, sample), 1);
    ASSERT_EQ(sample.size, 32u);
    std::vector<uint8_t> want(32, 0xEE);
    for (int row = 0; row < 2; ++row)
        want[row * 16 + 15] = 0;
    EXPECT_TRUE(std::equal(want.begin(), want.end(), sample.data));
}

struct AvCase {
    const char* name;
    const char* handler;
    const char* codec; // as ffprobe names it
    // The number of first Compress calls that return 0 before samples come out; Flush gives the
    // held ones back at the end.
    int delay;
};

class AvCompressorCase : public testing::TestWithParam<AvCase> {};

// Compresses the synthetic clip, writes it into an AVI file and has ffmpeg
// and the frame getter decode it.
TEST_P(AvCompressorCase, ClipDecodesWithKeyFramesWhereAsked) {
    const AvCase& p = GetParam();
    auto c = VideoCompressor::OpenByName(p.name);
    ASSERT_NE(c, nullptr);
    // Key frames are asked for every 10th frame, so frames 0, 10 and 20 must be key frames.
    c->SetKeyFrameInterval(10);
    c->SetQuality(9000);
    ASSERT_TRUE(c->Begin(Clip::kWidth, Clip::kHeight, 25, 1)) << c->Error();
    EXPECT_EQ(c->Delay(), p.delay);
    EXPECT_EQ(c->Output().compression,
              MakeFourCC(p.handler[0], p.handler[1], p.handler[2], p.handler[3]));
    std::string path = test::InHome(std::string(p.handler) + ".avi");
    AviWriter writer;
    ASSERT_TRUE(writer.Open(path));
    // The AVI stream header comes from the compressor's handler code and output format, set up by
    // Begin.
    ASSERT_TRUE(writer.SetVideoStream(c->GetInfo().fccHandler, c->Output(), 25, 1));
    const int frames = 30;
    std::vector<bool> keys;
    // Key flags are recorded in output order, so that they can be checked against ffprobe's packet
    // flags.
    auto put = [&](const VideoCompressor::Sample& s) {
        keys.push_back(s.keyFrame);
        ASSERT_TRUE(writer.WriteVideo(s.data, s.size, s.keyFrame)) << writer.Error();
    };
    VideoCompressor::Sample sample;
    for (int f = 0; f < frames; ++f) {
        // Every second clip frame is used, so the 30 frames reach further into the clip's scenes.
        std::vector<uint8_t> bits = Clip::Picture(f * 2);
        int r = c->Compress(PictureOf(bits), sample);
        ASSERT_GE(r, 0) << c->Error();
        // With a delay of 1, frame 0 yields nothing and each later call gives out one sample.
        EXPECT_EQ(r, f < p.delay ? 0 : 1) << f;
        if (r == 1)
            put(sample);
    }
    int r;
    // Flush gives back the held samples one per call, then returns 0; with them the count comes to
    // all 30 frames.
    while ((r = c->Flush(sample)) == 1)
        put(sample);
    ASSERT_EQ(r, 0) << c->Error();
    std::vector<uint8_t> late = Clip::Picture(0);
    // After Flush, the stream is closed, and further pictures are refused.
    EXPECT_EQ(c->Compress(PictureOf(late), sample), -1); // nothing after the end
    c->End();
    ASSERT_TRUE(writer.Close()) << writer.Error();
    ASSERT_EQ(keys.size(), size_t(frames));
    for (int f = 0; f < frames; ++f)
        EXPECT_EQ(keys[f], f % 10 == 0) << f;

    // count_frames makes ffprobe decode the whole stream, so nb_read_frames counts the frames it
    // really decoded.
    auto v = test::ProbeStream(path, "v:0", "stream=codec_name,width,height,nb_read_frames",
                               "-count_frames");
    EXPECT_EQ(v["codec_name"], p.codec) << test::ToolLog();
    EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
    auto packets = test::FfprobePackets(path, "v:0");
    ASSERT_EQ(packets.size(), size_t(frames));
    for (int f = 0; f < frames; ++f)
        EXPECT_EQ(packets[f]["flags"].find('K') != std::string::npos, f % 10 == 0) << f;

    std::vector<uint8_t> raw =
        test::FfmpegOutput(path, "-fps_mode passthrough -f rawvideo -pix_fmt bgr24");
    const size_t frameBytes = size_t(Clip::kWidth) * Clip::kHeight * 3;
    ASSERT_EQ(raw.size(), frameBytes * frames) << test::ToolLog();
    AviFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    FrameGetter getter;
    ASSERT_TRUE(getter.Open(*file.FindStream(AviStream::kVideo, 0))) << getter.Error();
    // The frames are read backwards, from 29 in steps of 3, so the frame getter must seek as well
    // as decode in order; only the top half is compared, within 6 levels.
    for (int f = frames - 1; f >= 0; f -= 3) {
        std::vector<uint8_t> source = Clip::Picture(f * 2);
        auto want = test::Mean(source.data(), Clip::kWidth, Clip::kHeight, Clip::Stride(), 3, true,
                               0, Clip::kHeight / 2);
        auto ff = test::Mean(raw.data() + f * frameBytes, Clip::kWidth, Clip::kHeight,
                             Clip::kWidth * 3, 3, false, 0, Clip::kHeight / 2);
        EXPECT_LE(test::MaxDifference(want, ff), 6.0) << "ffmpeg frame " << f;
        const uint8_t* ours = getter.GetFrame(f);
        ASSERT_NE(ours, nullptr) << getter.Error();
        auto got = test::Mean(ours, Clip::kWidth, Clip::kHeight, Clip::Stride(), 3, true, 0,
                              Clip::kHeight / 2);
        EXPECT_LE(test::MaxDifference(want, got), 6.0) << "frame getter frame " << f;
    }
}

// Each instance is named after its handler code; only MPEG-1 holds back one frame.
INSTANTIATE_TEST_SUITE_P(Mpeg, AvCompressorCase,
                         testing::Values(AvCase{"Orvik MPEG-1 Video", "mpg1", "mpeg1video", 1},
                                         AvCase{"Orvik MPEG-4 Video", "FMP4", "mpeg4", 0}),
                         [](const auto& info) { return std::string(info.param.handler); });

TEST(VideoCompressorTest, Mpeg1RefusesRatesItCannotCarry) {
    auto c = VideoCompressor::OpenByName("Orvik MPEG-1 Video");
    ASSERT_NE(c, nullptr);
    // A rate of 3 frames a second is refused, and the error quotes it as 3/1; the 30000/1001 and
    // 2997/100 forms of the NTSC rate are both accepted.
    EXPECT_FALSE(c->Begin(320, 240, 3, 1));
    EXPECT_NE(c->Error().find("3/1"), std::string::npos) << c->Error();
    EXPECT_TRUE(c->Begin(320, 240, 30000, 1001)) << c->Error();
    // The movie's 29.97 is NTSC's rate.
    EXPECT_TRUE(c->Begin(320, 240, 2997, 100)) << c->Error();
    EXPECT_TRUE(c->CanCompress(352, 288));
    // 5000 is past the 4095 limit on MPEG-1 picture sizes, so it is refused.
    EXPECT_FALSE(c->CanCompress(5000, 288)); // past MPEG-1's 4095
    // Quantiser runs the other way to quality: 10000 gives 2 and 0 gives 31.
    EXPECT_EQ(AvCompressor::Quantiser(10000), 2);
    EXPECT_EQ(AvCompressor::Quantiser(0), 31);
}

TEST(VideoCompressorTest, Mpeg1AimsAtADataRate) {
    // Grainy pictures, so that the rate and not the picture decides.
    std::vector<std::vector<uint8_t>> pictures;
    uint32_t noise = 1;
    for (int f = 0; f < 50; ++f) {
        std::vector<uint8_t> bits = Clip::Picture(f);
        for (uint8_t& b : bits) {
            // A linear congruential step; the top 5 bits, 0 to 31, less 16 add noise from -16 to
            // 15 to each byte, clamped to 0 to 255.
            noise = noise * 1664525u + 1013904223u;
            b = uint8_t(std::clamp(int(b) + int(noise >> 27) - 16, 0, 255));
        }
        pictures.push_back(std::move(bits));
    }
    std::vector<size_t> totals;
    for (uint32_t rate : {200000u, 400000u}) {
        auto c = VideoCompressor::OpenByName("Orvik MPEG-1 Video");
        // The data rate is set before Begin, for a run of 50 frames, 2 s at 25 frames a second.
        c->SetDataRate(rate);
        ASSERT_TRUE(c->Begin(Clip::kWidth, Clip::kHeight, 25, 1)) << c->Error();
        size_t total = 0;
        VideoCompressor::Sample sample;
        for (auto& bits : pictures) {
            ASSERT_GE(c->Compress(PictureOf(bits), sample), 0) << c->Error();
            total += sample.size;
        }
        while (c->Flush(sample) == 1)
            total += sample.size;
        totals.push_back(total);
        // 2 s of pictures: near twice the rate (the rate control settles
        // within the first second, so the total overshoots a little).
        EXPECT_LT(total, 2 * rate * 2) << rate;
        EXPECT_GT(total, 2 * rate / 2) << rate;
    }
    // Doubling the rate must grow the total by more than half.
    EXPECT_GT(totals[1], totals[0] * 3 / 2);
}

} // namespace
} // namespace orvik
