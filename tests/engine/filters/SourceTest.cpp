// The own sources: motion-JPEG frames against TurboJPEG's decoding of the
// frames ffmpeg wrote, sound against the file sox wrote, envelopes against
// sox's own volume, still pictures, the format key and the seeking object.

#include "engine/filters/AudioSource.h"
#include "engine/filters/AudioStream.h"
#include "engine/filters/DibSource.h"
#include "engine/filters/FilterRegistration.h"
#include "engine/filters/FormatKey.h"
#include "engine/filters/VideoSource.h"
#include "imaging/Dib.h"
#include "model/GraphicAsset.h"
#include "model/VolumeList.h"
#include "platform/codec/DecodeTarget.h"
#include "platform/codec/VideoDecompressor.h"
#include "platform/mf/MediaSeeking.h"
#include "support/MfHarness.h"

#include "FilterTestTools.h"

#include <cmath>
#include <cstdio>

namespace orvik::test {
namespace {

using namespace mf;
using namespace std::chrono_literals;

struct Out {
    RefTime start = 0, stop = 0;
    std::vector<uint8_t> bytes;
};

// Pulls samples until the end of stream has come and nothing waits (or
// `limit` samples, or 20 s).
std::vector<Out> Drain(MfHarness& h, size_t limit = 1000) {
    std::vector<Out> out;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (out.size() < limit && std::chrono::steady_clock::now() < deadline) {
        SamplePtr s = h.Pull(20ms);
        if (!s) {
            if (h.EndOfStreams() && h.Waiting() == 0)
                break;
            continue;
        }
        Out o;
        s->GetTime(o.start, o.stop);
        o.bytes.assign(s->Pointer(), s->Pointer() + s->ActualDataLength());
        out.push_back(std::move(o));
    }
    return out;
}

TEST(FormatKeyTest, NamesVideoSoundAndOtherTypes) {
    MediaType i420 = MediaType::Video(MediaType::kI420, 320, -240, 24, 333667);
    i420.video.bitRate = 1000;
    struct Case {
        MediaType type;
        const char* key;
    } cases[] = {
        // 720 × 480 × 24 bits × 25 frames a second.
        {Video24(720, 480), "Video 720-480-24 dr: 207360000, tpf: 40"},
        {i420, "Video 320-240-24 :-< I420 dr: 1000, tpf: 33"},
        {Pcm(44100, 2), "Audio 44100-2 (1)"},
        {MediaType::Midi(), "Midi / MIDI / None"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatKey(c.type), c.key);
}

TEST(FilterRegistrationTest, EveryEntryMakesItsFilter) {
    for (const FilterRegistration& e : FilterRegistration::All()) {
        std::shared_ptr<BaseFilter> f = FilterRegistration::Create(e.name);
        ASSERT_NE(f, nullptr) << e.name;
    }
    EXPECT_EQ(FilterRegistration::Create("Orvik Nothing"), nullptr);
}

class VideoSourceTest : public EngineFilterTest {};

// Frames in-point + k of an ffmpeg-made motion-JPEG AVI, decoded by
// TurboJPEG from the JPEG pictures ffmpeg extracts from that file.
TEST_F(VideoSourceTest, SampleKIsTheDecodeOfFrameInPointPlusK) {
    std::string avi = MakeFile("clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 20 "
                                           "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p");
    ASSERT_FALSE(avi.empty()) << ReadFile(InHome("tools.log"));
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -i " + avi + " -c:v copy -f image2 " +
                      InHome("f%03d.jpg")));
    RefPtr<Asset> file = FileAsset(avi);
    RefPtr<Asset> missing = FileAsset(InHome("missing.avi"));
    // Frames 5 … 12 of the file at 0 … 0.32 s, then 4 frames of a missing file.
    RefPtr<ClipList> feed = Feed({{file.get(), 0, 8, 5}, {missing.get(), 8, 4, 0}});

    auto source = std::make_shared<VideoSource>();
    MediaType type = Video24(160, 120);
    type.sampleSize = 0; // the buffers are sized from the picture header
    ASSERT_EQ(source->SetMediaType(type), kOk);
    ASSERT_EQ(source->SetClipList(feed.get()), kOk);
    MfHarness h(source, MediaType());
    ASSERT_TRUE(h.Connected());
    ASSERT_EQ(h.Run(), kOk);
    std::vector<Out> out = Drain(h);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(h.EndOfStreams(), 1);

    BitmapInfoHeader mjpg;
    mjpg.width = 160;
    mjpg.height = 120;
    mjpg.bitCount = 24;
    mjpg.compression = MakeFourCC("MJPG");
    std::string why;
    auto decoder = VideoDecompressor::Open(mjpg.Bytes(), 0, &why);
    ASSERT_NE(decoder, nullptr) << why;
    const size_t frameBytes = 160 * 3 * 120;
    for (size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k].start, RefTime(k) * kFrame) << k;
        EXPECT_EQ(out[k].stop, RefTime(k + 1) * kFrame) << k;
        ASSERT_EQ(out[k].bytes.size(), frameBytes) << k;
        std::vector<uint8_t> expected(frameBytes, 0);
        if (k < 8) {
            char name[32];
            std::snprintf(name, sizeof name, "f%03zu.jpg", 5 + k + 1); // image2 counts from 1
            std::vector<uint8_t> jpeg = Bytes(InHome(name));
            ASSERT_FALSE(jpeg.empty()) << name;
            DecodeTarget target{160, 120, 24, 160 * 3, expected.data()};
            ASSERT_TRUE(decoder->DecodeInto(jpeg.data(), jpeg.size(), target));
        }
        EXPECT_TRUE(out[k].bytes == expected) << "sample " << k;
    }
}

TEST_F(VideoSourceTest, PlayHintOtherThanTwoMakesThreeFrameSamples) {
    RefPtr<Asset> missing = FileAsset(InHome("missing.avi"));
    RefPtr<ClipList> feed = Feed({{missing.get(), 0, 7, 0}});
    auto source = std::make_shared<VideoSource>();
    ASSERT_EQ(source->SetMediaType(Video24(32, 16)), kOk);
    source->SetClipList(feed.get());
    source->SetPlayHint(1);
    MfHarness h(source, MediaType());
    ASSERT_EQ(h.Run(), kOk);
    std::vector<Out> out = Drain(h);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].stop - out[0].start, 3 * kFrame);
    EXPECT_EQ(out[1].stop - out[1].start, 3 * kFrame);
    EXPECT_EQ(out[2].stop - out[2].start, kFrame); // cut at the clip's end
}

// A seek on a stopped source changes where it will start and starts no
// thread; on a paused one the stream is flushed and restarts there.
TEST_F(VideoSourceTest, SeekingRestartsTheStreamOnlyWhenNotStopped) {
    RefPtr<Asset> missing = FileAsset(InHome("missing.avi"));
    RefPtr<ClipList> feed = Feed({{missing.get(), 0, 25, 0}});
    auto source = std::make_shared<VideoSource>();
    source->SetMediaType(Video24(32, 16));
    source->SetClipList(feed.get());
    MfHarness h(source, MediaType());
    auto* seeking = Query<MediaSeeking>(source->GetPin(0));
    ASSERT_NE(seeking, nullptr);
    RefTime pos = 10 * kFrame;
    ASSERT_EQ(seeking->SetPositions(&pos, MediaSeeking::kAbsolutePositioning, nullptr, 0), kOk);
    EXPECT_FALSE(source->Stream(0)->ThreadRunning());
    RefTime stop = 0;
    seeking->GetStopPosition(&stop);
    EXPECT_EQ(stop, 25 * kFrame);

    ASSERT_EQ(h.Pause(), kOk);
    // All twelve buffers out: the stream waits for one, nothing is in flight.
    ASSERT_TRUE(WaitFor([&] { return h.Waiting() == 12; }));
    SamplePtr first = h.Pull();
    ASSERT_TRUE(first);
    RefTime s0, s1;
    first->GetTime(s0, s1);
    EXPECT_EQ(s0, 0); // stream time 0 at movie time 10 frames
    pos = 20 * kFrame;
    ASSERT_EQ(seeking->SetPositions(&pos, MediaSeeking::kAbsolutePositioning, nullptr, 0), kOk);
    EXPECT_TRUE(source->Stream(0)->ThreadRunning());
    first.reset();
    std::vector<Out> out = Drain(h);
    ASSERT_EQ(out.size(), 5u); // frames 20 … 24, stamped from 0 again
    EXPECT_EQ(out.back().stop, 5 * kFrame);
}

class AudioSourceTest : public EngineFilterTest {};

// Silence up to the clip, then the file's own sound; an unopenable file is
// silence for its clip and the clip after it still plays.
TEST_F(AudioSourceTest, GapsAndUnreadableFilesAreSilenceAndLaterClipsPlay) {
    std::string wav = InHome("tone.wav");
    ASSERT_TRUE(Shell("sox -n -r 8000 -c 1 -b 16 " + wav + " synth 2 sine 440 vol 0.5"));
    std::vector<int16_t> pcm = WavSamples(wav);
    ASSERT_EQ(pcm.size(), 16000u);
    RefPtr<Asset> missing = FileAsset(InHome("missing.wav"));
    RefPtr<Asset> tone = FileAsset(wav);
    // 1 s of a missing file at 0.5 s, then 1 s of the tone from 0.2 s at 2 s.
    RefPtr<ClipList> feed = Feed({{missing.get(), 12, 25, 0}, {tone.get(), 50, 25, 5}});
    auto source = std::make_shared<AudioSource>();
    ASSERT_EQ(source->SetMediaType(Pcm(8000, 1)), kOk);
    source->SetClipList(feed.get());
    source->SetMovieLength(4 * kSecond);
    MfHarness h(source, MediaType());
    ASSERT_EQ(h.Run(), kOk);
    std::vector<Out> out = Drain(h);
    ASSERT_TRUE(h.EndOfStreams());
    std::vector<int16_t> got;
    RefTime expectStart = 0;
    for (const Out& o : out) {
        EXPECT_EQ(o.start, expectStart);
        EXPECT_LE(o.stop - o.start, kSecond);
        expectStart = o.stop;
        const auto* p = reinterpret_cast<const int16_t*>(o.bytes.data());
        got.insert(got.end(), p, p + o.bytes.size() / 2);
    }
    EXPECT_EQ(expectStart, 4 * kSecond);
    ASSERT_EQ(got.size(), 32000u);
    for (size_t i = 0; i < 16000; ++i)
        ASSERT_EQ(got[i], 0) << i;
    for (size_t i = 0; i < 8000; ++i)
        ASSERT_EQ(got[16000 + i], pcm[1600 + i]) << i;
    for (size_t i = 24000; i < 32000; ++i)
        ASSERT_EQ(got[i], 0) << i;
}

// Envelopes against sox: a flat 250 is sox's volume 0.5 within one step, 0 is
// digital silence, a fall from 500 to 0 over 2 s loses a twentieth of the
// level in each 100 ms.
TEST_F(AudioSourceTest, EnvelopesMatchSoxVolume) {
    std::string wav = InHome("sine.wav");
    ASSERT_TRUE(Shell("sox -n -r 8000 -c 2 -b 16 " + wav + " synth 2 sine 1000 vol 0.8"));
    std::string half = InHome("half.wav");
    ASSERT_TRUE(Shell("sox -D -v 0.5 " + wav + " " + half));
    std::vector<int16_t> pcm = WavSamples(wav), soxHalf = WavSamples(half);
    ASSERT_EQ(pcm.size(), 32000u);
    ASSERT_EQ(soxHalf.size(), 32000u);
    RefPtr<Asset> tone = FileAsset(wav);

    struct Case {
        const char* name;
        std::vector<VolumeSetting> points;
    } cases[] = {
        {"flat 250", {{250, 0}, {250, 50}}},
        {"silent", {{0, 0}, {0, 50}}},
        {"ramp", {{500, 0}, {0, 50}}},
    };
    for (const Case& c : cases) {
        RefPtr<VolumeList> list = new VolumeList(50);
        for (const VolumeSetting& s : c.points)
            list->AddVolumeSetting(s);
        auto source = std::make_shared<AudioSource>();
        ASSERT_EQ(source->SetMediaType(Pcm(8000, 2)), kOk);
        RefPtr<ClipList> feed = Feed({{tone.get(), 0, 50, 0}});
        source->SetClipList(feed.get());
        source->SetVolumeList(list.get());
        MfHarness h(source, MediaType());
        ASSERT_EQ(h.Run(), kOk);
        std::vector<int16_t> got;
        for (const Out& o : Drain(h)) {
            const auto* p = reinterpret_cast<const int16_t*>(o.bytes.data());
            got.insert(got.end(), p, p + o.bytes.size() / 2);
        }
        ASSERT_EQ(got.size(), pcm.size()) << c.name;
        if (c.points[0].level == 250) {
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], soxHalf[i], 1) << c.name << " " << i;
        } else if (c.points[0].level == 0) {
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], 0) << c.name << " " << i;
        } else {
            // The gain of each 100 ms window against the file: 1 − (w + ½) / 20.
            for (int w = 0; w < 20; ++w) {
                double num = 0, den = 0;
                for (size_t i = w * 1600; i < (w + 1) * 1600u; ++i) {
                    num += double(got[i]) * pcm[i];
                    den += double(pcm[i]) * pcm[i];
                }
                EXPECT_NEAR(num / den, 1.0 - (w + 0.5) / 20.0, 0.01) << c.name << " window " << w;
            }
        }
    }
}

// A stretch of the envelope that holds no whole frame is left alone (it
// once divided by its zero length), and every stretch of a sample that
// holds envelope points gets its own ramp.
TEST_F(AudioSourceTest, EnvelopeWalksEverySegmentAndSkipsEmptyOnes) {
    WaveFormat f = Pcm(8000, 1).wave;
    std::vector<int16_t> data(800, 10000); // 0.1 s
    AudioStream::ApplyGain(500, 0, reinterpret_cast<uint8_t*>(data.data()), 0, f);
    EXPECT_EQ(data[0], 10000);
    // Points at frames 0 (500), 1 (500) and 2 (0) of the movie: 0 … 40 ms
    // unchanged, then a fall to silence at 80 ms and silence after it.
    RefPtr<VolumeList> list = new VolumeList(10);
    list->AddVolumeSetting({500, 0});
    list->AddVolumeSetting({500, 1});
    list->AddVolumeSetting({0, 2});
    list->AddVolumeSetting({0, 10});
    // Starting 10 µs before the point at 40 ms: a first stretch of no frame.
    const RefTime pos = kFrame - 100;
    AudioStream::ApplyEnvelope(*list, pos, reinterpret_cast<uint8_t*>(data.data()), 800, f);
    EXPECT_EQ(data[0], 10000);
    EXPECT_LT(data[160], 10000); // half-way down the fall
    EXPECT_GT(data[160], 4000);
    for (size_t i = 321; i < data.size(); ++i)
        ASSERT_EQ(data[i], 0) << i; // after the point at 80 ms
}

class DibSourceTest : public EngineFilterTest {};

// A picture ffmpeg drew, repeated in 66 ms samples (the last one shorter);
// a clip without a picture is passed over and the title after it plays.
TEST_F(DibSourceTest, RepeatsThePictureAndSkipsClipsWithoutOne) {
    std::string bmp = MakeFile("still.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1 "
                                            "-pix_fmt bgr24");
    ASSERT_FALSE(bmp.empty());
    std::vector<uint8_t> bgr = FfmpegBytes(bmp, "-f rawvideo -pix_fmt bgr24 -vf vflip");
    ASSERT_EQ(bgr.size(), 64u * 48 * 3);
    RefPtr<Asset> plain = FileAsset(InHome("none.bmp"));
    RefPtr<Asset> still = new GraphicAsset(bmp, 25);
    RefPtr<ClipList> feed = Feed({{plain.get(), 0, 25, 0}, {still.get(), 25, 25, 0}});
    auto source = std::make_shared<DibSource>();
    ASSERT_EQ(source->SetMediaType(Video24(64, 48)), kOk);
    source->SetClipList(feed.get());
    MfHarness h(source, MediaType());
    ASSERT_EQ(h.Run(), kOk);
    std::vector<Out> out = Drain(h);
    ASSERT_EQ(out.size(), 16u); // 15 × 66 ms + 10 ms
    for (size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k].start, kSecond + RefTime(k) * 660000) << k;
        EXPECT_EQ(out[k].stop, std::min(kSecond + RefTime(k + 1) * 660000, 2 * kSecond)) << k;
        EXPECT_TRUE(out[k].bytes == bgr) << k;
    }
}

// At 30 frames a second the frame time is 333 333 units, a third short:
// three seconds of a picture are still 90 frames, not 90 and a sliver.
TEST_F(DibSourceTest, ATruncatedFrameTimeGivesNoSliverAtTheEnd) {
    std::string bmp = MakeFile("still.bmp", "-f lavfi -i testsrc=size=64x48 -frames:v 1 "
                                            "-pix_fmt bgr24");
    ASSERT_FALSE(bmp.empty());
    RefPtr<Asset> still = new GraphicAsset(bmp, 100);
    RefPtr<ClipList> feed = new ClipList;
    RefPtr<Clip> c = new Clip(still.get(), 0, 1);
    c->SetDuration(75); // three seconds on the 25-frame time base
    c->ComputeMediaTimes();
    feed->Add(c.get());
    feed->Relink();
    auto source = std::make_shared<DibSource>();
    ASSERT_EQ(source->SetMediaType(Video24(64, 48, 333333)), kOk);
    ASSERT_EQ(source->SetSampleDuration(333333), kOk);
    source->SetClipList(feed.get());
    MfHarness h(source, MediaType());
    ASSERT_EQ(h.Run(), kOk);
    std::vector<Out> out = Drain(h);
    ASSERT_EQ(out.size(), 90u);
    EXPECT_EQ(out.back().start, 89 * 333333);
}

} // namespace
} // namespace orvik::test
