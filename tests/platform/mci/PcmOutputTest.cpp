#include "platform/mci/PcmOutput.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace orvik {
namespace {

struct Counter {
    std::atomic<int> blocks{0};
    static void Feed(void* self, uint8_t*, int bytes) {
        auto* c = static_cast<Counter*>(self);
        if (bytes > 0 && bytes % 4 == 0)
            ++c->blocks;
    }
};

using test::WaitFor;

// The devices' one sound output: opened once, fed whole stereo frames on
// the sound library's thread, silent after Close.
TEST(PcmOutput, FeedsWholeFramesUntilClosed) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Counter counter;
    {
        PcmOutput out(&Counter::Feed, &counter, PcmOutput::Order::littleEndian);
        ASSERT_TRUE(out.Open());
        EXPECT_TRUE(out.IsOpen());
        EXPECT_FALSE(out.Open()); // one output at a time
        EXPECT_TRUE(out.IsOpen());
        ASSERT_TRUE(WaitFor([&] { return counter.blocks.load() >= 2; }));
        out.Close();
        EXPECT_FALSE(out.IsOpen());
        // It opens again after a close; the destructor closes it.
        EXPECT_TRUE(out.Open());
    }
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
} // namespace orvik
