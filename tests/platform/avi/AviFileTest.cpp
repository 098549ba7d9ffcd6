/*
 * Checks AviFile against ffmpeg and ffprobe on files ffmpeg makes from generated sources. Compared
 * are the stream headers and formats, every index entry's offset, size and key flag, the bytes of
 * every sample, PCM sound read in uneven pieces, and a walk of the "movi" list against the index.
 * KeyFramesOfInterFrameVideo checks the key frame search. AviDamage opens ffmpeg files changed in
 * memory and requires either a bounded reader or a refusal with a reason, and the last test
 * refuses what is not an AVI file.
 */
#include "platform/avi/AviFile.h"

#include "platform/avi/FourCC.h"
#include "platform/avi/MediaTestTools.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using test::Ffmpeg;
using test::FfmpegOutput;
using test::FfprobePackets;

struct AviCase {
    const char* name;
    const char* args;
    const char* handler;
    int width;
    int height;
    bool sound;
};

// Both sources end with a space because MakeCase joins them with the other arguments into one
// command line.
const char kSource[] = "-f lavfi -i testsrc2=size=320x240:rate=25 ";
const char kTone[] = "-f lavfi -i sine=f=440:sample_rate=44100 ";

// handler is the four-character code each codec is expected to store; only dv changes the size, to
// 720x576, and only the first case carries sound.
const AviCase kCases[] = {
    {"mjpeg_pcm", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le", "MJPG", 320, 240, true},
    {"mjpeg422", "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p -an", "MJPG", 320, 240, false},
    {"dv", "-s 720x576 -c:v dvvideo -pix_fmt yuv420p -an", "dvsd", 720, 576, false},
    {"mpeg4", "-c:v mpeg4 -g 6 -q:v 4 -an", "FMP4", 320, 240, false},
    {"h264", "-c:v libx264 -preset veryfast -g 8 -bf 2 -an", "H264", 320, 240, false},
};

class AviFileCase : public testing::TestWithParam<AviCase> {};

// With "-t 1" at rate 25 each file has 25 frames, the count checked below.
std::string MakeCase(const AviCase& c) {
    return Ffmpeg(std::string(c.name) + ".avi",
                  std::string(kSource) + (c.sound ? kTone : "") + "-t 1 " + c.args);
}

TEST_P(AviFileCase, StreamInformationAndSamplesMatchFfmpeg) {
    const AviCase& c = GetParam();
    std::string path = MakeCase(c);
    ASSERT_FALSE(path.empty()) << test::ToolLog();

    AviFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    AviStream* video = file.FindStream(AviStream::kVideo, 0);
    ASSERT_NE(video, nullptr) << file.Error();

    const AviStreamInfo& info = video->Info();
    EXPECT_EQ(info.fccType, MakeFourCC("vids"));
    EXPECT_EQ(FourCCText(info.fccHandler), c.handler);
    EXPECT_DOUBLE_EQ(video->Rate(), 25.0);
    EXPECT_EQ(info.rcFrame.right - info.rcFrame.left, c.width);
    EXPECT_EQ(info.rcFrame.bottom - info.rcFrame.top, c.height);
    // Video samples vary in size, so the stream header gives no fixed sample size.
    EXPECT_EQ(info.dwSampleSize, 0u);
    ASSERT_NE(video->Video(), nullptr);
    EXPECT_EQ(video->Video()->width, c.width);
    EXPECT_EQ(video->Video()->AbsHeight(), c.height);
    std::vector<uint8_t> format;
    // The format read at the first sample must equal the one the stream took from its header.
    ASSERT_TRUE(video->ReadFormat(video->Start(), format));
    EXPECT_EQ(format, video->Format());

    // Every chunk where ffprobe finds it, with its size and key flag.
    auto packets = FfprobePackets(path, "v:0");
    ASSERT_EQ(video->Length(), static_cast<int64_t>(packets.size()));
    ASSERT_EQ(info.dwLength, packets.size());
    EXPECT_EQ(video->Length(), 25);
    // Entry i must be ffprobe's packet i, with the same file offset, size and key flag, and
    // IsKeyFrame must agree with the entry.
    for (size_t i = 0; i < packets.size(); ++i) {
        const AviStream::Entry& e = video->Entries()[i];
        EXPECT_EQ(e.offset, std::stoull(packets[i]["pos"])) << "frame " << i;
        EXPECT_EQ(e.size, std::stoul(packets[i]["size"])) << "frame " << i;
        EXPECT_EQ(e.key, packets[i]["flags"].find('K') != std::string::npos) << "frame " << i;
        EXPECT_EQ(video->IsKeyFrame(video->Start() + int64_t(i)), e.key);
    }
    EXPECT_TRUE(video->IsKeyFrame(video->Start()));

    // The samples' bytes are the packets ffmpeg copies out.
    std::vector<uint8_t> expected = FfmpegOutput(path, "-map 0:v -c copy -f data");
    std::vector<uint8_t> all, sample;
    for (int64_t s = video->Start(); s < video->Start() + video->Length(); ++s) {
        uint32_t bytes = 0;
        ASSERT_TRUE(video->SampleBytes(s, bytes));
        sample.resize(bytes);
        size_t got = 0;
        int64_t samples = 0;
        ASSERT_TRUE(video->Read(s, 1, sample.data(), sample.size(), &got, &samples));
        EXPECT_EQ(samples, 1);
        all.insert(all.end(), sample.begin(), sample.begin() + static_cast<ptrdiff_t>(got));
    }
    EXPECT_EQ(all, expected);

    if (c.sound) {
        AviStream* sound = file.FindStream(AviStream::kAudio, 0);
        ASSERT_NE(sound, nullptr) << file.Error();
        ASSERT_NE(sound->Sound(), nullptr);
        EXPECT_EQ(sound->Sound()->samplesPerSec, 44100u);
        // For PCM the fixed sample size is one block, a sample frame of all channels.
        EXPECT_EQ(sound->Info().dwSampleSize, sound->Sound()->blockAlign);
        EXPECT_DOUBLE_EQ(sound->Rate(), 44100.0);
        std::vector<uint8_t> pcm = FfmpegOutput(path, "-map 0:a -c copy -f data");
        // The copied PCM must be exactly Length() blocks.
        ASSERT_EQ(static_cast<size_t>(sound->Length()) * sound->Sound()->blockAlign, pcm.size());
        // Read in pieces that do not line up with the chunks.
        std::vector<uint8_t> got(pcm.size());
        int64_t pos = 0;
        while (pos < sound->Length()) {
            size_t bytes = 0;
            int64_t samples = 0;
            size_t room = 997 * sound->Sound()->blockAlign;
            // room is capped at what is left of got, so the last read asks for 997 samples but
            // gets only as many as fit and remain.
            room = std::min(room, got.size() - size_t(pos) * sound->Sound()->blockAlign);
            ASSERT_TRUE(sound->Read(sound->Start() + pos, 997,
                                    got.data() + pos * sound->Sound()->blockAlign, room, &bytes,
                                    &samples));
            ASSERT_GT(samples, 0);
            EXPECT_EQ(bytes, size_t(samples) * sound->Sound()->blockAlign);
            pos += samples;
        }
        EXPECT_EQ(got, pcm);
        // Start() + Length() is one past the last sample, so reading there fails.
        EXPECT_EQ(sound->Read(sound->Start() + sound->Length(), 1, got.data(), got.size(), nullptr,
                              nullptr),
                  false);
    }

    // The walk of the "movi" list finds the same chunks as the index.
    AviFile scanned;
    ASSERT_TRUE(scanned.Open(path, AviFile::IndexUse::scanOnly)) << scanned.Error();
    // IndexKind tells where the entries came from: "idx1" for the file's index, "scan" for the
    // walk that scanOnly forces.
    EXPECT_EQ(video->IndexKind(), "idx1");
    AviStream* scannedVideo = scanned.FindStream(AviStream::kVideo, 0);
    ASSERT_NE(scannedVideo, nullptr);
    EXPECT_EQ(scannedVideo->IndexKind(), "scan");
    ASSERT_EQ(scannedVideo->Entries().size(), video->Entries().size());
    for (size_t i = 0; i < video->Entries().size(); ++i) {
        EXPECT_EQ(scannedVideo->Entries()[i].offset, video->Entries()[i].offset);
        EXPECT_EQ(scannedVideo->Entries()[i].size, video->Entries()[i].size);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AviFileCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AviCase>& i) { return i.param.name; });

TEST(AviFileTest, KeyFramesOfInterFrameVideo) {
    std::string path = Ffmpeg("gop.avi", std::string(kSource) + "-t 1 -c:v mpeg4 -g 6 -an");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    AviFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    AviStream* v = file.FindStream(AviStream::kVideo, 0);
    ASSERT_NE(v, nullptr);
    // Key frames every 6 frames: 0, 6, 12, 18, 24.
    struct Case {
        int64_t sample, prev, next;
    };
    // For 99, past the last frame, the previous key frame is still 24; -1 means there is none, as
    // for a next key frame after 24 or a previous one before 0.
    for (Case c : {Case{0, 0, 6}, Case{5, 0, 6}, Case{6, 6, 12}, Case{23, 18, 24}, Case{24, 24, -1},
                   Case{99, 24, -1}}) {
        EXPECT_EQ(v->PrevKeyFrame(c.sample), c.prev) << c.sample;
        EXPECT_EQ(v->NextKeyFrame(c.sample), c.next) << c.sample;
    }
    EXPECT_EQ(v->PrevKeyFrame(-1), -1);
}

// Damaged files: each change to an ffmpeg file either leaves a usable,
// bounded reader or a refusal with a reason, never a crash.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& file);
    bool soundUsable;
    int64_t videoFrames; // expected, -1 for "fewer than 25"
};

// FindId gives the offset of a chunk id, and + 8 skips the id and size to the format data;
// starting the second search 4 bytes past the first "strf" skips that one.
size_t SoundFormat(const std::vector<uint8_t>& b) {
    // The second "strf" belongs to the sound stream.
    return test::FindId(b, "strf", test::FindId(b, "strf") + 4) + 8;
}

// SoundFormat offsets follow WAVEFORMATEX (channels at 2, byte rate at 8, block align at 12, bits
// at 14), and zeroing any one must cost the sound stream but not the video; strh + 8 + 20 is the
// stream header's dwScale, which must still leave a rate of 25.
const Damage kDamages[] = {
    {"block_align_0", [](auto& b) { test::SetLE16(b, SoundFormat(b) + 12, 0); }, false, 25},
    {"channels_0", [](auto& b) { test::SetLE16(b, SoundFormat(b) + 2, 0); }, false, 25},
    {"byte_rate_0", [](auto& b) { test::SetLE32(b, SoundFormat(b) + 8, 0); }, false, 25},
    {"bits_0", [](auto& b) { test::SetLE16(b, SoundFormat(b) + 14, 0); }, false, 25},
    {"video_scale_0", [](auto& b) { test::SetLE32(b, test::FindId(b, "strh") + 8 + 20, 0); }, true,
     25},
    {"index_past_end",
     [](auto& b) {
         size_t idx1 = test::FindId(b, "idx1");
         // The first entry then points past the end of the file, and only 24 frames are expected
         // to remain.
         test::SetLE32(b, idx1 + 8 + 8, 0xFFFFFF00u); // first entry's offset
     },
     true, 24},
    {"movi_size_huge",
     [](auto& b) {
         // "movi" is the list type, so the LIST id is 8 bytes before it and the list size 4 bytes
         // after that id.
         size_t movi = test::FindId(b, "movi") - 8;
         test::SetLE32(b, movi + 4, 0xFFFFFFF0u);
         size_t idx1 = test::FindId(b, "idx1");
         b[idx1] = 'J'; // no index: the walk has to stop at the end of the file
     },
     true, 25},
    {"cut_in_half", [](auto& b) { b.resize(b.size() / 2); }, true, -1},
};

class AviDamage : public testing::TestWithParam<Damage> {};

TEST_P(AviDamage, IsReadSafely) {
    std::string path =
        Ffmpeg("ok.avi", std::string(kSource) + kTone + "-t 1 -c:v mjpeg -q:v 5 -c:a pcm_s16le");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    std::vector<uint8_t> bytes = test::ReadBytes(path);
    GetParam().apply(bytes);

    AviFile file;
    // OpenMemory reads the changed bytes without writing them to a file.
    ASSERT_TRUE(file.OpenMemory(bytes.data(), bytes.size())) << file.Error();
    AviStream* video = file.FindStream(AviStream::kVideo, 0);
    ASSERT_NE(video, nullptr) << file.Error();
    EXPECT_DOUBLE_EQ(video->Rate(), 25.0);
    if (GetParam().videoFrames >= 0) {
        EXPECT_EQ(video->Length(), GetParam().videoFrames);
    } else {
        EXPECT_LT(video->Length(), 25);
    }
    for (const AviStream::Entry& e : video->Entries())
        EXPECT_LE(e.offset + e.size, bytes.size());
    AviStream* sound = file.FindStream(AviStream::kAudio, 0);
    EXPECT_EQ(sound != nullptr, GetParam().soundUsable) << file.Error();
    // A refused sound stream must leave a reason in Error().
    if (!sound) {
        EXPECT_FALSE(file.Error().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AviDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& i) { return i.param.name; });

TEST(AviFileTest, RefusesWhatIsNotAnAviFile) {
    AviFile file;
    EXPECT_FALSE(file.Open(test::InHome("missing.avi")));
    EXPECT_FALSE(file.Error().empty());
    const char wave[] = "RIFF\x04\x00\x00\x00WAVE";
    // sizeof wave - 1 leaves out the terminating null: a RIFF header with a WAVE form and no AVI
    // form.
    EXPECT_FALSE(file.OpenMemory(wave, sizeof wave - 1));
    EXPECT_EQ(file.Error(), "not an AVI file");
    // No bytes at all are refused too.
    EXPECT_FALSE(file.OpenMemory(nullptr, 0));
}

} // namespace
} // namespace orvik
