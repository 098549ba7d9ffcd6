#include "support/CdTestImage.h"
#include "support/MidiTestFile.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

using nlohmann::json;

// 16-bit stereo PCM of a sound file, as sox decodes it.
std::vector<int16_t> SoxSamples(const std::string& file) {
    const std::string raw = test::InHome("decoded.raw");
    if (!test::RunShell("sox '" + file + "' -t raw -e signed-integer -b 16 -L '" + raw + "'"))
        return {};
    std::string bytes = test::ReadFile(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return out;
}

std::string SoxInfo(const std::string& file, const char* option) {
    const std::string out = test::InHome("soxi.txt");
    test::RunShell(std::string("soxi ") + option + " '" + file + "' > '" + out + "'");
    return test::ReadFile(out);
}

// Each test starts from the demo's project with every clip deleted, so the
// movie holds only what the test puts in (times in frames at 30 a second).
class CdMidiVoiceoverCommandTest : public testing::Test {
protected:
    void SetUp() override {
        dir = test::InHome("demo");
        ASSERT_EQ(test::SmallDemo(dir).status, 0);
        project = dir + "/demo.orv";
    }

    test::ProgramResult Edit(const std::string& text) {
        std::string path = test::InHome("script.txt");
        std::ofstream(path, std::ios::binary) << "select all\ndelete\n" << text;
        return test::RunOrvik({"edit", project, path});
    }
    json Clips() {
        test::ProgramResult r = test::RunOrvik({"dump", "--json", project});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out)["clips"];
    }
    // Inserts the image into the settings and gives the disc its title.
    void InsertDisc(const test::CdTestImage& image) {
        ASSERT_EQ(test::RunOrvik({"settings", "Preferences/CD image", image.cue}).status, 0);
        test::ProgramResult r = test::RunOrvik({"cd", "register", "Tones"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::string dir;
    std::string project;
};

TEST_F(CdMidiVoiceoverCommandTest, InfoListsTheTracksOfASoxImage) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    ASSERT_FALSE(image.cue.empty());
    test::ProgramResult r = test::RunOrvik({"cd", "--image", image.cue, "--json", "info"});
    ASSERT_EQ(r.status, 0) << r.err;
    json doc = json::parse(r.out);
    // Worked out by hand from the table of contents (see CdDisc's tests).
    EXPECT_EQ(doc["identifier"], "7000702");
    EXPECT_EQ(doc["title"], "");
    ASSERT_EQ(doc["tracks"].size(), 2u);
    EXPECT_EQ(doc["tracks"][0]["type"], "audio");
    EXPECT_EQ(doc["tracks"][0]["length_ms"], 3000);
    EXPECT_EQ(doc["tracks"][1]["type"], "audio");
    EXPECT_EQ(doc["tracks"][1]["start_ms"], 3000);
    EXPECT_EQ(doc["tracks"][1]["length_ms"], 4000);

    // A disc whose first track holds data is no audio CD.
    auto data = test::MakeCdTestImage(test::Home(), "data", {3, 4}, true);
    r = test::RunOrvik({"cd", "--image", data.cue, "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no audio CD"), std::string::npos) << r.err;
    // No image at all is no disc either; a wrong call is refused.
    EXPECT_EQ(test::RunOrvik({"cd", "--image", test::InHome("none.cue"), "info"}).status, 1);
    EXPECT_EQ(test::RunOrvik({"cd", "eject"}).status, 1);
    EXPECT_EQ(test::RunOrvik({"cd", "register"}).status, 1);
}

TEST_F(CdMidiVoiceoverCommandTest, RegisteringWritesTheSettingsOnce) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    test::ProgramResult r = test::RunOrvik({"cd", "--image", image.cue, "register", "Tones"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registered as \"Tones\""), std::string::npos) << r.out;
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Cd titles/7000702/Title", "Tones"},
        {"Cd titles/7000702/Num tracks", "2"},
        {"Cd titles/7000702/Track 1", "3000"},
        {"Cd titles/7000702/Track 2", "4000"}};
    const std::string all = test::RunOrvik({"settings"}).out;
    for (const auto& [key, value] : want)
        EXPECT_NE(all.find(key + " = " + value + "\n"), std::string::npos) << key << "\n" << all;
    // The same disc asks for nothing again.
    r = test::RunOrvik({"cd", "--image", image.cue, "register", "Tones"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("already registered"), std::string::npos) << r.out;
    r = test::RunOrvik({"cd", "--image", image.cue, "info"});
    EXPECT_NE(r.out.find("title Tones"), std::string::npos) << r.out;
}

// The clip's stretch of the disc reaches the made movie and the preview's
// sound sample for sample, at the clip's place.
TEST_F(CdMidiVoiceoverCommandTest, ACdClipMakesIntoTheDiscsOwnSamples) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    InsertDisc(image);
    // Track 2 from 1 s to 3 s, at 1 s of the movie.
    test::ProgramResult r = Edit("insert cd 2 1.00 3.00 at 30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    json clips = Clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]["track"], 4);
    EXPECT_EQ(clips[0]["start"], 30);
    EXPECT_EQ(clips[0]["duration"], 60);

    // Two seconds of track 2 from its first second: 3 s + 1 s into the .bin.
    const size_t from = (3 + 1) * 44100 * 4, bytes = 2 * 44100 * 4;
    std::vector<int16_t> want(bytes / 2);
    std::memcpy(want.data(), image.bytes.data() + from, bytes);
    auto check = [&](const std::string& file) {
        std::vector<int16_t> got = SoxSamples(file);
        // The clip starts at 1 s: 44100 frames of silence come first.
        ASSERT_GE(got.size(), (44100 + bytes / 4) * 2) << file;
        EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 44100 * 2, [](int16_t v) {
            return v == 0;
        })) << file;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + 44100 * 2)) << file;
    };
    const std::string movie = test::InHome("movie.wav");
    r = test::RunOrvik({"make-movie", project, movie});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SoxInfo(movie, "-r"), "44100\n");
    check(movie);

    const std::string played = test::InHome("played.wav");
    r = test::RunOrvik({"play", "--fast", "--audio", "44100:16:2", "--wav", played, project});
    ASSERT_EQ(r.status, 0) << r.err;
    check(played);
}

TEST_F(CdMidiVoiceoverCommandTest, ACdClipNeedsItsDiscAndATrackLongEnough) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    ASSERT_EQ(test::RunOrvik({"settings", "Preferences/CD image", image.cue}).status, 0);
    // Not registered yet: no title to give the clip.
    test::ProgramResult r = Edit("insert cd 1 0 30 at 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("orvik cd register"), std::string::npos) << r.err;
    InsertDisc(image);
    r = Edit("insert cd 1 0 4.00 at 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("only"), std::string::npos) << r.err;
    r = Edit("insert cd 3 0 30 at 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no track 3"), std::string::npos) << r.err;
    // One line is one entry of the history.
    r = Edit("insert cd 1 0 30 at 0\ninsert cd 1 0 30 at 30\nundo\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Clips().size(), 1u);
}

// Without its disc a CD clip cannot be made into sound: the making fails
// and says why, and nothing is written.
TEST_F(CdMidiVoiceoverCommandTest, AMovieWithoutItsCdInTheDriveIsNotMade) {
    auto image = test::MakeCdTestImage(test::Home(), "disc", {3, 4});
    InsertDisc(image);
    ASSERT_EQ(Edit("insert cd 1 0 30 at 0\n").status, 0);
    std::remove(image.cue.c_str());
    const std::string movie = test::InHome("nocd.wav");
    test::ProgramResult r = test::RunOrvik({"make-movie", project, movie});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not in the drive"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(movie));
}

// A MIDI clip sounds, and its sound lasts the file's length.
TEST_F(CdMidiVoiceoverCommandTest, AMidiClipMakesIntoSoundOfItsLength) {
    const std::string midi = test::InHome("chord.mid");
    ASSERT_TRUE(test::WriteFileBytes(midi, test::TwoSecondMidi()));
    test::ProgramResult r = Edit("insert midi \"" + midi + "\" at 30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    json clips = Clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]["track"], 4);
    EXPECT_NEAR(clips[0]["duration"].get<int>(), 60, 1);

    const std::string movie = test::InHome("midi.wav");
    r = test::RunOrvik({"make-movie", "--audio", "44100:16:2", project, movie});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int16_t> got = SoxSamples(movie);
    // The movie is the clip: 1 s of nothing, then the file's 2 s.
    EXPECT_NEAR(static_cast<double>(got.size()) / 2 / 44100, 3.0, 1.0 / 30);
    auto peak = [&](double a, double b) {
        int p = 0;
        for (size_t i = static_cast<size_t>(a * 44100) * 2;
             i < std::min(got.size(), static_cast<size_t>(b * 44100) * 2); ++i)
            p = std::max(p, std::abs(static_cast<int>(got[i])));
        return p;
    };
    EXPECT_EQ(peak(0, 1), 0);
    EXPECT_GT(peak(1.0, 2.0), 1000); // the chord sounds
}

// A MIDI file damaged after its clip was inserted: the making fails naming
// the file (a MIDI clip has no name of its own; it said the sound of "").
TEST_F(CdMidiVoiceoverCommandTest, AMidiFileThatNoLongerReadsIsNamed) {
    const std::string midi = test::InHome("chord.mid");
    ASSERT_TRUE(test::WriteFileBytes(midi, test::TwoSecondMidi()));
    test::ProgramResult r = Edit("insert midi \"" + midi + "\" at 30\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(test::WriteFileBytes(midi, std::vector<uint8_t>(64, 0x55)));
    r = test::RunOrvik({"make-movie", "--audio", "44100:16:2", project, test::InHome("m.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(midi), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\"\""), std::string::npos) << r.err;
}

// The voice-over: the movie plays from the line's time while the sound input
// (SDL's disk driver reading a 1 kHz tone at −6 dBFS) is recorded; the take
// lies on track 3 where recording started, goes into the saved project and
// plays from there.
TEST_F(CdMidiVoiceoverCommandTest, RecordingAVoiceOverPutsTheTakeOnTheEffectsTrack) {
    const std::string tone = test::InHome("tone.raw");
    ASSERT_TRUE(test::RunShell("sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw '" + tone +
                               "' synth 20 sine 1000 vol 0.5"));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    test::ProgramResult r = Edit("insert graphic \"" + dir +
                                 "/title.bmp\" 10.00 at 0\nrecord voiceover at 30 for 2.00\n");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(r.status, 0) << r.err;
    json clips = Clips();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[1]["track"], 3);
    EXPECT_EQ(clips[1]["start"], 30);
    // Two seconds, within a tenth.
    EXPECT_NEAR(clips[1]["duration"].get<int>(), 60, 3);
    // Nothing of the recording's turning down is left in the settings.
    EXPECT_EQ(test::RunOrvik({"settings", "Preferences/Voiceover master volume"}).out, "-1\n");

    // The reopened project plays the take: the movie's sound from 1 s on is
    // the tone at −6 dBFS.
    const std::string movie = test::InHome("voice.wav");
    r = test::RunOrvik({"make-movie", "--audio", "44100:16:2", project, movie});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int16_t> got = SoxSamples(movie);
    const size_t a = 44100 * 2 + 4410 * 2, b = std::min(got.size(), size_t(44100) * 2 * 2);
    ASSERT_GT(b, a);
    int peak = 0, crossings = 0;
    for (size_t i = a; i < b; i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(got[i])));
        if (i >= a + 2 && (got[i - 2] < 0) != (got[i] < 0))
            ++crossings;
    }
    EXPECT_NEAR(20 * std::log10(peak / 32768.0), -6.02, 0.1);
    const double seconds = static_cast<double>(b - a) / 2 / 44100;
    EXPECT_NEAR(crossings / 2.0 / seconds, 1000, 10);

    // Undo takes the take out again; the line is one entry of the history.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    r = Edit("insert graphic \"" + dir +
             "/title.bmp\" 10.00 at 0\n"
             "record voiceover at 30 for 1.00\nundo\n");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Clips().size(), 1u);
}

TEST_F(CdMidiVoiceoverCommandTest, ARecordingStopsBeforeASoundEffect) {
    const std::string tone = test::InHome("tone.raw");
    ASSERT_TRUE(test::RunShell("sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw '" + tone +
                               "' synth 20 sine 1000 vol 0.5"));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    // A sound effect at 2 s; a recording from 1 s for 3 s ends at it.
    test::ProgramResult r = Edit("insert graphic \"" + dir +
                                 "/title.bmp\" 10.00 at 0\n"
                                 "insert sound \"" +
                                 dir +
                                 "/whoosh.wav\" at 60\n"
                                 "record voiceover at 30 for 3.00\n");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(r.status, 0) << r.err;
    json clips = Clips();
    ASSERT_EQ(clips.size(), 3u) << clips.dump();
    const json* take = nullptr;
    for (const json& c : clips)
        if (c["track"] == 3 && c["start"] == 30)
            take = &c;
    ASSERT_NE(take, nullptr) << clips.dump();
    // It reached the effect at 2 s and stopped half a second later, with the
    // clip ending where the recording stopped (not at the planned 4 s).
    // (A slow machine's input may have delivered less than was played.)
    EXPECT_GT((*take)["duration"].get<int>(), 0);
    EXPECT_LE(30 + (*take)["duration"].get<int>(), 60 + 15 + 5);
    // A movie without a picture has nothing to play while recording.
    r = Edit("insert sound \"" + dir + "/whoosh.wav\" at 0\nrecord voiceover at 10 for 1.00\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no picture"), std::string::npos) << r.err;
    // Recording where a sound effect plays is refused.
    r = Edit("insert graphic \"" + dir +
             "/title.bmp\" 10.00 at 0\n"
             "insert sound \"" +
             dir + "/whoosh.wav\" at 0\nrecord voiceover at 10 for 1.00\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sound effect"), std::string::npos) << r.err;
}

} // namespace
} // namespace orvik
