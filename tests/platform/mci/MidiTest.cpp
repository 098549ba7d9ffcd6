/*
 * Checks MIDI support at three levels: ReadMidiFileInfo works out a file's length from its tempo
 * map or time-code division and refuses malformed bytes, MidiSynth renders a file to PCM with a
 * sound font, and MidiAudio plays a file on the clock. Test files come from MidiBytes, which
 * builds one track from events, tempo changes and an end at given ticks, or from TwoSecondMidi.
 */
#include "platform/mci/MidiAudio.h"
#include "platform/mci/MidiFile.h"
#include "platform/mci/MidiSynth.h"

#include "support/MidiTestFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace orvik {
namespace {

using test::MidiBytes;

TEST(MidiFile, LengthFollowsTheTempoMap) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        double seconds;
    };
    // With 480 ticks a quarter: 480 ticks at 500000 µs a quarter take 0.5 s, then 480 at 250000 µs
    // take another 0.5 s.
    MidiBytes change; // one quarter at 120, then two at 240 a minute
    change.Tempo(0, 500000);
    change.Tempo(480, 250000);
    change.End(960);
    // 1440 / 480 = 3 quarters at 0.5 s each gives 1.5 s.
    MidiBytes plain; // no tempo: 120 a minute; 1440 ticks = 3 quarters
    plain.Event(0, {0x90, 60, 100});
    plain.End(1440);
    // With 1000 ticks a second, the note-off at tick 2500 sets the length at 2.5 s.
    MidiBytes frames; // 25 frames of 40 ticks: 1000 ticks a second
    frames.Event(0, {0x90, 60, 100});
    frames.Event(2500, {0x80, 60, 0});
    frames.End(0);
    const Case cases[] = {
        {"two seconds", test::TwoSecondMidi(), 2.0},
        {"tempo change", change.File(480), 0.5 + 0.5},
        {"default tempo", plain.File(480), 1.5},
        {"time code", frames.File(0xe728), 2.5},
    };
    for (const Case& c : cases) {
        MidiFileInfo info;
        std::string error;
        ASSERT_TRUE(ReadMidiFileInfo(c.bytes.data(), c.bytes.size(), info, &error))
            << c.name << ": " << error;
        EXPECT_NEAR(info.seconds, c.seconds, 1e-9) << c.name;
        EXPECT_EQ(info.tracks, 1) << c.name;
    }
}

TEST(MidiFile, RefusesBrokenFiles) {
    std::vector<uint8_t> good = test::TwoSecondMidi();
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> longChunk = good;
    longChunk[21] = 0x7f; // the track's length runs past the end
    std::vector<uint8_t> noStatus = good;
    // Byte 22 is the first byte of track data, right after the 14-byte header and 8-byte chunk
    // header.
    noStatus[22] = 0x00;
    noStatus[23] = 0x40; // a data byte first, no running status yet
    std::vector<uint8_t> badDivision = good;
    // Bytes 12 and 13 hold the header's division; zero ticks a quarter gives no time base.
    badDivision[12] = badDivision[13] = 0;
    // The file starts with RIFF instead of the MIDI header tag.
    std::vector<uint8_t> notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const auto* bytes : {&truncated, &longChunk, &noStatus, &badDivision, &notMidi}) {
        MidiFileInfo info;
        std::string error;
        EXPECT_FALSE(ReadMidiFileInfo(bytes->data(), bytes->size(), info, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(MidiSynth, RendersSoundOfTheFilesLength) {
    ASSERT_FALSE(MidiSynth::SoundFontPath().empty());
    const std::string path = test::InHome("chord.mid");
    ASSERT_TRUE(test::WriteFileBytes(path, test::TwoSecondMidi()));
    std::vector<int16_t> pcm;
    std::string error;
    ASSERT_TRUE(RenderMidiFile(path, 44100, pcm, &error)) << error;
    // Two seconds at 44100 frames a second, two samples a frame.
    ASSERT_EQ(pcm.size(), 2u * 88200);
    // The chord sounds in the first second; the release dies away after.
    double energy = 0;
    int peak = 0;
    // The first 88200 samples are the first second of interleaved output.
    for (size_t i = 0; i < 44100 * 2; ++i) {
        energy += double(pcm[i]) * pcm[i];
        peak = std::max(peak, std::abs(int(pcm[i])));
    }
    EXPECT_GT(peak, 1000);
    // The root mean square of that second must exceed 100, so the chord is more than a click.
    EXPECT_GT(std::sqrt(energy / (44100 * 2)), 100.0);
    int tail = 0;
    for (size_t i = pcm.size() - 2000; i < pcm.size(); ++i)
        tail = std::max(tail, std::abs(int(pcm[i])));
    // The last 2000 samples must fall below a tenth of the peak, so the release has died away.
    EXPECT_LT(tail, peak / 10);
}

TEST(MidiSynth, RefusesANonMidiFile) {
    const std::string path = test::InHome("not.mid");
    ASSERT_TRUE(test::WriteFileBytes(path, {'x', 'y'}));
    MidiSynth synth;
    std::string error;
    EXPECT_FALSE(synth.Open(path, 44100, &error));
    EXPECT_FALSE(error.empty());
}

TEST(MidiAudio, PlaysAFileOnTheClock) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = test::InHome("chord.mid");
    ASSERT_TRUE(test::WriteFileBytes(path, test::TwoSecondMidi()));
    MidiAudio midi(path);
    // Play fails until Open has read the file.
    EXPECT_FALSE(midi.Play(0, -1)); // not open yet
    ASSERT_TRUE(midi.Open(nullptr));
    EXPECT_EQ(midi.LengthMs(), 2000);
    // The stretch from 1500 to 1700 ms stops by itself with the position at its end.
    ASSERT_TRUE(midi.Play(1500, 1700));
    EXPECT_TRUE(test::WaitFor([&] { return midi.GetMode() == MidiAudio::Mode::stopped; }));
    EXPECT_EQ(midi.PositionMs(), 1700);
    EXPECT_TRUE(midi.Seek(100));
    EXPECT_EQ(midi.PositionMs(), 100);
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace orvik
