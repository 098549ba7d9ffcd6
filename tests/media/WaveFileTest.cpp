/*
 * Checks the WAVE reader three ways: against files that sox and ffmpeg make, against RIFF images
 * built byte by byte with damaged or unusual chunks, and through its stream choice and raw reads.
 * Each row of kMadeWaves becomes its own test. MakeWave builds the file, ffprobe or soxi gives the
 * frame count, and ffmpeg's decoding is the reference that ReadPcm output is compared with. Each
 * kDamages row builds its image from Part lists through Riff. It then expects either a frame count
 * with bytes identical to the sox sound, or a failed open with one given log line. The damage
 * tests depend on the test log that OpenTestLog opens; all files are written under the test home.
 */
#include "media/WaveFile.h"

#include "media/MediaFiles.h"
#include "media/MediaReaderTestSupport.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

using test::Ffmpeg;
using test::FfmpegOutput;
using test::Sox;

// ---------------------------------------------------------------------------
// Files made by sox and ffmpeg: frame counts as soxi counts them (it reads
// "fact"), samples as ffmpeg decodes them.

struct MadeWave {
    // Used both as the file stem (name + ".wav") and as the generated test's name, so it must be a
    // valid gtest parameter name.
    const char* name;
    bool bySox;            // sox: `args` are "<before> | <after>" around the file name
    const char* args;      // ffmpeg: the input and output options
    uint16_t tag;          // the format tag the file carries
    int pcmBits;           // bits of the PCM form the reader delivers
    const char* refFormat; // ffmpeg's raw format of the same PCM
    int tolerance;         // largest sample difference to ffmpeg's decoding
    bool dropFact = false; // the "fact" chunk renamed to an unknown chunk
};

// Input for the ffmpeg rows: two channels (aevalsrc separates channel expressions with "|"), 44100
// Hz, 0.4 s; the trailing space lets output options be appended directly.
const char kStereoTone[] = "-f lavfi -i aevalsrc='0.6*sin(440*2*PI*t)|0.4*sin(660*2*PI*t)"
                           ":s=44100:d=0.4' ";
// Chosen instead of kStereoTone when a row's args start with "MONO ".
const char kMonoTone[] = "-f lavfi -i aevalsrc='0.7*sin(300*2*PI*t)+0.2*sin(2100*2*PI*t)"
                         ":s=22050:d=0.45' ";

// Rows that turn floating-point sources into 16-bit PCM allow a difference of 1 from ffmpeg; every
// other row must match it exactly.
const MadeWave kMadeWaves[] = {
    // 3308 one-byte frames: an odd data chunk with its pad byte.
    {"u8_mono_odd", true, "-n -r 11025 -c 1 -e unsigned -b 8 | synth 0.3 sine 440", 1, 8, "u8", 0},
    {"s16_stereo", true, "-n -r 44100 -c 2 -b 16 | synth 0.4 sine 440 sine 550", 1, 16, "s16le", 0},
    {"s24_mono", true, "-n -r 48000 -c 1 -b 24 | synth 0.25 sine 1000", 0xFFFE, 24, "s24le", 0},
    {"s32_stereo", true, "-n -r 32000 -c 2 -b 32 | synth 0.25 sine 500 sine 800", 0xFFFE, 32,
     "s32le", 0},
    {"f32_stereo_ffmpeg", false, "-c:a pcm_f32le", 0xFFFE, 16, "s16le", 1},
    {"f32_mono_sox", true, "-n -r 8000 -c 1 -e floating-point -b 32 | synth 0.3 sine 300", 3, 16,
     "s16le", 1},
    {"mulaw_mono", true, "-n -r 8000 -c 1 -e mu-law | synth 0.5 sine 300", 7, 16, "s16le", 0},
    {"alaw_stereo", false, "-c:a pcm_alaw", 6, 16, "s16le", 0},
    {"ima_mono_sox", true, "-n -r 22050 -c 1 -e ima-adpcm | synth 0.5 sine 350", 0x11, 16, "s16le",
     0},
    {"ima_mono_sox_without_fact", true, "-n -r 22050 -c 1 -e ima-adpcm | synth 0.5 sine 350", 0x11,
     16, "s16le", 0, true},
    {"ima_stereo_ffmpeg", false, "-c:a adpcm_ima_wav", 0x11, 16, "s16le", 0},
    {"msadpcm_stereo_sox", true, "-n -r 22050 -c 2 -e ms-adpcm | synth 0.5 sine 350 sine 500", 2,
     16, "s16le", 0},
    {"msadpcm_stereo_sox_without_fact", true,
     "-n -r 22050 -c 2 -e ms-adpcm | synth 0.5 sine 350 sine 500", 2, 16, "s16le", 0, true},
    {"msadpcm_mono_ffmpeg", false, "MONO -c:a adpcm_ms", 2, 16, "s16le", 0},
    // A LIST chunk of text before the sound.
    {"s16_list_ffmpeg", false, "MONO -c:a pcm_s16le -metadata title=Oddly -metadata artist=abc", 1,
     16, "s16le", 0},
};

// Returns the made file's path, or an empty string when the tool or the fact renaming fails; the
// test asserts on the empty case and prints the tool log.
std::string MakeWave(const MadeWave& c) {
    std::string file = std::string(c.name) + ".wav";
    std::string args = c.args;
    if (c.bySox) {
        // Every sox row holds " | "; the part before goes ahead of the file name and the part
        // after behind it, e.g. "-n -r 11025 -c 1 -e unsigned -b 8" and "synth 0.3 sine 440".
        size_t bar = args.find(" | ");
        std::string path = Sox(file, args.substr(0, bar), args.substr(bar + 3));
        // The chunk id is overwritten in place, so every size and offset stays the same and the
        // reader only meets an unknown chunk where the fact chunk was; a file without a fact chunk
        // yields an empty path and fails the test.
        if (c.dropFact && !path.empty()) {
            std::vector<uint8_t> b = test::ReadBytes(path);
            size_t at = test::FindId(b, "fact");
            if (at == std::string::npos)
                return {};
            // Copies only the four letters, not the string's terminator.
            std::copy_n("junk", 4, b.begin() + ptrdiff_t(at));
            test::WriteBytes(path, b);
        }
        return path;
    }
    std::string input = kStereoTone;
    // rfind at position 0 is a prefix test; the five characters "MONO " are then cut off before
    // the options go to ffmpeg.
    if (args.rfind("MONO ", 0) == 0) {
        input = kMonoTone;
        args = args.substr(5);
    }
    return Ffmpeg(file, input + args);
}

class MadeWaveCase : public testing::TestWithParam<MadeWave> {};

TEST_P(MadeWaveCase, FramesAndSamplesMatchTheTools) {
    const MadeWave& c = GetParam();
    std::string path = MakeWave(c);
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    // With a "fact" chunk its count, which ffprobe reports; without one
    // whole blocks, as soxi counts them.
    const bool hasFact = test::FindId(test::ReadBytes(path), "fact") != std::string::npos;
    // PCM files and files whose fact chunk was renamed must lack one, and the ADPCM files must
    // carry one; other tags are not checked.
    if (c.tag == WaveFormat::kPcm || c.dropFact) {
        EXPECT_FALSE(hasFact);
    } else if (c.tag == WaveFormat::kImaAdpcm || c.tag == WaveFormat::kMsAdpcm) {
        EXPECT_TRUE(hasFact);
    }
    // The leading "0" makes an empty ffprobe answer parse as 0 instead of throwing, so the
    // ASSERT_GT below reports it.
    const int64_t frames = hasFact
                               ? std::stoll("0" + test::Capture("ffprobe -v error -show_entries "
                                                                "stream=duration_ts -of csv=p=0 " +
                                                                path))
                               : test::SoxFrames(path);
    ASSERT_GT(frames, 0) << test::ToolLog();

    // Opened through the generic entry point; the cast below checks that it chose the WAVE reader.
    RefPtr<MediaFile> file = OpenMediaFile(path, MediaFile::kindAudio, 0);
    ASSERT_TRUE(file->IsOpen());
    ASSERT_NE(DynamicCast<WaveFile>(file.get()), nullptr);
    EXPECT_EQ(file->GetSampleCount(), frames);
    std::optional<WaveFormat> format = file->GetWaveFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(format->tag, c.tag);
    EXPECT_EQ(file->GetRate(), double(format->samplesPerSec));

    // The PCM form the reader decodes to keeps the file's channels and rate and has the row's bit
    // depth.
    std::optional<WaveFormat> pcm = file->GetPcmWaveFormatEx();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->tag, WaveFormat::kPcm);
    EXPECT_EQ(pcm->bitsPerSample, c.pcmBits);
    EXPECT_EQ(pcm->channels, format->channels);
    EXPECT_EQ(pcm->samplesPerSec, format->samplesPerSec);
    EXPECT_TRUE(file->HasPcmFormat());

    // For PCM blockAlign is the size of one frame, e.g. 4 bytes for 16-bit stereo.
    const uint32_t frameBytes = pcm->blockAlign;
    // ffmpeg's output may hold more frames than the count, so only a lower bound is asserted.
    std::vector<uint8_t> ref = FfmpegOutput(path, std::string("-f ") + c.refFormat);
    ASSERT_GE(ref.size(), size_t(frames) * frameBytes) << test::ToolLog();

    // The whole file at once, then pieces from inside it (for ADPCM from
    // the middle of a block).
    std::vector<uint8_t> all(size_t(frames) * frameBytes + 64, 0xEE);
    uint32_t got = file->ReadPcm(0, uint32_t(frames) + 10, all.data(), uint32_t(all.size()), false);
    EXPECT_EQ(got, uint32_t(frames));
    EXPECT_LE(test::MaxSampleDifference(all.data(), ref.data(), size_t(frames) * frameBytes,
                                        c.pcmBits / 8),
              c.tolerance);
    // The first two starts fall inside the file, for ADPCM inside a block; the last is 100 frames
    // from the end, so only 100 of the 777 come back (e.g. 3308 frames: from 3208, 100 frames).
    for (int64_t from : {frames / 3, frames / 2 + 1, frames - 100}) {
        std::vector<uint8_t> piece(777 * frameBytes);
        uint32_t n = file->ReadPcm(from, 777, piece.data(), uint32_t(piece.size()), false);
        uint32_t expected = uint32_t(std::min<int64_t>(777, frames - from));
        EXPECT_EQ(n, expected) << from;
        EXPECT_LE(test::MaxSampleDifference(piece.data(), &ref[size_t(from) * frameBytes],
                                            size_t(n) * frameBytes, c.pcmBits / 8),
                  c.tolerance)
            << "from " << from;
    }
}

// Names each instance after its row, e.g.
// Tools/MadeWaveCase.FramesAndSamplesMatchTheTools/s16_stereo.
INSTANTIATE_TEST_SUITE_P(Tools, MadeWaveCase, testing::ValuesIn(kMadeWaves),
                         [](const testing::TestParamInfo<MadeWave>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Damaged and unusual files, built from the parts of a sox file.

struct Part {
    // Written byte for byte as the chunk id, so it must be four characters.
    std::string id;
    std::vector<uint8_t> data;
    int64_t declared = -1; // the size the header gives; -1: the data's size
};

// Lays out the 12-byte RIFF/WAVE header, then each part as id, little-endian 32-bit size and data.
// With a 16-byte format chunk the data starts at 44 and a 2000-byte sound gives a RIFF size of
// 2036. A riffSize given here replaces the computed one.
std::vector<uint8_t> Riff(const std::vector<Part>& parts, int64_t riffSize = -1) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Part& p : parts) {
        b.insert(b.end(), p.id.begin(), p.id.end());
        // Room for the size field, filled in right after from the declared or actual length.
        b.resize(b.size() + 4);
        test::SetLE32(b, b.size() - 4,
                      uint32_t(p.declared >= 0 ? p.declared : int64_t(p.data.size())));
        b.insert(b.end(), p.data.begin(), p.data.end());
        // Odd chunks get a zero pad byte that the declared size does not count.
        if (p.data.size() & 1)
            b.push_back(0);
    }
    // Computed after all parts, so pad bytes are included in the RIFF size.
    test::SetLE32(b, 4, uint32_t(riffSize >= 0 ? riffSize : int64_t(b.size() - 8)));
    return b;
}

// The 4-byte payload of a fact chunk, a frame count.
std::vector<uint8_t> Le32Bytes(uint32_t v) {
    std::vector<uint8_t> b(4);
    test::SetLE32(b, 0, v);
    return b;
}

// A 16-bit mono 8000 Hz format chunk of `size` bytes (16: the plain form).
std::vector<uint8_t> PcmFormat(size_t size = 16) {
    // At least 16 bytes are allocated so all six fields can be written; the resize then cuts short
    // forms (12 drops block align and bits) or leaves zero bytes after the 16.
    std::vector<uint8_t> f(std::max<size_t>(size, 16), 0);
    // Little-endian WAVEFORMAT fields: tag 1, one channel, 8000 Hz, 16000 bytes a second, block
    // align 2, 16 bits.
    test::SetLE16(f, 0, 1);
    test::SetLE16(f, 2, 1);
    test::SetLE32(f, 4, 8000);
    test::SetLE32(f, 8, 16000);
    test::SetLE16(f, 12, 2);
    test::SetLE16(f, 14, 16);
    f.resize(size);
    return f;
}

// 1000 frames of 16-bit mono sound that sox made.
std::vector<uint8_t> SoxSound() {
    // 0.125 s at 8000 Hz is 1000 frames of 2 bytes; the test asserts the 2000 bytes before using
    // them.
    std::string path =
        Sox("base.raw", "-n -r 8000 -c 1 -b 16 -e signed -t raw", "synth 0.125 sine 440");
    return test::ReadBytes(path);
}

// build is a captureless lambda, so it converts to this function pointer.
struct Damage {
    const char* name;
    std::vector<uint8_t> (*build)(const std::vector<uint8_t>& sound);
    int64_t frames;      // 0: does not open
    const char* message; // the log line that says why (with "%s" the file)
};

// Two bytes a frame, so `frames` must not pass the 1000 the sound holds.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& s, size_t frames) {
    return std::vector<uint8_t>(s.begin(), s.begin() + ptrdiff_t(frames * 2));
}

std::vector<uint8_t> WithFormat(std::vector<uint8_t> f, const std::vector<uint8_t>& s) {
    return Riff({{"fmt ", std::move(f)}, {"data", s}});
}

// The plain format with one 16-bit field replaced, e.g. offset 2 for the channel count.
std::vector<uint8_t> SetField16(size_t at, uint16_t v) {
    std::vector<uint8_t> f = PcmFormat();
    test::SetLE16(f, at, v);
    return f;
}

std::vector<uint8_t> SetField32(size_t at, uint32_t v) {
    std::vector<uint8_t> f = PcmFormat();
    test::SetLE32(f, at, v);
    return f;
}

const Damage kDamages[] = {
    {"plain", [](auto& s) { return WithFormat(PcmFormat(), s); }, 1000, nullptr},
    {"fact_more_than_data",
     [](auto& s) {
         // The fact count claims 1000 frames but the data holds 800; the smaller count is
         // expected.
         return Riff({{"fmt ", PcmFormat()}, {"fact", Le32Bytes(1000)}, {"data", Slice(s, 800)}});
     },
     800, nullptr},
    {"fact_fewer_than_data",
     [](auto& s) {
         // A fact chunk after the data chunk still limits the count, to 600 of the 1000 frames.
         return Riff({{"fmt ", PcmFormat()}, {"data", s}, {"fact", Le32Bytes(600)}});
     },
     600, nullptr},
    {"odd_chunks_and_list",
     [](auto& s) {
         // A LIST chunk holding one 3-byte INFO entry padded to even length, among odd-sized
         // unknown chunks whose pad bytes the reader must step over.
         std::vector<uint8_t> info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M',
                                      3,   0,   0,   0,   'a', 'b', 0,   0};
         return Riff({{"junk", {1, 2, 3}},
                      {"fmt ", PcmFormat()},
                      {"LIST", info},
                      {"abcd", {9}},
                      {"data", s},
                      {"zzzz", {1, 2, 3, 4, 5}}});
     },
     1000, nullptr},
    {"format_18_bytes", [](auto& s) { return WithFormat(PcmFormat(18), s); }, 1000, nullptr},
    // A recording cut off: the data chunk passes the end of the file but
    // not the RIFF chunk; what is there is read.
    {"cut_off",
     [](auto& s) {
         std::vector<uint8_t> b = WithFormat(PcmFormat(), s);
         // Drops the last 1000 of the 2000 data bytes while both headers still claim the full
         // sizes, leaving 500 frames.
         b.erase(b.end() - 1000, b.end());
         return b;
     },
     500, nullptr},
    {"format_12_bytes", [](auto& s) { return WithFormat(PcmFormat(12), s); }, 0,
     "WaveFile: %s has format chunk of incorrect size\n"},
    {"format_120_bytes", [](auto& s) { return WithFormat(PcmFormat(120), s); }, 0,
     "WaveFile: %s has format chunk larger than expected\n"},
    {"two_formats",
     [](auto& s) {
         return Riff({{"fmt ", PcmFormat()}, {"fmt ", PcmFormat()}, {"data", s}});
     },
     0, "WaveFile: %s has multiple format chunks?\n"},
    {"two_data",
     [](auto& s) {
         return Riff({{"fmt ", PcmFormat()}, {"data", s}, {"data", s}});
     },
     0, "WaveFile: %s has multiple data chunks?\n"},
    {"two_facts",
     [](auto& s) {
         return Riff({{"fmt ", PcmFormat()},
                      {"fact", Le32Bytes(10)},
                      {"fact", Le32Bytes(10)},
                      {"data", s}});
     },
     0, "WaveFile: %s has multiple fact chunks?\n"},
    {"no_format",
     [](auto& s) {
         return Riff({{"data", s}});
     },
     0, "WaveFile: %s has no format chunk?\n"},
    {"no_data",
     [](auto&) {
         return Riff({{"fmt ", PcmFormat()}, {"fact", Le32Bytes(1000)}});
     },
     0, "WaveFile: %s has no data chunk?\n"},
    {"empty_data",
     [](auto&) {
         return Riff({{"fmt ", PcmFormat()}, {"data", {}}});
     },
     0, "WaveFile: %s could not determine size\n"},
    {"data_past_riff",
     [](auto& s) {
         // The RIFF size is computed from the real bytes, so a data chunk declared 2 bytes longer
         // reaches past the RIFF chunk.
         return Riff({{"fmt ", PcmFormat()}, {"data", s, int64_t(s.size()) + 2}});
     },
     0, "File: %s might be corrupt!\n"},
    // 44 + 0xFFFFFFF0 wraps round to 28 in 32 bits.
    {"data_size_wraps_32_bits",
     [](auto& s) {
         return Riff({{"fmt ", PcmFormat()}, {"data", s, 0xFFFFFFF0}});
     },
     0, "The RIFF chunk ID '%.081x' specifies a size greater than RIFF header allows\n"},
    {"riff_smaller_than_its_chunks",
     [](auto& s) {
         // 100 is far below the 2036 bytes the two chunks take up.
         return Riff({{"fmt ", PcmFormat()}, {"data", s}}, 100);
     },
     0, "File: %s might be corrupt!\n"},
    {"channels_0", [](auto& s) { return WithFormat(SetField16(2, 0), s); }, 0,
     "WaveFile: %s has an unusable format chunk: sound format channel count out of range\n"},
    {"rate_0", [](auto& s) { return WithFormat(SetField32(4, 0), s); }, 0,
     "WaveFile: %s has an unusable format chunk: sound format sample rate is 0\n"},
    {"byte_rate_0", [](auto& s) { return WithFormat(SetField32(8, 0), s); }, 0,
     "WaveFile: %s has an unusable format chunk: sound format byte rate is 0\n"},
    {"block_align_0", [](auto& s) { return WithFormat(SetField16(12, 0), s); }, 0,
     "WaveFile: %s has an unusable format chunk: sound format block align is 0\n"},
    {"bits_0", [](auto& s) { return WithFormat(SetField16(14, 0), s); }, 0,
     "WaveFile: %s has an unusable format chunk: sound format bit count is 0\n"},
    {"extra_bytes_past_chunk",
     [](auto& s) {
         std::vector<uint8_t> f = PcmFormat(20);
         test::SetLE16(f, 16, 4); // says 4 extra bytes, the chunk holds 2
         return WithFormat(f, s);
     },
     0, "WaveFile: %s has format extra bytes past the end of its chunk\n"},
};

// Replaces the first "%s" with the path; a format without one comes back unchanged.
std::string Expand(const char* format, const std::string& path) {
    std::string m = format;
    size_t at = m.find("%s");
    if (at != std::string::npos)
        m.replace(at, 2, path);
    return m;
}

TEST(WaveFileTest, DamagedAndUnusualFiles) {
    test::OpenTestLog();
    std::vector<uint8_t> sound = SoxSound();
    ASSERT_EQ(sound.size(), 2000u) << test::ToolLog();
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        std::string path = test::InHome(std::string(d.name) + ".wav");
        ASSERT_TRUE(test::WriteBytes(path, d.build(sound)));
        // Built directly rather than through OpenMediaFile, so each damage reaches the WAVE
        // reader.
        RefPtr<WaveFile> file(new WaveFile(path, MediaFile::kindAudio, 0));
        // A failed open must leave no sample count and no format, and log its reason.
        if (d.frames == 0) {
            EXPECT_FALSE(file->IsOpen());
            EXPECT_EQ(file->GetSampleCount(), 0);
            EXPECT_FALSE(file->GetWaveFormat());
            std::string log = test::Log();
            std::string message = Expand(d.message, path);
            // The expected text is made with the same format and value that the message uses, so
            // it matches whatever snprintf prints.
            if (message.find("%.081x") != std::string::npos) {
                char id[100];
                snprintf(id, sizeof id, "%.081x", 0x61746164u);
                message.replace(message.find("%.081x"), 6, id);
            }
            EXPECT_NE(log.find(message), std::string::npos) << log;
            // A file that failed to open is not returned by the media-file lookup.
            EXPECT_EQ(GetMediaFile(path, MediaFile::kindAudio, 0), nullptr);
            continue;
        }
        ASSERT_TRUE(file->IsOpen());
        EXPECT_EQ(file->GetSampleCount(), d.frames);
        std::vector<uint8_t> got(2 * size_t(d.frames));
        EXPECT_EQ(file->ReadPcm(0, uint32_t(d.frames), got.data(), uint32_t(got.size()), false),
                  uint32_t(d.frames));
        // Every opening case reads frames from the start of the sox sound, so the first d.frames
        // frames must match byte for byte.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), sound.begin()));
    }
}

// The bounds message carries the offsets and sizes of both chunks.
TEST(WaveFileTest, CorruptChunkMessageGivesBothChunks) {
    test::OpenTestLog();
    std::string path = test::InHome("corrupt.wav");
    // The data chunk declares 50 bytes but the file ends after 4: the RIFF chunk's data starts at
    // 8 with size 40, the data chunk's at 44.
    ASSERT_TRUE(test::WriteBytes(path, Riff({{"fmt ", PcmFormat()}, {"data", {1, 2, 3, 4}, 50}})));
    RefPtr<WaveFile> file(new WaveFile(path, MediaFile::kindAudio, 0));
    EXPECT_FALSE(file->IsOpen());
    std::string log = test::Log();
    for (const char* line : {"    parent.dwDataOffset: 8\n", "          parent.cksize: 40\n",
                             "  subchunk.dwDataOffset: 44\n", "        subchunk.cksize: 50\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
}

TEST(WaveFileTest, OnlySoundStreamZeroOfANamedFileOpens) {
    std::string path = Sox("a.wav", "-n -r 8000 -c 1 -b 16", "synth 0.1 sine 440");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    struct Case {
        std::string name;
        int32_t kind, stream;
        bool opens;
    };
    // Only kind 1, stream 0 of an existing file opens; an empty name or a missing file fails too.
    for (const Case& c : {Case{path, 1, 0, true}, Case{path, 0, 0, false}, Case{path, 1, 1, false},
                          Case{"", 1, 0, false}, Case{test::InHome("none.wav"), 1, 0, false}}) {
        RefPtr<WaveFile> file(new WaveFile(c.name, c.kind, c.stream));
        EXPECT_EQ(file->IsOpen(), c.opens ? 1 : 0) << c.name << " " << c.kind << " " << c.stream;
        // The constructor's arguments are kept even when the file did not open.
        EXPECT_EQ(file->GetFileName(), c.name);
        EXPECT_EQ(file->GetKind(), c.kind);
        EXPECT_EQ(file->GetStreamIndex(), c.stream);
    }
}

// Reads are cut at the end of the data chunk and start at whole frames; big
// files go through the read-ahead buffer and read the same bytes.
TEST(WaveFileTest, ReadSourceStaysInsideTheDataChunk) {
    std::string path = Sox("big.wav", "-n -r 44100 -c 2 -b 16", "synth 1.3 sine 440 sine 700");
    ASSERT_FALSE(path.empty()) << test::ToolLog();
    // Copying the stream into raw s16le gives exactly the data chunk's bytes.
    std::vector<uint8_t> data = FfmpegOutput(path, "-c:a copy -f s16le");
    RefPtr<WaveFile> file(new WaveFile(path, MediaFile::kindAudio, 0));
    ASSERT_TRUE(file->IsOpen());
    ASSERT_EQ(file->GetDataSize(), data.size());
    // 1.3 s at 44100 Hz, 4 bytes a frame, is 229320 bytes, more than three 65536-byte buffers.
    ASSERT_GT(data.size(), 65536u * 3);
    // The bytes after the data chunk are not sound.
    std::vector<uint8_t> whole = test::ReadBytes(path);
    EXPECT_EQ(file->GetDataOffset() + data.size(), whole.size());

    struct Case {
        uint64_t offset;
        uint32_t bytes;
        uint64_t from;     // where the bytes come from
        uint32_t expected; // how many
    };
    const uint64_t size = data.size();
    // Offsets are rounded down to a 4-byte frame: size - 10 starts at size - 12 and is cut to the
    // 12 bytes left. At or past the end nothing is read, including an offset where offset plus
    // count would wrap in 64 bits.
    const Case cases[] = {
        {0, 4000, 0, 4000},
        {6, 100, 4, 100},             // rounded down to a whole frame
        {70000, 65536, 70000, 65536}, // just fits the buffer
        {70100, 30000, 70100, 30000}, // inside the buffered range
        {1000, 200000, 1000, 200000}, // more than the buffer
        {size - 10, 100, size - 12, 12},
        {size - 4, 4, size - 4, 4},
        {size, 100, 0, 0},
        {size + 4000, 100, 0, 0},
        {UINT64_MAX - 3, 100, 0, 0},
    };
    for (const Case& c : cases) {
        // Eight guard bytes of 0xA5 show whether a read wrote past its count.
        std::vector<uint8_t> got(c.bytes + 8, 0xA5);
        uint32_t n = file->ReadSource(c.offset, got.data(), c.bytes);
        ASSERT_EQ(n, c.expected) << c.offset;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin() + ptrdiff_t(c.from)))
            << c.offset;
        EXPECT_EQ(got[n], 0xA5) << c.offset;
    }
    // After Close reads return nothing and the sizes are zero until the file is reopened.
    file->Close();
    EXPECT_EQ(file->ReadSource(0, whole.data(), 10), 0u);
    EXPECT_EQ(file->GetDataSize(), 0u);
    EXPECT_EQ(file->GetSampleCount(), 0);
    // A closed reader opens itself again when asked.
    EXPECT_EQ(file->IsValid(), 1);
    EXPECT_EQ(file->GetDataSize(), data.size());
}

} // namespace
} // namespace orvik
