// The stock filters against what ffmpeg and sox make of the same files:
// the file source positioned at [t0, t1), the colour and sound converters,
// the null sound renderer's volume, the AVI multiplexer and file writer,
// MPEG audio inside WAV, and the SDL sound renderer as the graph's clock.

#include "platform/mf/StockFilters.h"
#include "platform/avi/MediaTestTools.h"
#include "platform/mf/AviMux.h"
#include "platform/mf/ConfigInterleaving.h"
#include "platform/mf/EventCode.h"
#include "platform/mf/FileSink.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/NullAudioRenderer.h"
#include "platform/mf/NullVideoRenderer.h"
#include "platform/mf/SdlAudioRenderer.h"
#include "support/MfHarness.h"
#include "support/TestHome.h"

#include "MfTestFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <sstream>

namespace orvik::mf {
namespace {

using namespace orvik::test;
using namespace std::chrono_literals;

// The checksum column of ffmpeg's framemd5 output.
std::vector<std::string> Md5s(const std::string& text) {
    std::vector<std::string> sums;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A framemd5 line is comma-separated with the checksum last, after a comma and a space, so
        // it starts two characters past the last comma; lines starting with # are header lines.
        sums.push_back(line.substr(line.rfind(',') + 2));
    }
    return sums;
}

std::string FrameMd5(const std::string& inputArgs) {
    // Every call writes the same file in the test home; a failed ffmpeg run gives an empty string
    // and so an empty checksum list.
    std::string out = InHome("frames.md5");
    if (!Run("ffmpeg -nostdin -v error -y " + inputArgs + " -f framemd5 " + out))
        return {};
    return ReadFile(out);
}

// framemd5 of pictures we hold, given to ffmpeg as raw frames.
std::vector<std::string> OurMd5s(const std::vector<test::RecordingSink::Sample>& frames,
                                 const std::string& pixelFormat, int w, int h) {
    std::vector<uint8_t> raw;
    for (auto& f : frames)
        raw.insert(raw.end(), f.bytes.begin(), f.bytes.end());
    std::string path = InHome("ours.raw");
    WriteBytes(path, raw);
    // The frames go in as raw pictures of the named pixel format and size at 25 per second, so
    // each checksum covers exactly one of our pictures and compares with ffmpeg's own decoded
    // frames.
    return Md5s(FrameMd5("-f rawvideo -pix_fmt " + pixelFormat + " -s " + std::to_string(w) + "x" +
                         std::to_string(h) + " -r 25 -i " + path));
}

// Runs a graph as fast as it can to its completion.
void RunToCompletion(FilterGraph& g) {
    // Without a clock samples are not held to their times, so the run lasts only as long as the
    // work; WaitForCompletion allows a minute.
    g.SetNoClock();
    ASSERT_EQ(g.Run(), kOk);
    long code = 0;
    ASSERT_EQ(g.WaitForCompletion(60000, &code), kOk);
    EXPECT_EQ(code, kEcComplete);
    g.Stop();
}

double RmsDb(const std::vector<int16_t>& v) {
    double sum = 0;
    for (int16_t s : v)
        sum += double(s) * s;
    // Mean square in decibels of whole units: a constant 100 gives 10 * log10(10000) = 40 dB; the
    // max keeps an empty vector from dividing by zero.
    return 10 * std::log10(sum / std::max<size_t>(1, v.size()));
}

std::vector<int16_t> Int16(const std::vector<uint8_t>& bytes) {
    // Reads the bytes as native-order 16-bit samples; an odd trailing byte is dropped.
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

Pin* PinNamed(BaseFilter& f, const char* name) {
    return f.FindPinByName(name);
}

// ---- The file source, positioned ----

TEST(MfFileSource, DeliversExactlyTheDecodedPicturesOfTheStretchAskedFor) {
    // Both an MPEG-4 and an H.264 file, three seconds at 25 per second with a key frame every 12
    // (0, 12, 24, 36), so the stretch starts at frame 25, between key frames.
    for (const char* codec : {"mpeg4", "libx264"}) {
        SCOPED_TRACE(codec);
        std::string file = Ffmpeg(
            std::string(codec) + ".avi",
            std::string("-f lavfi -i testsrc=size=176x144:rate=25 -t 3 -pix_fmt yuv420p -c:v ") +
                codec + " -g 12");
        ASSERT_FALSE(file.empty()) << ToolLog();
        FilterGraph g;
        std::shared_ptr<BaseFilter> source;
        ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
        auto sink = std::make_shared<test::RecordingSink>();
        g.AddFilter(sink, "Sink");
        ASSERT_EQ(g.ConnectDirect(*PinNamed(*source, "Video"), sink->Input()), kOk);
        // Connected directly, the sink gets the decoded pictures as I420, with no converter.
        EXPECT_EQ(sink->Input().ConnectionMediaType().subtype, MediaType::kI420);
        // [1 s, 2 s), asked of the graph: it goes to the renderer, which
        // passes it up to the source's pin.
        RefTime t0 = kUnitsPerSecond, t1 = 2 * kUnitsPerSecond;
        ASSERT_EQ(g.SetPositions(&t0, MediaSeeking::kAbsolutePositioning, &t1,
                                 MediaSeeking::kAbsolutePositioning),
                  kOk);
        RunToCompletion(g);
        auto frames = sink->Samples();
        // Frames 25 to 49 of the whole file as ffmpeg decodes it in order.
        // (Its -ss would be two frames early for H.264 in an AVI: the file
        // keeps no presentation times, and the decoding times it stamps lag
        // the reordered pictures by the decoder's delay.)
        auto all = Md5s(FrameMd5("-i " + file + " -map 0:v"));
        ASSERT_GE(all.size(), 50u) << ToolLog();
        // At 25 per second [1 s, 2 s) holds frames 25 through 49, 25 pictures.
        std::vector<std::string> expected(all.begin() + 25, all.begin() + 50);
        ASSERT_EQ(frames.size(), expected.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            // Times restart at the start of the stretch: picture i begins at i * 400000, and the
            // last, i = 24, at 9600000, one frame before the stretch ends.
            EXPECT_EQ(frames[i].start, static_cast<RefTime>(i) * 400000) << i;
            EXPECT_LT(frames[i].start, t1 - t0);
        }
        // Our pictures, checksummed as raw yuv420p, must match ffmpeg's for the same frames.
        EXPECT_EQ(OurMd5s(frames, "yuv420p", 176, 144), expected);
    }
}

TEST(MfFileSource, SeekingTakesAbsoluteRelativeAndIncrementalPositions) {
    std::string file = Ffmpeg("seek.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -t 3 -c:v mpeg4");
    ASSERT_FALSE(file.empty()) << ToolLog();
    FilterGraph g;
    std::shared_ptr<BaseFilter> source;
    ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
    auto* seeking = Query<MediaSeeking>(PinNamed(*source, "Video"));
    ASSERT_TRUE(seeking);
    RefTime duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), kOk);
    // The duration is the three seconds the clip was made with.
    EXPECT_EQ(duration, 3 * kUnitsPerSecond);
    const RefTime s = kUnitsPerSecond;
    struct Step {
        RefTime current;
        uint32_t currentFlags;
        RefTime stop;
        uint32_t stopFlags;
        RefTime wantCurrent, wantStop;
    };
    // Each step seeks and reads back: absolute [1 s, 2 s); then the current moved on by 0.5 s to
    // 1.5 s with the stop kept; then the stop moved by 0.2 s from the current 1.5 s to 1.7 s, not
    // from the old stop of 2 s, and given back in t because of kReturnTime.
    for (Step st : {Step{s, MediaSeeking::kAbsolutePositioning, 2 * s,
                         MediaSeeking::kAbsolutePositioning, s, 2 * s},
                    Step{s / 2, MediaSeeking::kRelativePositioning, 0, MediaSeeking::kNoPositioning,
                         3 * s / 2, 2 * s},
                    Step{0, MediaSeeking::kNoPositioning, s / 5,
                         MediaSeeking::kIncrementalPositioning | MediaSeeking::kReturnTime,
                         3 * s / 2, 17 * s / 10}}) {
        RefTime c = st.current, t = st.stop;
        ASSERT_EQ(seeking->SetPositions(&c, st.currentFlags, &t, st.stopFlags), kOk);
        RefTime cur = 0, stop = 0;
        seeking->GetPositions(&cur, &stop);
        EXPECT_EQ(cur, st.wantCurrent);
        EXPECT_EQ(stop, st.wantStop);
        if (st.stopFlags & MediaSeeking::kReturnTime) {
            EXPECT_EQ(t, st.wantStop);
        }
    }
    auto sink = std::make_shared<test::RecordingSink>();
    g.AddFilter(sink, "Sink");
    ASSERT_EQ(g.ConnectDirect(*PinNamed(*source, "Video"), sink->Input()), kOk);
    RunToCompletion(g);
    // [1.5 s, 1.7 s) at 25 per second: the picture on screen at 1.5 s (begun
    // at 1.48 s, shown from the start until the next), then the five that
    // begin before 1.7 s.
    const auto& got = sink->Samples();
    ASSERT_EQ(got.size(), 6u);
    // Times start from the seek point: the first picture is clipped to begin at 0 and ends at 1.52
    // s minus 1.5 s, a fiftieth of a second, where the next begins.
    EXPECT_EQ(got[0].start, 0);
    EXPECT_EQ(got[0].stop, s / 50);
    EXPECT_EQ(got[1].start, s / 50);
}

TEST(MfFileSource, TheColourConverterMatchesFfmpegsBgr24) {
    std::string file =
        Ffmpeg("mpeg4.avi", "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 -c:v mpeg4");
    ASSERT_FALSE(file.empty()) << ToolLog();
    FilterGraph g;
    std::shared_ptr<BaseFilter> source;
    ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
    // Render on the decoded video puts the colour converter before the stock video renderer, both
    // found by name below.
    ASSERT_EQ(g.Render(*PinNamed(*source, "Video")), kOk);
    ASSERT_TRUE(g.FindFilterByName(StockFilters::kColorSpaceConverter));
    auto renderer = std::static_pointer_cast<NullVideoRenderer>(
        g.FindFilterByName(StockFilters::kVideoRenderer));
    renderer->SetRecording(true);
    RunToCompletion(g);
    auto frames = renderer->Frames();
    // ffmpeg's own BGR24 conversion of the same file, every picture one after another, top-down.
    std::vector<uint8_t> expected = FfmpegOutput(file, "-pix_fmt bgr24 -f rawvideo");
    // A 176-pixel row is 528 bytes and a picture 76032, and both outputs must hold the same number
    // of pictures.
    const size_t row = 176 * 3, picture = row * 144;
    ASSERT_EQ(frames.size() * picture, expected.size());
    size_t differing = 0, worst = 0;
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t y = 0; y < 144; ++y) // ours is bottom-up
            for (size_t x = 0; x < row; ++x) {
                // Row y of ffmpeg's top-down picture is our row 143 - y; differing counts bytes
                // that differ at all, and worst keeps the largest difference for the message.
                int a = frames[f].bytes[(143 - y) * row + x];
                int b = expected[f * picture + y * row + x];
                differing += a != b;
                worst = std::max<size_t>(worst, std::abs(a - b));
            }
    EXPECT_EQ(differing, 0u) << "largest difference " << worst;
}

// ---- Sound ----

TEST(MfAudioConverter, A22kMonoWavArrivesAs44kStereoLikeSox) {
    std::string file = Sox("in.wav", "-n -r 22050 -c 1 -b 16", "synth 1.5 sine 440 vol 0.5");
    ASSERT_FALSE(file.empty()) << ToolLog();
    std::string ref = InHome("ref.raw");
    // sox's own conversion to 44100 Hz stereo is the reference.
    ASSERT_TRUE(orvik::test::Run("sox " + file + " -t raw -r 44100 -c 2 " + ref)) << ToolLog();
    FilterGraph g;
    std::shared_ptr<BaseFilter> source;
    ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
    auto renderer = std::make_shared<NullAudioRenderer>();
    renderer->RequireFormat(WaveFormat::MakePcm(44100, 2, 16));
    renderer->SetRecording(true);
    g.AddFilter(renderer, "Sound");
    // Connect, not ConnectDirect, so the graph can insert the audio converter for the renderer's
    // one accepted format.
    ASSERT_EQ(g.Connect(*PinNamed(*source, "Audio"), renderer->Input()), kOk);
    ASSERT_TRUE(g.FindFilterByName(StockFilters::kAudioConverter));
    RunToCompletion(g);
    auto ours = Int16(renderer->Pcm());
    auto theirs = Int16(ReadBytes(ref));
    ASSERT_EQ(ours.size(), 2u * 2 * 33075); // exactly twice the 33075 frames, two channels
    EXPECT_EQ(ours.size(), theirs.size());
    // Only the loudness is compared, within 0.1 dB, not the samples one by one.
    EXPECT_NEAR(RmsDb(ours), RmsDb(theirs), 0.1);
    for (size_t i = 0; i < ours.size(); i += 2)
        ASSERT_EQ(ours[i], ours[i + 1]) << i; // both channels the same
    // Stamped contiguously from 0.
    auto times = renderer->Times();
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front().first, 0);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i].first, times[i - 1].second);
}

TEST(MfNullAudioRenderer, VolumeInHundredthsOfADecibelScalesTheSamples) {
    struct Case {
        long volume;
        double factor;
    };
    // The inputs cover both 16-bit limits, zero and values around plus and minus one, where
    // rounding shows.
    const std::vector<int16_t> in = {-32768, -20000, -1001, -1, 0, 1, 999, 12345, 32767};
    // The volume is in hundredths of a decibel, so the factor is 10 to the power volume / 2000:
    // -600 gives about 0.501, -2000 gives 0.1 and -10000 gives 0.00001.
    for (Case c :
         {Case{-600, std::pow(10.0, -0.3)}, Case{0, 1.0}, Case{-2000, 0.1}, Case{-10000, 1e-5}}) {
        SCOPED_TRACE(c.volume);
        auto renderer = std::make_shared<NullAudioRenderer>();
        MfHarness h(renderer, MediaType::Audio(WaveFormat::MakePcm(44100, 1, 16)), 2, 64);
        ASSERT_TRUE(h.Connected());
        renderer->SetRecording(true);
        ASSERT_EQ(renderer->put_Volume(c.volume), kOk);
        h.Run(0);
        auto s = h.NewSample(0, 1, in.size() * 2);
        std::memcpy(s->Pointer(), in.data(), in.size() * 2);
        s->ClearTime(); // shown at once
        ASSERT_EQ(h.Push(*s), Flow::kOk);
        auto out = Int16(renderer->Pcm());
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(out[i], in[i] * c.factor, 1.0) << in[i];
        EXPECT_EQ(renderer->VolumeCalls(), std::vector<long>{c.volume});
    }
}

TEST(MfFileSource, MpegAudioInsideWavDecodesLikeFfmpeg) {
    struct Case {
        const char* codec;
        uint16_t tag;
    };
    // Each case pairs a codec with the format tag it must leave in the WAV file.
    for (Case c : {Case{"mp2", 0x50}, Case{"libmp3lame", 0x55}}) {
        SCOPED_TRACE(c.codec);
        std::string file = Ffmpeg(std::string(c.codec) + ".wav",
                                  "-f lavfi -i sine=frequency=1000:sample_rate=44100 -t 1 -ac 2 "
                                  "-c:a " +
                                      std::string(c.codec) + " -f wav");
        ASSERT_FALSE(file.empty()) << ToolLog();
        auto bytes = ReadBytes(file);
        size_t fmt = FindId(bytes, "fmt ");
        ASSERT_NE(fmt, std::string::npos);
        // The fmt chunk's id and 4-byte size take 8 bytes, and the two bytes after them are the
        // format tag, little-endian.
        EXPECT_EQ(bytes[fmt + 8] | bytes[fmt + 9] << 8, c.tag);
        FilterGraph g;
        std::shared_ptr<BaseFilter> source;
        ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
        auto renderer = std::make_shared<NullAudioRenderer>();
        renderer->SetRecording(true);
        g.AddFilter(renderer, "Sound");
        ASSERT_EQ(g.ConnectDirect(*PinNamed(*source, "Audio"), renderer->Input()), kOk);
        RunToCompletion(g);
        auto ours = Int16(renderer->Pcm());
        auto theirs = Int16(FfmpegOutput(file, "-f s16le -c:a pcm_s16le"));
        ASSERT_FALSE(theirs.empty()) << ToolLog();
        // Both decoders must give the same number of samples, each within one unit of ffmpeg's.
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 1);
    }
}

// ---- File output ----

TEST(MfAviMux, WritesTheFramesAndSoundItIsGiven) {
    const int n = 30; // frames at 25 per second
    // 1.2 s at 25 per second gives the 30 pictures, with 16-bit PCM sound at 22050 Hz alongside.
    std::string file = Ffmpeg("in.avi", "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                                        "sine=frequency=300:sample_rate=22050 -t 1.2 -c:v mpeg4 "
                                        "-c:a pcm_s16le");
    ASSERT_FALSE(file.empty()) << ToolLog();
    std::string out = InHome("out.avi");
    FilterGraph g;
    std::shared_ptr<BaseFilter> source;
    ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
    auto mux = StockFilters::Create(StockFilters::kAviMux);
    auto writer = StockFilters::Create(StockFilters::kFileWriter);
    ASSERT_EQ(Query<FileSink>(writer.get())->SetFileName(out, nullptr), kOk);
    g.AddFilter(mux, "Mux");
    g.AddFilter(writer, "Writer");
    // The mux's first input takes the video and its second the sound; its one output feeds the
    // writer.
    ASSERT_EQ(g.ConnectDirect(*PinNamed(*source, "Video"), *mux->FindPin(PinDirection::kInput, 0)),
              kOk);
    ASSERT_EQ(g.ConnectDirect(*PinNamed(*source, "Audio"), *mux->FindPin(PinDirection::kInput, 1)),
              kOk);
    ASSERT_EQ(g.ConnectDirect(*mux->FindPin(PinDirection::kOutput),
                              *writer->FindPin(PinDirection::kInput)),
              kOk);
    RunToCompletion(g);

    std::string counted = InHome("count.txt");
    // ffprobe decodes and counts the pictures actually in the written file.
    ASSERT_TRUE(orvik::test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                 "stream=nb_read_frames -of csv=p=0 " +
                                 out + " >" + counted))
        << ToolLog();
    EXPECT_EQ(std::stoi(ReadFile(counted)), n);
    // The sound lasts the n frames, to within one chunk (one frame).
    auto sound = FfmpegOutput(out, "-map 0:a -f s16le -c:a pcm_s16le");
    // Bytes to seconds at two bytes a sample and 22050 samples a second: 1.2 s is 52920 bytes.
    double seconds = sound.size() / 2.0 / 22050;
    EXPECT_NEAR(seconds, n / 25.0, 1 / 25.0);
    // The pictures are the decoded input's, byte for byte.
    auto written = Md5s(FrameMd5("-i " + out + " -map 0:v -pix_fmt yuv420p"));
    auto original = Md5s(FrameMd5("-i " + file + " -map 0:v -pix_fmt yuv420p"));
    ASSERT_EQ(written.size(), static_cast<size_t>(n));
    // Equal checksums for every picture show the written video decodes to exactly the input's
    // pictures.
    EXPECT_EQ(written, original);
}

// A disk that fills up during the making stops the graph with an error, and
// the mux says why, so that the making can tell the person.
TEST(MfAviMux, AWriteThatFailsStopsTheGraphAndSaysWhy) {
    // Every write to /dev/full fails for lack of space; systems without it skip the test.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    MediaType picture = MediaType::Video(MediaType::kRgb24, 64, 64, 24, 400000);
    FilterGraph g;
    auto pictures = std::make_shared<test::CountingSource>(picture, 50);
    auto mux = StockFilters::Create(StockFilters::kAviMux);
    auto writer = StockFilters::Create(StockFilters::kFileWriter);
    ASSERT_EQ(Query<FileSink>(writer.get())->SetFileName("/dev/full", nullptr), kOk);
    g.AddFilter(pictures, "Pictures");
    g.AddFilter(mux, "Mux");
    g.AddFilter(writer, "Writer");
    ASSERT_EQ(g.ConnectDirect(*pictures->FindPin(PinDirection::kOutput),
                              *mux->FindPin(PinDirection::kInput, 0)),
              kOk);
    ASSERT_EQ(g.ConnectDirect(*mux->FindPin(PinDirection::kOutput),
                              *writer->FindPin(PinDirection::kInput)),
              kOk);
    g.SetNoClock();
    ASSERT_EQ(g.Run(), kOk);
    long code = 0;
    ASSERT_EQ(g.WaitForCompletion(60000, &code), kOk);
    // The failed write ends the run with kEcErrorAbort as the completion code, not kEcComplete.
    EXPECT_EQ(code, kEcErrorAbort);
    // The mux keeps the system's text for the failed write, which here must name the lack of
    // space.
    EXPECT_NE(static_cast<AviMux*>(mux.get())->LastError().find("No space left on device"),
              std::string::npos)
        << static_cast<AviMux*>(mux.get())->LastError();
    g.Stop();
}

// With a one-frame interleave the multiplexer writes the two streams in
// time order however fast each source runs (both run freely here, the sound
// in half-second samples), and a stream that ends early, or brings nothing
// at all, lets the other run to its end.
TEST(MfAviMux, TakesTurnsByTheInterleaveAndAStreamEndingEarlyStallsNothing) {
    const RefTime frame = 400000; // 25 pictures per second
    struct Case {
        int pictures, sounds; // pictures of 40 ms, sound samples of 500 ms
    } cases[] = {{50, 4}, {50, 1}, {5, 4}, {50, 0}, {0, 4}};
    // {50, 4} gives 2 s of each stream, {50, 1} and {5, 4} end one stream early, and {50, 0} and
    // {0, 4} have a stream that brings nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictures) + " pictures, " + std::to_string(c.sounds) +
                     " sound samples");
        MediaType picture = MediaType::Video(MediaType::kRgb24, 16, 16, 24, frame);
        MediaType sound = MediaType::Audio(WaveFormat::MakePcm(8000, 1, 16));
        // 8000 Hz mono 16-bit is 16000 bytes a second, so 8000-byte samples are the 500 ms ones,
        // and CountingSource fills buffers of that size.
        sound.sampleSize = 8000;
        std::string out = InHome("interleaved.avi");
        FilterGraph g;
        auto pictures = std::make_shared<test::CountingSource>(picture, c.pictures);
        auto sounds = std::make_shared<test::CountingSource>(sound, c.sounds);
        auto mux = StockFilters::Create(StockFilters::kAviMux);
        auto writer = StockFilters::Create(StockFilters::kFileWriter);
        ASSERT_EQ(Query<FileSink>(writer.get())->SetFileName(out, nullptr), kOk);
        RefTime leave = frame, preroll = 0;
        // An interleave of one frame and no preroll: neither stream may lead the other by more
        // than 40 ms in the file.
        ASSERT_EQ(Query<ConfigInterleaving>(mux.get())->put_Interleaving(&leave, &preroll), kOk);
        g.AddFilter(pictures, "Pictures");
        g.AddFilter(sounds, "Sounds");
        g.AddFilter(mux, "Mux");
        g.AddFilter(writer, "Writer");
        ASSERT_EQ(g.ConnectDirect(*pictures->FindPin(PinDirection::kOutput),
                                  *mux->FindPin(PinDirection::kInput, 0)),
                  kOk);
        ASSERT_EQ(g.ConnectDirect(*sounds->FindPin(PinDirection::kOutput),
                                  *mux->FindPin(PinDirection::kInput, 1)),
                  kOk);
        ASSERT_EQ(g.ConnectDirect(*mux->FindPin(PinDirection::kOutput),
                                  *writer->FindPin(PinDirection::kInput)),
                  kOk);
        RunToCompletion(g);

        Interleaving turns = MeasureInterleaving(out);
        // MeasureInterleaving reads the written file back; each stream's lead may be at most one
        // frame, 0.04 s, plus a little for rounding.
        EXPECT_EQ(turns.pictures, static_cast<size_t>(c.pictures));
        EXPECT_LE(turns.soundLead, 0.04 + 1e-5);
        EXPECT_LE(turns.pictureLead, 0.04 + 1e-5);
        // All of the sound, and ffmpeg reads the file without a complaint.
        EXPECT_EQ(FfmpegOutput(out, "-map 0:a -f s16le").size(), size_t(c.sounds) * 8000);
        // With -v error ffmpeg prints only errors, so empty output means the file decodes with no
        // complaint.
        EXPECT_TRUE(orvik::test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + out +
                                     " -f null - 2>&1)\""));
    }
}

// ---- Seeking a paused graph, the SDL renderer as clock ----

TEST(MfGraphPlayback, ASeekOfAPausedGraphWhoseRendererHoldsASampleReturns) {
    std::string file =
        Ffmpeg("clip.avi", "-f lavfi -i testsrc=size=96x64:rate=25 -t 1.4 -c:v mpeg4 -g 5");
    ASSERT_FALSE(file.empty()) << ToolLog();
    FilterGraph g;
    std::shared_ptr<BaseFilter> source;
    ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
    ASSERT_EQ(g.Render(*PinNamed(*source, "Video")), kOk);
    auto renderer = std::static_pointer_cast<NullVideoRenderer>(
        g.FindFilterByName(StockFilters::kVideoRenderer));
    renderer->SetRecording(true);
    // Pausing runs data until the renderer holds its first picture, and GetState waits for that to
    // finish.
    ASSERT_EQ(g.Pause(), kOk);
    FilterState state;
    ASSERT_EQ(g.GetState(10000, &state), kOk);
    ASSERT_TRUE(renderer->HoldsSample());
    // The seek runs on its own thread, so a seek that never returns fails the 10-second wait
    // instead of hanging the test.
    auto seek = std::async(std::launch::async, [&] {
        RefTime to = kUnitsPerSecond;
        return g.SetPositions(&to, MediaSeeking::kAbsolutePositioning, nullptr,
                              MediaSeeking::kNoPositioning);
    });
    ASSERT_EQ(seek.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(seek.get(), kOk);
    ASSERT_EQ(g.GetState(10000, &state), kOk); // paused again on the new first picture
    ASSERT_EQ(g.Run(), kOk);
    long code = 0;
    ASSERT_EQ(g.WaitForCompletion(10000, &code), kOk);
    EXPECT_EQ(code, kEcComplete);
    g.Stop();
    auto frames = renderer->Frames();
    ASSERT_EQ(frames.size(), 10u); // 1.0 s to 1.4 s
    // Times restart at the seek point, so the first picture after it starts at 0.
    EXPECT_EQ(frames[0].start, 0);
}

TEST(MfSdlAudioRenderer, PlaysThroughTheDummyDriverAndIsTheGraphsClock) {
    // SDL takes its audio driver from SDL_AUDIODRIVER, so setting dummy before the renderer opens
    // lets the test run with no sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string file = Sox("short.wav", "-n -r 44100 -c 2 -b 16", "synth 0.3 sine 500");
    ASSERT_FALSE(file.empty()) << ToolLog();
    FilterGraph g;
    std::shared_ptr<BaseFilter> source;
    ASSERT_EQ(g.AddSourceFilter(file, "", &source), kOk);
    // Render then uses the stock audio renderer named here, the SDL renderer found by that name
    // below.
    g.SetDefaultAudioRenderer(StockFilters::kAudioRenderer);
    ASSERT_EQ(g.Render(*PinNamed(*source, "Audio")), kOk);
    auto renderer = std::static_pointer_cast<SdlAudioRenderer>(
        g.FindFilterByName(StockFilters::kAudioRenderer));
    ASSERT_TRUE(renderer);
    ASSERT_EQ(g.Run(), kOk);
    EXPECT_EQ(renderer->Driver(), "dummy");
    // Without SetNoClock the graph takes its clock from a filter, and it must be this renderer's
    // ReferenceClock interface.
    EXPECT_EQ(g.SyncSource().get(),
              static_cast<ReferenceClock*>(renderer->QueryInterface(ReferenceClock::kIid)));
    RefTime t0 = g.SyncSource()->GetTime();
    long code = 0;
    ASSERT_EQ(g.WaitForCompletion(10000, &code), kOk);
    EXPECT_EQ(code, kEcComplete);
    // The clock is read before and after playing, and the later reading must not be smaller.
    EXPECT_GE(g.SyncSource()->GetTime(), t0); // it never goes back
    EXPECT_GE(renderer->RenderedSamples(), 3);
    g.Stop();
    // Unsetting the driver keeps it from the other tests in the same process.
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace orvik::mf
