/*
 * Tests the AVI media reader against ffmpeg and ffprobe. For each codec case it builds a
 * one-second clip, opens its video and sound through OpenMediaFile, and compares what the reader
 * reports and returns with what the tools report or decode: stream facts, decoded frames by PSNR,
 * stored packets and PCM sound. Further tests overwrite single fields of a sound format chunk, and
 * ask for missing streams, unknown kinds and files that are not AVI. The last test reads a file
 * larger than 1 GiB with OpenDML indexes, through both the media reader and the AviFile container
 * reader under it. Several tests open the diagnostics log first, because they look for failure
 * reasons in it.
 */
#include "media/VfwFile.h"

#include "media/MediaFiles.h"
#include "media/MediaReaderTestSupport.h"
#include "media/RawFrameDib.h"
#include "platform/avi/AviFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/statvfs.h>

namespace orvik {
namespace {

using test::Ffmpeg;
using test::FfmpegOutput;

// key=value lines that ffprobe prints for the first stream `select` picks.
std::map<std::string, std::string> StreamFacts(const std::string& path, const char* select) {
    // With -count_packets, ffprobe fills in nb_read_packets. The -of default=nw=1 output prints
    // bare key=value lines without section wrappers, which is the form the loop below parses.
    std::string text =
        test::Capture(std::string("ffprobe -v error -count_packets -select_streams ") + select +
                      " -show_entries stream=codec_tag_string,width,height,"
                      "r_frame_rate,nb_read_packets,sample_rate,channels,"
                      "codec_tag -of default=nw=1 " +
                      path);
    std::map<std::string, std::string> facts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The line is split at its first '=', so a value that itself contains '=' stays whole.
        // Lines without '=' are skipped, and a key printed twice keeps its later value.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return facts;
}

uint32_t FourCC(const std::string& s) {
    // Packs the first character into the low byte, which is how AVI stores FourCC codes. Going
    // through uint8_t stops characters above 127 from sign-extending. Any other length gives 0, so
    // a key ffprobe did not print (an empty string from the map) compares as 0.
    return s.size() == 4 ? uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 |
                               uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24
                         : 0;
}

struct AviCase {
    const char* name;
    const char* args; // codec options; the inputs are a test picture and a tone
    int width, height;
    double minPsnr;       // against ffmpeg's own decoding of the same frame
    bool jpegLike;        // ffmpeg's reference needs full chroma interpolation
    const char* soundRef; // ffmpeg's raw format of the sound's PCM form, or empty
};

// Each row is one instance of the parameterized test. The DV row resizes to 720x576 with -s
// because the DV encoder only accepts standard frame sizes. The mpeg4 and h264 rows set key-frame
// intervals with -g, and h264 also uses B-frames, so the out-of-order frame requests below cannot
// all be decoded in file order.
const AviCase kAviCases[] = {
    {"mjpeg_pcm", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_s16le -ac 2", 320, 240, 35, true,
     "s16le"},
    {"mjpeg422", "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p -an", 320, 240, 35, true, ""},
    {"dv_pcm", "-s 720x576 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ar 48000 -ac 2", 720, 576,
     40, false, "s16le"},
    {"mpeg4_ima", "-c:v mpeg4 -g 6 -q:v 4 -c:a adpcm_ima_wav", 320, 240, 40, false, "s16le"},
    {"h264_mulaw", "-c:v libx264 -preset veryfast -g 8 -bf 2 -c:a pcm_mulaw", 320, 240, 40, false,
     "s16le"},
};

std::string MakeAvi(const AviCase& c) {
    // Both inputs are cut to one second by -t, so the 25 fps picture gives the 25 frames asserted
    // below. An empty returned path is treated as a failed tool run.
    return Ffmpeg(std::string(c.name) + ".avi",
                  "-f lavfi -i testsrc2=size=320x240:rate=25 "
                  "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 " +
                      std::string(c.args));
}

class AviFileCase : public testing::TestWithParam<AviCase> {};

TEST_P(AviFileCase, StreamsAndFramesMatchFfmpeg) {
    const AviCase& c = GetParam();
    test::OpenTestLog();
    std::string path = MakeAvi(c);
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    auto facts = StreamFacts(path, "v:0");
    const int64_t frames = std::stoll(facts["nb_read_packets"]);
    ASSERT_EQ(frames, 25) << test::ToolLog();

    RefPtr<MediaFile> video = OpenMediaFile(path, MediaFile::kindVideo, 0);
    ASSERT_TRUE(video->IsOpen()) << test::Log();
    ASSERT_NE(DynamicCast<VfwFile>(video.get()), nullptr);
    // The reader's compression code must equal ffprobe's codec tag string packed as a FourCC.
    EXPECT_EQ(video->GetCompression(), FourCC(facts["codec_tag_string"]));
    EXPECT_EQ(video->GetFrameRect(), Rect(0, 0, c.width, c.height));
    EXPECT_EQ(video->GetRate(), 25.0);
    EXPECT_EQ(video->GetFirstSample(), 0);
    EXPECT_EQ(video->GetSampleCount(), frames);
    EXPECT_FALSE(video->GetWaveFormat());

    // Bytes per second of video: the file less its sound.
    std::vector<uint8_t> sound =
        *c.soundRef ? FfmpegOutput(path, "-map 0:a -c copy -f data") : std::vector<uint8_t>();
    const double fileBytes = double(test::ReadBytes(path).size());
    // The expected rate is (file bytes − sound bytes) / frames × 25. For example, a 1,000,000-byte
    // file with 88,200 sound bytes and 25 frames gives 911,800. When there is no sound stream, the
    // sound vector stays empty and the whole file counts.
    EXPECT_EQ(video->GetDataRate(),
              int64_t((fileBytes - double(sound.size())) / double(frames) * 25.0));

    // Frames in any order, against ffmpeg's decoding.
    std::vector<uint8_t> ref =
        FfmpegOutput(path, std::string(c.jpegLike ? test::JpegLikeScaling() : "") +
                               "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt bgr24");
    const size_t frameBytes = size_t(c.width) * c.height * 3;
    ASSERT_EQ(ref.size(), frameBytes * frames) << test::ToolLog();
    // The reader returns bottom-up rows, so TopDown packs them top-down to line up with ffmpeg's
    // raw bgr24 output. The frame is also compared with the frame five later (frame 22 against
    // frame 2). Beating that by 3 dB shows the right frame came back, not just a similar one.
    auto check = [&](const uint8_t* bottomUp, int n, const char* how) {
        std::vector<uint8_t> got = test::TopDown(bottomUp, c.width, c.height, 3);
        double right = test::Psnr(got.data(), &ref[n * frameBytes], frameBytes);
        double wrong = test::Psnr(got.data(), &ref[((n + 5) % 25) * frameBytes], frameBytes);
        EXPECT_GE(right, c.minPsnr) << how << " frame " << n;
        EXPECT_GT(right, wrong + 3) << how << " frame " << n;
    };
    std::vector<RefPtr<Dib>> kept;
    // The order jumps backward and forward and repeats 11, 24 and 0, so seeking and repeated
    // requests are both exercised.
    for (int n : {0, 1, 13, 7, 24, 3, 12, 11, 11, 24, 0, 5}) {
        RefPtr<Dib> frame = video->GetFrame(n);
        ASSERT_TRUE(frame) << "frame " << n << "\n" << test::Log();
        ASSERT_EQ(frame->Width(), c.width);
        ASSERT_EQ(frame->AbsHeight(), c.height);
        ASSERT_EQ(frame->BitCount(), 24);
        check(frame->Bits(), n, "own");
        kept.push_back(frame);
    }
    // Frames handed out earlier are pictures of their own: still right.
    int order[] = {0, 1, 13, 7, 24, 3, 12, 11, 11, 24, 0, 5};
    for (size_t i = 0; i < kept.size(); ++i)
        check(kept[i]->Bits(), order[i], "kept");

    // Into the caller's memory, 24 and 32 bits.
    BitmapInfoHeader header;
    header.width = c.width;
    header.height = c.height;
    header.bitCount = 24;
    // The buffer has no row padding. That is enough here because 320 × 3 and 720 × 3 are multiples
    // of 4, so the 4-byte stride that TopDown assumes equals the packed row.
    std::vector<uint8_t> bits(size_t(c.width) * 3 * c.height);
    for (int n : {2, 20, 19}) {
        RefPtr<Dib> frame = video->GetFrame(n, &header, bits.data());
        ASSERT_TRUE(frame);
        // The returned Dib must use the caller's header and buffer, not copies of them.
        EXPECT_EQ(frame->Bits(), bits.data());
        EXPECT_EQ(frame->Header(), &header);
        check(bits.data(), n, "caller's 24 bits");
    }
    header.bitCount = 32;
    std::vector<uint8_t> bits32(size_t(c.width) * 4 * c.height);
    RefPtr<Dib> frame32 = video->GetFrame(9, &header, bits32.data());
    ASSERT_TRUE(frame32);
    std::vector<uint8_t> as24;
    // Drops the fourth byte of each 32-bit pixel so the 24-bit check can be reused on the result.
    for (size_t i = 0; i < bits32.size(); i += 4)
        as24.insert(as24.end(), {bits32[i], bits32[i + 1], bits32[i + 2]});
    check(as24.data(), 9, "caller's 32 bits");

    // Half the size, in the reader's own picture.
    BitmapInfoHeader half;
    half.width = c.width / 2;
    half.height = c.height / 2;
    half.bitCount = 24;
    std::vector<uint8_t> halfRef = FfmpegOutput(
        path, "-vf scale=" + std::to_string(half.width) + ":" + std::to_string(half.height) +
                  " -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt bgr24");
    const size_t halfBytes = size_t(half.width) * half.height * 3;
    ASSERT_EQ(halfRef.size(), halfBytes * frames);
    // Only a header is passed, so the reader scales into a picture it allocates itself.
    RefPtr<Dib> small = video->GetFrame(6, &half);
    ASSERT_TRUE(small);
    ASSERT_EQ(small->Width(), half.width);
    std::vector<uint8_t> smallTop = test::TopDown(small->Bits(), half.width, half.height, 3);
    // Scaled decoding (TurboJPEG's) and ffmpeg's scaler differ more.
    EXPECT_GE(test::Psnr(smallTop.data(), &halfRef[6 * halfBytes], halfBytes), 23);

    // Frames as stored: the packets ffmpeg copies out.
    std::vector<uint8_t> packets = FfmpegOutput(path, "-map 0:v -c copy -f data");
    // The "-c copy -f data" output concatenates the stored packets in stream order. The running
    // sum `at` of earlier packet sizes is therefore where frame n starts in `packets`.
    auto sizes = test::FfprobePackets(path, "v:0");
    ASSERT_EQ(sizes.size(), size_t(frames));
    size_t at = 0;
    for (int64_t n = 0; n < frames; ++n) {
        size_t size = std::stoul(sizes[n]["size"]);
        if (n == 4 || n == 17) {
            RefPtr<Dib> raw = video->GetRawFrame(n);
            ASSERT_TRUE(raw);
            // The static_cast relies on GetRawFrame handing back a RawFrameDib.
            auto* stored = static_cast<RawFrameDib*>(raw.get());
            ASSERT_EQ(stored->Bytes().size(), size);
            EXPECT_TRUE(std::equal(stored->Bytes().begin(), stored->Bytes().end(),
                                   packets.begin() + ptrdiff_t(at)));
            EXPECT_EQ(raw->Width(), c.width);
            EXPECT_EQ(raw->GetCompression(), raw->Header()->compression);
            // A raw frame's header must describe the stored packet: its compression code and its
            // size in bytes.
            EXPECT_EQ(raw->Header()->sizeImage, size);
        }
        at += size;
    }
    std::vector<uint8_t> format = video->GetFormat(0);
    // The video format is a BITMAPINFOHEADER, which is 40 bytes long with the width at offset 4.
    ASSERT_GE(format.size(), 40u);
    EXPECT_EQ(test::LE32(format, 4), uint32_t(c.width));

    // Outside the stream.
    EXPECT_FALSE(video->GetFrame(frames));
    EXPECT_FALSE(video->GetFrame(-1));
    EXPECT_NE(test::Log().find("VfwFile::GetFrame failed\n"), std::string::npos);
    EXPECT_FALSE(video->GetRawFrame(frames));
    EXPECT_NE(test::Log().find("VfwFile::AVIStreamSampleSize failed\n"), std::string::npos);

    // The sound stream, read as PCM, is what ffmpeg decodes.
    RefPtr<MediaFile> audio = OpenMediaFile(path, MediaFile::kindAudio, 0);
    // A case with an empty soundRef was encoded with -an, so its clip has no sound stream to open.
    if (!*c.soundRef) {
        EXPECT_FALSE(audio->IsOpen());
        return;
    }
    ASSERT_TRUE(audio->IsOpen());
    ASSERT_NE(DynamicCast<VfwFile>(audio.get()), nullptr);
    // A sound stream reports data rate 0 and has no frames.
    EXPECT_EQ(audio->GetDataRate(), 0);
    EXPECT_FALSE(audio->GetFrame(0));
    auto soundFacts = StreamFacts(path, "a:0");
    std::optional<WaveFormat> wave = audio->GetWaveFormat();
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->samplesPerSec, std::stoul(soundFacts["sample_rate"]));
    EXPECT_EQ(wave->channels, std::stoul(soundFacts["channels"]));
    // ffprobe prints codec_tag in hexadecimal with a 0x prefix, which stoul in base 16 accepts.
    EXPECT_EQ(wave->tag, std::stoul(soundFacts["codec_tag"], nullptr, 16));
    // The stream counts blocks.
    EXPECT_EQ(audio->GetSampleCount(), int64_t(sound.size() / wave->blockAlign));
    std::optional<WaveFormat> pcm = audio->GetPcmWaveFormatEx();
    ASSERT_TRUE(pcm);
    std::vector<uint8_t> pcmRef = FfmpegOutput(path, std::string("-map 0:a -f ") + c.soundRef);
    // `total` is the number of PCM frames in ffmpeg's decoding, measured with the PCM format's own
    // blockAlign.
    const uint32_t total = uint32_t(pcmRef.size() / pcm->blockAlign);
    std::vector<uint8_t> all(pcmRef.size());
    uint32_t got = audio->ReadPcm(0, total, all.data(), uint32_t(all.size()), false);
    EXPECT_GE(got, total - 2100) << "at most one block short";
    EXPECT_EQ(
        test::MaxSampleDifference(all.data(), pcmRef.data(), size_t(got) * pcm->blockAlign, 2), 0);
    // This second read starts just past the middle of the stream, to check that reads starting
    // there return the same PCM as ffmpeg's decoding.
    const uint32_t from = total / 2 + 3;
    std::vector<uint8_t> piece(500 * pcm->blockAlign);
    uint32_t n = audio->ReadPcm(from, 500, piece.data(), uint32_t(piece.size()), false);
    EXPECT_EQ(n, 500u);
    EXPECT_EQ(test::MaxSampleDifference(piece.data(), &pcmRef[size_t(from) * pcm->blockAlign],
                                        size_t(n) * pcm->blockAlign, 2),
              0);
}

// The generator names each instance after its case, for example
// …/AviFileCase.StreamsAndFramesMatchFfmpeg/mjpeg_pcm.
INSTANTIATE_TEST_SUITE_P(Ffmpeg, AviFileCase, testing::ValuesIn(kAviCases),
                         [](const testing::TestParamInfo<AviCase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------

struct SoundDamage {
    const char* name;
    // The offsets follow the WAVEFORMATEX layout: channels at 2, sample rate at 4, byte rate at 8,
    // block align at 12, bits per sample at 14 and extra-byte count at 16.
    size_t field; // offset in the sound format
    int bytes;    // 2 or 4
    uint32_t value;
    const char* reason;
};

// A sound format whose counts would divide by zero, or whose extra bytes
// pass the end of its chunk: the sound stream does not open, the video does.
TEST(VfwFileTest, DamagedSoundFormatsDoNotOpen) {
    std::string path = Ffmpeg("base.avi", "-f lavfi -i testsrc2=size=160x120:rate=10 "
                                          "-f lavfi -i sine=sample_rate=22050 -t 0.5 "
                                          "-c:v mjpeg -c:a adpcm_ima_wav");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    const std::vector<uint8_t> base = test::ReadBytes(path);
    // The search for "strf" starts at the "auds" id, so it finds the sound stream's format chunk
    // and not the video stream's.
    size_t strf = test::FindId(base, "strf", test::FindId(base, "auds"));
    ASSERT_NE(strf, std::string::npos);
    // Skips the chunk's 4-byte id and 4-byte size to reach the format fields.
    const size_t fmt = strf + 8;
    ASSERT_EQ(test::LE32(base, strf + 4), 20u); // 18 bytes and 2 extra bytes
    // The last case claims 10 extra bytes, but the 20-byte chunk leaves room for only 2.
    const SoundDamage damages[] = {
        {"channels_0", 2, 2, 0, "sound format channel count out of range"},
        {"rate_0", 4, 4, 0, "sound format sample rate is 0"},
        {"byte_rate_0", 8, 4, 0, "sound format byte rate is 0"},
        {"block_align_0", 12, 2, 0, "sound format block align is 0"},
        {"bits_0", 14, 2, 0, "sound format bit count is 0"},
        {"extra_past_chunk", 16, 2, 10, "sound format extra bytes pass the end of its chunk"},
    };
    test::OpenTestLog();
    for (const SoundDamage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each case damages a fresh copy of the base file, so only one field differs from the
        // original.
        std::vector<uint8_t> b = base;
        if (d.bytes == 2)
            test::SetLE16(b, fmt + d.field, uint16_t(d.value));
        else
            test::SetLE32(b, fmt + d.field, d.value);
        std::string damaged = test::InHome(std::string(d.name) + ".avi");
        ASSERT_TRUE(test::WriteBytes(damaged, b));
        // VfwFile is constructed directly so its own reason reaches the log. The OpenMediaFile
        // check below then confirms that no other reader opens the file either.
        RefPtr<VfwFile> sound(new VfwFile(damaged, MediaFile::kindAudio, 0));
        EXPECT_FALSE(sound->IsOpen());
        EXPECT_FALSE(sound->GetWaveFormat());
        EXPECT_EQ(sound->GetSampleCount(), 0);
        std::string log = test::Log();
        EXPECT_NE(log.find("VfwFile::Open " + damaged + ": " + d.reason + "\n"), std::string::npos)
            << log;
        EXPECT_FALSE(OpenMediaFile(damaged, MediaFile::kindAudio, 0)->IsOpen());
        // The same damaged file still opens and decodes as video, showing the damage only affects
        // the sound stream.
        RefPtr<VfwFile> video(new VfwFile(damaged, MediaFile::kindVideo, 0));
        EXPECT_TRUE(video->IsOpen());
        EXPECT_TRUE(video->GetFrame(2));
    }
}

TEST(VfwFileTest, MissingStreamsAndFilesDoNotOpen) {
    test::OpenTestLog();
    std::string path =
        Ffmpeg("v.avi", "-f lavfi -i testsrc2=size=160x120:rate=10 -t 0.3 -c:v mjpeg");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    std::string wave = test::Sox("s.wav", "-n -r 8000 -c 1 -b 16", "synth 0.1 sine 440");
    struct Case {
        std::string name;
        int32_t kind, stream;
        bool opens;
        std::string message;
    };
    // In order, the cases are: the existing video stream, a second video stream that does not
    // exist, a sound stream the file lacks, an unknown kind, a WAVE file, and an empty name. The
    // empty name is not opened and has no message to look for.
    const Case cases[] = {
        {path, 0, 0, true, ""},
        {path, 0, 1, false, "VfwFile: can't get stream info " + path + "\n"},
        {path, 1, 0, false, "VfwFile: can't get stream info " + path + "\n"},
        {path, 2, 0, false, "VfwFile::Open " + path + ": no stream kind 2\n"},
        {wave, 1, 0, false, "VfwFile::Open " + wave + ": not an AVI file\n"},
        {"", 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        RefPtr<VfwFile> file(new VfwFile(c.name, c.kind, c.stream));
        EXPECT_EQ(file->IsOpen(), c.opens ? 1 : 0) << c.name << " " << c.kind << " " << c.stream;
        if (!c.message.empty()) {
            EXPECT_NE(test::Log().find(c.message), std::string::npos) << c.message << test::Log();
        }
    }
    // Reads of a closed reader: nothing, with the reason.
    RefPtr<VfwFile> closed(new VfwFile(path, MediaFile::kindAudio, 0));
    uint8_t buffer[16];
    EXPECT_EQ(closed->ReadSource(0, buffer, sizeof buffer), 0u);
    EXPECT_NE(test::Log().find("VfwFile::ReadSource _pstream is NULL\n"), std::string::npos);
}

// ffmpeg starts an "AVIX" continuation form past 1 GiB and indexes the whole
// file with OpenDML indexes; the last frames and sound lie past 1 GiB. One
// such file (1.1 GB) serves the media reader and the container reader under
// it.
TEST(VfwFileTest, OpenDmlFileReadsPastOneGigabyte) {
    struct statvfs fs {};
    ASSERT_EQ(statvfs(test::Home().c_str(), &fs), 0);
    // f_bavail × f_frsize is the space available to an unprivileged user, in bytes.
    if (static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < (3ull << 30))
        GTEST_SKIP() << "less than 3 GiB free for the 1.1 GB test file";
    // Each raw frame is 4096 × 2160 × 3 = 26,542,080 bytes, so 42 frames come to about 1.11 × 10⁹
    // bytes, above 2^30 = 1,073,741,824. At 25 fps, 42 frames last 1.68 s, which is the same
    // length as -t.
    std::string path =
        Ffmpeg("big.avi", "-f lavfi -i color=c=red:size=4096x2160:rate=25 "
                          "-f lavfi -i sine=f=440:sample_rate=8000 -frames:v 42 -t 1.68 "
                          "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    ASSERT_GT(std::filesystem::file_size(path), uintmax_t(1) << 30);

    RefPtr<MediaFile> video = OpenMediaFile(path, MediaFile::kindVideo, 0);
    ASSERT_TRUE(video->IsOpen());
    EXPECT_EQ(video->GetSampleCount(), 42);
    EXPECT_EQ(video->GetFrameRect(), Rect(0, 0, 4096, 2160));
    for (int n : {0, 41}) {
        RefPtr<Dib> frame = video->GetFrame(n);
        ASSERT_TRUE(frame) << n;
        for (int y : {0, 1080, 2159}) {
            // Samples the right-hand column on the top, middle and bottom rows. Pixels are stored
            // B, G, R, so red means 0, 0 and then a high value.
            const uint8_t* p = frame->PixelAddress(4095, y);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 0);
            EXPECT_GT(p[2], 250) << n << " " << y;
        }
    }
    RefPtr<MediaFile> sound = OpenMediaFile(path, MediaFile::kindAudio, 0);
    ASSERT_TRUE(sound->IsOpen());
    std::vector<uint8_t> pcm = FfmpegOutput(path, "-map 0:a -f s16le");
    // The sine source is mono, so each 16-bit s16le frame is 2 bytes.
    ASSERT_EQ(sound->GetSampleCount(), int64_t(pcm.size() / 2));
    const uint32_t from = uint32_t(pcm.size() / 2) - 1000;
    std::vector<uint8_t> tail(2000);
    ASSERT_EQ(sound->ReadPcm(from, 1000, tail.data(), 2000, false), 1000u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), pcm.begin() + 2 * ptrdiff_t(from)));
    video = nullptr;
    sound = nullptr;

    // The container reader below: its OpenDML index, and "idx1" with a
    // walk of the continuation, agree.
    AviFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    EXPECT_TRUE(file.HasContinuation());
    AviStream* pictures = file.FindStream(AviStream::kVideo, 0);
    AviStream* samples = file.FindStream(AviStream::kAudio, 0);
    ASSERT_NE(pictures, nullptr);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(pictures->IndexKind(), "indx");
    EXPECT_EQ(samples->IndexKind(), "indx");
    ASSERT_EQ(pictures->Length(), 42);
    // 1.68 s at 8000 Hz is 13,440 samples, so any complete decoding exceeds 13,000 bytes.
    ASSERT_GT(pcm.size(), 13000u);
    EXPECT_EQ(samples->Length(), static_cast<int64_t>(pcm.size() / 2));
    const uint32_t frameBytes = 4096u * 2160u * 3u;
    // The last frame's offset lies beyond 2^30, so the index covers the continuation form.
    EXPECT_GT(pictures->Entries().back().offset, 1ull << 30);
    for (const AviStream::Entry& e : pictures->Entries())
        EXPECT_EQ(e.size, frameBytes);

    // The last frame lies in the continuation form and is red (B, G, R)
    // like the first.
    std::vector<uint8_t> first(frameBytes), last(frameBytes);
    ASSERT_TRUE(pictures->Read(0, 1, first.data(), first.size(), nullptr, nullptr));
    ASSERT_TRUE(pictures->Read(41, 1, last.data(), last.size(), nullptr, nullptr));
    EXPECT_TRUE(first == last);
    for (size_t at : {size_t(0), size_t(frameBytes / 2), size_t(frameBytes - 3)}) {
        EXPECT_EQ(last[at], 0);
        EXPECT_EQ(last[at + 1], 0);
        EXPECT_GT(last[at + 2], 250);
    }

    // "idx1" with a walk of the continuation agrees with the OpenDML index.
    AviFile old;
    ASSERT_TRUE(old.Open(path, AviFile::IndexUse::idx1Only)) << old.Error();
    AviStream* oldVideo = old.FindStream(AviStream::kVideo, 0);
    ASSERT_NE(oldVideo, nullptr);
    EXPECT_EQ(oldVideo->IndexKind(), "idx1");
    ASSERT_EQ(oldVideo->Entries().size(), pictures->Entries().size());
    for (size_t i = 0; i < pictures->Entries().size(); ++i)
        EXPECT_EQ(oldVideo->Entries()[i].offset, pictures->Entries()[i].offset) << i;
    EXPECT_EQ(old.FindStream(AviStream::kAudio, 0)->Length(), samples->Length());
    // Deletes the 1.1 GB file at the end of the test.
    std::remove(path.c_str());
}

} // namespace
} // namespace orvik
