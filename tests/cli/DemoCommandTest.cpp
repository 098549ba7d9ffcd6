// `orvik demo`, run as the program: its material opens with outside tools and
// its movie opens again.
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "services/Titler.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace orvik {

namespace {
std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[512];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        pclose(p);
    return out;
}
} // namespace

TEST(DemoCommand, MakesMaterialAndAMovieThatOpensAgain) {
    std::string dir = test::InHome("demo");
    test::ProgramResult r = test::RunOrvik({"demo", "--small", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Movie saved: " + dir + "/demo.orv"), std::string::npos) << r.out;

    // ffprobe sees the tape as four scenes' worth of motion-JPEG with sound.
    std::string probe = Capture("ffprobe -v error -show_entries stream=codec_name,nb_frames -of "
                                "compact=p=0:nk=1 '" +
                                dir + "/tape1.avi'");
    EXPECT_NE(probe.find("mjpeg|180"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pcm_s16le|"), std::string::npos) << probe;

    RefPtr<Movie> movie = new Movie;
    ASSERT_TRUE(movie->OpenFromFile(dir + "/demo.orv")) << movie->LastError();
    int scenes = 0, transitions = 0, tracks[5] = {};
    for (auto& clip : movie->GetClipList()->GetClips()) {
        scenes += clip->GetKind() == 2;
        transitions += clip->GetKind() == 1;
        ++tracks[clip->GetTrack()];
    }
    EXPECT_EQ(scenes, 4);
    EXPECT_EQ(transitions, 1);
    EXPECT_EQ(tracks[1], 1); // the picture over the video
    EXPECT_EQ(tracks[3], 1); // the sound effect
    EXPECT_EQ(tracks[4], 1); // the music
    // The demo's clip table is the one `orvik dump` prints.
    test::ProgramResult dump = test::RunOrvik({"dump", dir + "/demo.orv"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(r.out.find(movie->GetClipList()->DumpText()), std::string::npos);
}

// The demo a person runs first: a movie of 20 to 30 seconds of moving
// pictures with dissolves and wipes, titles over the video, a sound effect
// and music as long as the picture, whose every picture is more than black.
TEST(DemoCommand, TheShowcaseIsAMovieWorthWatching) {
    std::string dir = test::InHome("show");
    test::ProgramResult r = test::RunOrvik({"demo", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Open it in the desktop:  orvik " + dir + "/demo.orv"), std::string::npos)
        << r.out;

    RefPtr<Movie> movie = new Movie;
    ASSERT_TRUE(movie->OpenFromFile(dir + "/demo.orv")) << movie->LastError();
    const Time length = movie->GetDuration();
    EXPECT_GE(length, 20 * 30);
    EXPECT_LE(length, 30 * 30);
    int scenes = 0, transitions = 0, titles = 0, sounds = 0, music = 0;
    for (auto& clip : movie->GetClipList()->GetClips()) {
        scenes += clip->GetKind() == 2;
        transitions += clip->GetKind() == 1;
        if (clip->GetTrack() == 1) {
            EXPECT_TRUE(Titler::IsTitleFile(clip->GetFileName())) << clip->GetFileName();
            EXPECT_GT(clip->GetStart(), 0);
            EXPECT_LT(clip->GetStart() + clip->GetDuration(), length);
            ++titles;
        }
        sounds += clip->GetTrack() == 3;
        if (clip->GetTrack() == 4) {
            EXPECT_EQ(clip->GetStart(), 0);
            EXPECT_EQ(clip->GetDuration(), length); // the music ends with the picture
            ++music;
        }
    }
    EXPECT_EQ(scenes, 5);
    EXPECT_EQ(transitions, 4);
    EXPECT_EQ(titles, 2);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(music, 1);
    std::string table = movie->GetClipList()->DumpText();
    EXPECT_NE(table.find("CircleWipe"), std::string::npos) << table;
    EXPECT_NE(table.find("PatternWipe"), std::string::npos) << table;

    // Every picture of the tape is lit and each moves: ffmpeg's mean luma of
    // each frame and its difference from the frame before.
    std::string stats =
        Capture("ffprobe -v error -f lavfi -i \"movie='" + dir +
                "/tape1.avi',signalstats\" -show_entries frame_tags=lavfi.signalstats.YAVG,"
                "lavfi.signalstats.YDIF -of csv=p=0");
    std::istringstream lines(stats);
    std::string line;
    int frames = 0, still = 0;
    while (std::getline(lines, line)) {
        double average = 0, difference = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%lf,%lf", &average, &difference), 2) << line;
        EXPECT_GT(average, 16) << "frame " << frames;
        still += frames > 0 && difference < 0.05;
        ++frames;
    }
    EXPECT_EQ(frames, 5 * 165);
    EXPECT_LT(still, 5) << "pictures that do not move";
}

} // namespace orvik
