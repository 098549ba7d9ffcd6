#include "engine/filters/MidiSource.h"
#include "model/MidiAsset.h"
#include "platform/mci/MidiSynth.h"
#include "support/MfHarness.h"
#include "support/MidiTestFile.h"
#include "support/TestHome.h"

#include "FilterTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvik::test {
namespace {

using namespace mf;
using namespace std::chrono_literals;

class MidiSourceTest : public EngineFilterTest {};

// Everything the source's stream gives until its end (or 20 s), as 16-bit
// samples, checking that the samples follow each other without gaps.
std::vector<int16_t> PlayAll(MfHarness& h, RefTime from, RefTime to) {
    std::vector<int16_t> got;
    RefTime expect = from;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        SamplePtr s = h.Pull(20ms);
        if (!s) {
            if (h.EndOfStreams() && h.Waiting() == 0)
                break;
            continue;
        }
        RefTime start = 0, stop = 0;
        s->GetTime(start, stop);
        EXPECT_EQ(start, expect - from);
        expect = from + stop;
        const auto* p = reinterpret_cast<const int16_t*>(s->Pointer());
        got.insert(got.end(), p, p + s->ActualDataLength() / 2);
    }
    EXPECT_EQ(expect, to);
    return got;
}

// The clip's stretch of the file, synthesized at its place (here from half
// a second into the file), silence before and after it; the volume control
// scales it by its decibels; a start from a later place (a seek) plays the
// same sound there.
TEST_F(MidiSourceTest, PlaysTheClipsStretchOfTheFileAtItsPlace) {
    const std::string path = InHome("chord.mid");
    ASSERT_TRUE(WriteFileBytes(path, TwoSecondMidi()));
    std::vector<int16_t> whole;
    std::string error;
    ASSERT_TRUE(RenderMidiFile(path, 22050, whole, &error)) << error;
    ASSERT_EQ(whole.size(), 2u * 2 * 22050);
    RefPtr<MidiAsset> midi = new MidiAsset(path);
    midi->SetDuration(50); // the file's two seconds (no length probe here)
    // 1 s from 0.52 s (13 frames) into the file, at 1 s of a 3 s movie.
    RefPtr<ClipList> feed = Feed({{midi.get(), 25, 25, 13, 4}});
    const int64_t at = 22050, offset = 22050 * 13 / 25, length = 22050;

    struct Case {
        long volume;
        double factor;
    } cases[] = {{0, 1.0}, {-600, std::pow(10.0, -600 / 2000.0)}, {-10000, 0.0}};
    for (const Case& c : cases) {
        for (RefTime from : {RefTime(0), 2 * kSecond, RefTime(kSecond) + kSecond / 5}) {
            auto source = std::make_shared<MidiSource>();
            ASSERT_EQ(source->SetMediaType(Pcm(22050, 2)), kOk);
            source->SetClipList(feed.get());
            source->SetMovieLength(3 * kSecond);
            ASSERT_EQ(source->Volume()->put_Volume(c.volume), kOk);
            auto* audio = Query<BasicAudio>(source.get());
            ASSERT_EQ(audio, source->Volume().get());
            auto* seeking = Query<MediaSeeking>(source->GetPin(0));
            ASSERT_NE(seeking, nullptr);
            ASSERT_EQ(seeking->SetPositions(&from, MediaSeeking::kAbsolutePositioning, nullptr, 0),
                      kOk);
            MfHarness h(source, MediaType());
            ASSERT_EQ(h.Run(), kOk);
            std::vector<int16_t> got = PlayAll(h, from, 3 * kSecond);
            const int64_t first = TimeToFrames(from, 22050);
            ASSERT_EQ(static_cast<int64_t>(got.size()), 2 * (3 * 22050 - first)) << from;
            int64_t loud = 0;
            for (int64_t f = first; f < 3 * 22050; ++f) {
                for (int ch = 0; ch < 2; ++ch) {
                    const int16_t v = got[static_cast<size_t>(2 * (f - first) + ch)];
                    if (f < at || f >= at + length) {
                        ASSERT_EQ(v, 0) << f;
                        continue;
                    }
                    const int16_t w = whole[static_cast<size_t>(2 * (f - at + offset) + ch)];
                    ASSERT_NEAR(v, w * c.factor, 2) << c.volume << " " << f;
                    loud = std::max<int64_t>(loud, std::abs(w));
                }
            }
            if (from < 2 * kSecond) {
                EXPECT_GT(loud, 100) << from; // the chord is in the stretch
            }
            h.Stop();
        }
    }
}

} // namespace
} // namespace orvik::test
