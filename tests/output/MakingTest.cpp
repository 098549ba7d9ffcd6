// Making movie files through the file-writer connection: each kind of file
// is judged by ffprobe and ffmpeg.

#include "output/AviFileMaker.h"

#include "base/DiagnosticsLog.h"
#include "output/CompressorList.h"
#include "output/OutputTestSupport.h"
#include "platform/avi/MediaTestTools.h"
#include "support/RunOrvik.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace orvik {
namespace {

using test::InHome;
using test::Shell;

// Output comes as csv without a prefix; trailing newlines and commas are cut, so "320,240\n"
// becomes "320,240".
std::string Probe(const std::string& path, const std::string& select, const std::string& entry) {
    std::string out = Shell("ffprobe -v error -count_frames -select_streams " + select +
                            " -show_entries stream=" + entry + " -of csv=p=0 " + path);
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

// Both inputs go to 4:2:0 before the psnr filter, and the Y figure is read from its report.
// Identical pictures report inf, mapped to 1000; no match gives -1.
double PsnrY(const std::string& path, const std::string& reference) {
    std::string out = Shell("ffmpeg -nostdin -i " + path + " -i " + reference +
                            " -lavfi \"[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr\" "
                            "-f null - 2>&1");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("PSNR y:([0-9.]+|inf)")))
        return -1;
    return m[1] == "inf" ? 1000 : std::stod(m[1]);
}

// A failing test prints the log written during it, before the log closes.
class MakingTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture_ =
            test::Ffmpeg("picture.avi", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                                        "-pix_fmt rgb24 -c:v huffyuv");
        sound_ = test::Ffmpeg("sound.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:"
                                           "duration=2 -c:a pcm_s16le");
        ASSERT_FALSE(picture_.empty()) << test::ToolLog();
        ASSERT_FALSE(sound_.empty()) << test::ToolLog();
        compressors_.Register();
        OpenLog(test::Home(), 0);
    }
    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "%s\n", test::ReadFile(InHome("Message.log")).c_str());
        CloseLog();
    }

    // The defaults match the fixture's sources, so a making under them converts neither size nor
    // rate unless a test asks.
    MovieFormat Format(const std::string& path, const std::string& compressor, int rate = 25,
                       int scale = 1) {
        MovieFormat f;
        f.path = path;
        f.videoCompressor = compressor;
        f.width = 320;
        f.height = 240;
        f.rate = rate;
        f.scale = scale;
        f.quality = 90;
        f.dataRate = 0;
        f.audioRate = 22050;
        f.audioBits = 16;
        f.audioChannels = 1;
        return f;
    }

    // Makes the file; the maker's outcome at the end.
    AviFileMaker::Outcome Make(const MovieFormat& format, const std::string& picture,
                               const std::string& sound) {
        // The list is empty: pictures and sound come from the source graph, not from clips.
        AviFileMaker maker(compressors_,
                           [&] { return std::make_unique<test::SourceFileGraph>(picture, sound); });
        RefPtr<ClipList> list(new ClipList());
        // A start that fails returns its outcome without any polling.
        if (!maker.Start(format, *list, 0, 60))
            return maker.GetOutcome();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Busy-polls until the maker leaves running or 120 seconds pass; the deadline keeps a hung
        // making from holding the test.
        while (maker.Poll() == AviFileMaker::Outcome::kRunning &&
               std::chrono::steady_clock::now() < deadline) {
        }
        // The container name is taken before Stop, and the outcome is read after it.
        container_ = maker.Container();
        return maker.Stop(), maker.GetOutcome();
    }

    // Names containing ".making-" are working files; as the stopped-making test shows, they exist
    // while a making runs and go when it ends.
    static bool NoWorkingFiles() {
        for (const auto& e : std::filesystem::directory_iterator(test::Home()))
            if (e.path().filename().string().find(".making-") != std::string::npos)
                return false;
        return true;
    }

    CompressorList compressors_;
    std::string picture_, sound_;
    std::string container_;
};

struct Kind {
    const char* compressor;
    const char* file;
    const char* codec;     // as ffprobe names the picture stream's codec
    const char* container; // as the connection names it
    double minimumPsnr;    // of Y against the uncompressed making
};

TEST_F(MakingTest, EachCompressorMakesAFileFfmpegReadsCleanly) {
    const Kind kinds[] = {
        // The stock source hands out 4:2:0 pictures: the uncompressed making is
        // the source's pictures through one conversion.
        {"Full Frames (Uncompressed)", "full.avi", "rawvideo", "avi", 40},
        {"Orvik QX M-JPEG", "mjpeg.avi", "mjpeg", "avi", 35},
        {"MPEG-1 (interleave)", "movie.mpg", "mpeg1video", "mpeg", 30},
        {"MPEG-1 (editable)", "edit.mpg", "mpeg1video", "mpeg", 30},
        {"H.264 / AAC (MP4)", "share.mp4", "h264", "mp4", 35},
    };
    // The first kind must run first: its file, full.avi, is the reference that the later kinds'
    // PSNR is measured against, and a minimum of 40 marks it for comparison with the source
    // itself.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.compressor);
        std::string out = InHome(k.file);
        ASSERT_EQ(Make(Format(out, k.compressor), picture_, sound_), AviFileMaker::Outcome::kDone);
        EXPECT_EQ(container_, k.container);
        EXPECT_EQ(Probe(out, "v:0", "codec_name"), k.codec);
        EXPECT_EQ(Probe(out, "v:0", "width,height"), "320,240");
        EXPECT_EQ(Probe(out, "v:0", "r_frame_rate"), "25/1");
        EXPECT_EQ(Probe(out, "v:0", "nb_read_frames"), "50");
        // ffmpeg decoding the whole file must print no error at all.
        EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i " + out + " -f null - 2>&1"), "");
        // Against the source for the uncompressed making, against that making
        // for the others.
        EXPECT_GE(PsnrY(out, k.minimumPsnr == 40 ? picture_ : InHome("full.avi")), k.minimumPsnr);
        EXPECT_TRUE(NoWorkingFiles());
    }
    // Sound: PCM at the format's rate in AVI, MP2 and AAC in the others.
    EXPECT_EQ(Probe(InHome("full.avi"), "a:0", "codec_name,sample_rate"), "pcm_s16le,22050");
    // The MPEG making carries MP2 sound and the MP4 one AAC.
    EXPECT_EQ(Probe(InHome("movie.mpg"), "a:0", "codec_name"), "mp2");
    EXPECT_EQ(Probe(InHome("share.mp4"), "a:0", "codec_name"), "aac");
    // The editable kind has key pictures only.
    std::string types = Shell("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type "
                              "-of csv=p=0 " +
                              InHome("edit.mpg"));
    // The editable MPEG has no P or B pictures; the interleaved one has P pictures.
    EXPECT_EQ(types.find('P'), std::string::npos);
    EXPECT_EQ(types.find('B'), std::string::npos);
    types =
        Shell("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
              InHome("movie.mpg"));
    EXPECT_NE(types.find('P'), std::string::npos);
    // The MP4 index comes before the pictures.
    std::vector<uint8_t> mp4 = test::ReadBytes(InHome("share.mp4"));
    // FindId gives each box's offset, so moov before mdat puts the index ahead of the pictures.
    size_t moov = test::FindId(mp4, "moov"), mdat = test::FindId(mp4, "mdat");
    EXPECT_LT(moov, mdat);
}

TEST_F(MakingTest, TheFileCarriesTheFormatsExactRate) {
    // 30000/1001 is the source's rate; the format asks for 2997/100 and the file must carry that
    // exactly, with the source's picture count.
    std::string ntsc = test::Ffmpeg("ntsc.avi", "-f lavfi -i testsrc2=size=320x240:rate=30000/1001:"
                                                "duration=1 -pix_fmt rgb24 -c:v huffyuv");
    ASSERT_FALSE(ntsc.empty());
    std::string out = InHome("ntsc-out.avi");
    ASSERT_EQ(Make(Format(out, "Full Frames (Uncompressed)", 2997, 100), ntsc, sound_),
              AviFileMaker::Outcome::kDone);
    EXPECT_EQ(Probe(out, "v:0", "r_frame_rate"), "2997/100");
    EXPECT_EQ(Probe(out, "v:0", "nb_read_frames"), Probe(ntsc, "v:0", "nb_read_frames"));
    // Full frames are the pictures as they came, as with no compressor at all.
    std::string plain = InHome("ntsc-plain.avi");
    // An empty compressor name gives the same decoded bgr24 pictures as Full Frames.
    ASSERT_EQ(Make(Format(plain, "", 2997, 100), ntsc, sound_), AviFileMaker::Outcome::kDone);
    std::vector<uint8_t> pictures = test::FfmpegOutput(out, "-f rawvideo -pix_fmt bgr24");
    EXPECT_FALSE(pictures.empty());
    EXPECT_EQ(pictures, test::FfmpegOutput(plain, "-f rawvideo -pix_fmt bgr24"));
}

TEST_F(MakingTest, SoundOnlyToAWaveNameIsAWaveFile) {
    std::string out = InHome("sound-only.wav");
    MovieFormat f = Format(out, "Orvik QX M-JPEG");
    // With pictures left out, a .wav name gives a wave container whose samples equal the source's.
    f.includeVideo = 0;
    ASSERT_EQ(Make(f, picture_, sound_), AviFileMaker::Outcome::kDone);
    EXPECT_EQ(container_, "wav");
    EXPECT_EQ(Probe(out, "a:0", "codec_name,sample_rate,channels"), "pcm_s16le,22050,1");
    // Bit for bit the source's samples.
    EXPECT_EQ(test::FfmpegOutput(out, "-f s16le"), test::FfmpegOutput(sound_, "-f s16le"));
}

TEST_F(MakingTest, FailedAndStoppedMakingsLeaveTheOutputAsItWas) {
    std::string out = InHome("keep.avi");
    ASSERT_TRUE(
        test::WriteBytes(out, std::vector<uint8_t>{'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'}));
    // before is the eight-byte file that every failure below must leave untouched.
    std::vector<uint8_t> before = test::ReadBytes(out);

    // A compressor that is not installed fails the build.
    EXPECT_EQ(Make(Format(out, "No Such Codec"), picture_, sound_), AviFileMaker::Outcome::kFailed);
    // Each failure also leaves no working file behind.
    EXPECT_EQ(test::ReadBytes(out), before);
    EXPECT_TRUE(NoWorkingFiles());

    // A making into a folder that is not there never starts.
    EXPECT_EQ(Make(Format(InHome("missing/out.avi"), "Orvik QX M-JPEG"), picture_, sound_),
              AviFileMaker::Outcome::kFailed);
    EXPECT_TRUE(NoWorkingFiles());

    // Stopped while it runs.
    AviFileMaker maker(compressors_,
                       [&] { return std::make_unique<test::SourceFileGraph>(picture_, sound_); });
    RefPtr<ClipList> list(new ClipList());
    ASSERT_TRUE(maker.Start(Format(out, "Orvik QX M-JPEG"), *list, 0, 60));
    // While it runs a working file exists; Stop removes it, and the old output keeps its bytes.
    EXPECT_FALSE(NoWorkingFiles());
    maker.Stop();
    EXPECT_EQ(test::ReadBytes(out), before);
    EXPECT_TRUE(NoWorkingFiles());
}

TEST_F(MakingTest, ASuccessfulMakingReplacesTheOutput) {
    std::string out = InHome("replace.avi");
    // A hundred bytes of 7 are replaced by a whole M-JPEG file.
    ASSERT_TRUE(test::WriteBytes(out, std::vector<uint8_t>(100, 7)));
    ASSERT_EQ(Make(Format(out, "Orvik QX M-JPEG"), picture_, sound_), AviFileMaker::Outcome::kDone);
    EXPECT_EQ(Probe(out, "v:0", "codec_name"), "mjpeg");
    EXPECT_TRUE(NoWorkingFiles());
}

} // namespace
} // namespace orvik
