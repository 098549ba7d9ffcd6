// The meters of the sound sent out: the player's meter under the video
// moves with the sound the movie plays and falls in a silent stretch, and
// the meter itself rises at once and falls a fifth of the way at a time, as
// the capture input's meter does.
#include "DesktopDriver.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopWindow.h"
#include "ui/LevelMeter.h"
#include "ui/PlayerPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace orvik {

namespace {

using namespace test;

TEST(LevelMeterTest, RisesAtOnceAndFallsAFifthOfTheWayAtEachFeed) {
    struct Step {
        int fed, shown;
    };
    const Step steps[] = {{100, 100}, {0, 80}, {0, 64}, {90, 90}, {10, 74}, {500, 100}, {-5, 80}};
    LevelMeter meter(100);
    for (const Step& s : steps) {
        meter.Feed(s.fed);
        EXPECT_EQ(meter.Shown(), s.shown) << "fed " << s.fed;
    }
    // A long silence ends at 0.
    for (int i = 0; i < 40; ++i)
        meter.Feed(0);
    EXPECT_EQ(meter.Shown(), 0);
    LevelMeter tape(1000);
    tape.Feed(640);
    EXPECT_EQ(tape.Shown(), 640);
    EXPECT_EQ(tape.Range(), 1000);
}

class SoundMeterTest : public DesktopFixture {};

// A movie of ten seconds of moving pictures without sound of their own,
// with a loud tone in its first second: playing it, the player's meter
// goes above half, and once the tone is over it falls while the movie
// plays on.
TEST_F(SoundMeterTest, ThePlayersMeterFollowsTheSoundPlayed) {
    const std::string video = InHome("pictures.avi"), tone = InHome("loud.wav");
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 -t 10 "
                    "-an -c:v mjpeg -q:v 5 '" +
                    video + "' && echo ok"),
              "ok\n");
    // A tone at nine tenths of full scale for one second.
    ASSERT_EQ(
        Shell("sox -n -r 22050 -c 2 -b 16 '" + tone + "' synth 1 sine 440 vol 0.9 && echo ok"),
        "ok\n");
    const std::string project = EmptyProject("meter.orv");
    const std::string script = InHome("meter.txt");
    std::ofstream(script) << "insert scene \"" << video << "\" 0 300 at 0\n"
                          << "insert sound \"" << tone << "\" at 0\nsave\n";
    ProgramResult r = RunOrvik({"edit", project, script});
    ASSERT_EQ(r.status, 0) << r.err;

    ASSERT_TRUE(Start(project));
    PlayerPane& player = window->Player();
    SoundOutputMeter& meter = window->PlayerMeter();
    ASSERT_NE(Find("playerMeter"), nullptr);
    // Standing still, it shows nothing.
    const int looks = meter.Looks();
    ASSERT_TRUE(WaitFor([&] { return meter.Looks() >= looks + 2; }));
    EXPECT_EQ(meter.Shown(), 0);

    Click("play");
    int highest = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            highest = std::max(highest, meter.Shown());
            return highest >= 50;
        },
        60000))
        << "highest " << highest << " at " << player.Position();
    // The tone is over after its second: the meter comes down while the
    // pictures play on.
    ASSERT_TRUE(WaitFor([&] { return player.Position() > 45 && meter.Shown() <= 5; }, 60000))
        << meter.Shown() << " at " << player.Position();
    EXPECT_LT(player.Position(), 300);
    Click("stop");
}

} // namespace

} // namespace orvik
