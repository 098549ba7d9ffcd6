// The Play menu's loops on the offscreen platform: Loop Selection plays the
// chosen clip from its start again each time it reaches its end, and Loop
// Play the whole movie, until Stop.
#include "DesktopDriver.h"
#include "model/Clip.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/PlayerPane.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvik {

namespace {

using namespace test;

class PlayMenuTest : public DesktopFixture {
protected:
    // Watches the position while the player loops: it reaches `high` or
    // beyond and comes back below `low`, and never leaves [first, last].
    testing::AssertionResult WrapsAround(Time low, Time high, Time first, Time last) {
        PlayerPane& player = window->Player();
        // From the first position the loop shows.
        const Time before = player.Position();
        WaitFor([&] { return player.Position() != before || !player.IsLooping(); });
        Time lowest = player.Position(), highest = lowest;
        bool reached = false, wrapped = false;
        WaitFor(
            [&] {
                const Time p = player.Position();
                lowest = std::min(lowest, p);
                highest = std::max(highest, p);
                reached = reached || p >= high;
                wrapped = reached && p < low;
                return wrapped || !player.IsLooping();
            },
            120000);
        if (!player.IsLooping())
            return testing::AssertionFailure() << "the loop stopped at " << player.Position();
        if (!wrapped)
            return testing::AssertionFailure() << "no wrap: reached " << reached << ", at "
                                               << player.Position() << ", highest " << highest;
        if (lowest < first || highest > last)
            return testing::AssertionFailure() << "played " << lowest << " to " << highest
                                               << ", outside " << first << " to " << last;
        return testing::AssertionSuccess();
    }
};

TEST_F(PlayMenuTest, LoopsPlayTheSelectionOrTheMovieAgainUntilStop) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    DesktopEditor& editor = window->Editor();
    PlayerPane& player = window->Player();
    // The last scene chosen.
    Clip* last = editor.TrackClips(0, false).back();
    ASSERT_TRUE(editor.Click(editor.PositionOf(last), 0));
    ASSERT_TRUE(ChooseMenu("Play", "Loop Selection"));
    ASSERT_TRUE(player.IsLooping());
    const Time start = last->GetStart(), end = last->GetEnd();
    EXPECT_TRUE(WrapsAround(start + 10, end - 10, start, end));
    ASSERT_TRUE(ChooseMenu("Play", "Stop"));
    EXPECT_FALSE(player.IsPlaying());

    // The whole movie, from where it stands: past its last scene, and
    // from its start again.
    ASSERT_TRUE(ChooseMenu("Play", "Loop Play"));
    ASSERT_TRUE(player.IsLooping());
    EXPECT_TRUE(WrapsAround(30, end - 10, 0, player.Duration()));
    Click("stop");
    EXPECT_FALSE(player.IsPlaying());
}

} // namespace

} // namespace orvik
