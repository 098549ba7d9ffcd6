// The clock alarm of the pinless filters: its handler runs on the alarm
// thread once per alarm asked for, and never after a cancel. The clock is a test clock turned by
// hand; every wait is under a deadline.

#include "platform/mf/ClockAlarm.h"
#include "platform/mf/TestClock.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace orvik::mf {
namespace {

using orvik::test::WaitFor;

class ClockAlarmTest : public ::testing::Test {
protected:
    // A further alarm that runs shows that every alarm before it has run
    // or never will: the thread handles them in turn.
    void ExpectRunsAfterOneMore(int expected) {
        const RefTime next = clock_->GetTime() + 1000;
        ASSERT_EQ(alarm_.Advise(clock_, 0, next), kOk);
        clock_->SetTime(next);
        ASSERT_TRUE(WaitFor([&] { return runs_.load() >= expected + 1; }));
        EXPECT_EQ(runs_.load(), expected + 1);
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    std::atomic<int> runs_{0};
    ClockAlarm alarm_{"ClockAlarmTest", [this] { ++runs_; }};
};

TEST_F(ClockAlarmTest, RunsItsHandlerOnceWhenTheClockReachesTheTime) {
    alarm_.Start();
    ASSERT_EQ(alarm_.Advise(clock_, 100, 50), kOk);
    EXPECT_TRUE(alarm_.Pending());
    clock_->SetTime(149);
    EXPECT_EQ(runs_.load(), 0);
    clock_->SetTime(150);
    ASSERT_TRUE(WaitFor([&] { return runs_.load() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !alarm_.Pending(); }));
    clock_->SetTime(300);
    ExpectRunsAfterOneMore(1);
    alarm_.Stop();
}

TEST_F(ClockAlarmTest, WithoutAClockThereIsNoAlarm) {
    alarm_.Start();
    EXPECT_EQ(alarm_.Advise(nullptr, 0, 0), kNoClock);
    EXPECT_FALSE(alarm_.Pending());
    ExpectRunsAfterOneMore(0);
    alarm_.Stop();
}

// A cancel that comes after the alarm fired, while the thread is on its way
// to the handler, leaves the handler unrun.
TEST_F(ClockAlarmTest, ACancelAfterTheAlarmFiredRunsNothing) {
    std::atomic<bool> woken{false}, cancelled{false};
    alarm_.SetWakeHook([&] {
        // The first wake-up waits for the cancel; later ones go on.
        if (!woken.exchange(true))
            WaitFor([&] { return cancelled.load(); });
    });
    alarm_.Start();
    ASSERT_EQ(alarm_.Advise(clock_, 0, 100), kOk);
    clock_->SetTime(100);
    ASSERT_TRUE(WaitFor([&] { return woken.load(); }));
    EXPECT_TRUE(Succeeded(alarm_.Cancel())); // kFalse: the clock had let it go
    EXPECT_FALSE(alarm_.Pending());
    cancelled = true;
    ExpectRunsAfterOneMore(0);
    alarm_.Stop();
}

// Stop ends the thread at once, and a stopped alarm starts again.
TEST_F(ClockAlarmTest, StopsAndStartsAgain) {
    alarm_.Start();
    ASSERT_EQ(alarm_.Advise(clock_, 0, 100), kOk);
    alarm_.Stop();
    EXPECT_FALSE(alarm_.Pending());
    clock_->SetTime(100);
    EXPECT_EQ(clock_->PendingAdvises(), 0u);
    alarm_.Start();
    ExpectRunsAfterOneMore(0);
    alarm_.Stop();
}

} // namespace
} // namespace orvik::mf
