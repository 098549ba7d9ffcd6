// The streaming protocol of the framework's bases: allocators as
// back-pressure, flushing past every blocked wait, the paused renderer,
// the clocks, the output queue and wake-ups that are never lost. Every
// wait is under a deadline: a missing behaviour fails instead of hanging.

#include "platform/mf/Event.h"
#include "platform/mf/EventCode.h"
#include "platform/mf/MemAllocator.h"
#include "platform/mf/NullVideoRenderer.h"
#include "platform/mf/OutputQueue.h"
#include "platform/mf/SystemClock.h"
#include "platform/mf/TestClock.h"
#include "platform/sys/WorkerThread.h"
#include "support/MfHarness.h"
#include "support/TestHome.h"

#include "MfTestFilters.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orvik::mf {
namespace {

using namespace std::chrono_literals;
using orvik::test::MfHarness;
using orvik::test::WaitFor;

constexpr auto kDeadline = 10s;

template <class T> bool Ready(std::future<T>& f, std::chrono::milliseconds wait = kDeadline) {
    return f.wait_for(wait) == std::future_status::ready;
}

std::shared_ptr<MemAllocator> Committed(int buffers, size_t size) {
    auto a = MemAllocator::Create();
    AllocatorProperties p;
    p.buffers = buffers;
    p.bufferSize = size;
    EXPECT_EQ(a->SetProperties(p, nullptr), kOk);
    EXPECT_EQ(a->Commit(), kOk);
    return a;
}

// ---- Allocators ----

TEST(MfAllocator, ReleasingTheLastReferenceGivesTheBufferBack) {
    auto a = Committed(2, 64);
    SamplePtr s1, s2, s3;
    ASSERT_EQ(a->GetBuffer(s1), kOk);
    ASSERT_EQ(a->GetBuffer(s2), kOk);
    EXPECT_EQ(a->GetBuffer(s3, MemAllocator::kNoWait), kTimeout);
    SamplePtr copy = s1; // the count is the sample's own
    s1.reset();
    EXPECT_EQ(a->FreeCount(), 0);
    copy.reset();
    EXPECT_EQ(a->FreeCount(), 1);
    EXPECT_EQ(a->GetBuffer(s3, MemAllocator::kNoWait), kOk);
    // A buffer handed out again has no times or flags of its last use.
    s3->SetTime(1, 2);
    s3->SetSyncPoint(true);
    s3.reset();
    ASSERT_EQ(a->GetBuffer(s3), kOk);
    RefTime t0, t1;
    EXPECT_FALSE(s3->GetTime(t0, t1));
    EXPECT_FALSE(s3->IsSyncPoint());
    EXPECT_EQ(a->SetProperties({}, nullptr), kAlreadyCommitted);
}

TEST(MfAllocator, ABlockedGetBufferWakesWhenABufferComesBack) {
    auto a = Committed(1, 16);
    SamplePtr held;
    ASSERT_EQ(a->GetBuffer(held), kOk);
    auto waiter = std::async(std::launch::async, [&] {
        SamplePtr s;
        return a->GetBuffer(s);
    });
    ASSERT_TRUE(WaitFor([&] { return a->Waiters() == 1; }));
    held.reset();
    ASSERT_TRUE(Ready(waiter));
    EXPECT_EQ(waiter.get(), kOk);
}

// Decommit and begin-flush each let every waiter go, with their result.
TEST(MfAllocator, DecommitAndFlushWakeEveryWaiter) {
    struct Case {
        const char* what;
        Result expected;
    };
    for (Case c : {Case{"decommit", kNotCommitted}, Case{"flush", kFlushing}}) {
        SCOPED_TRACE(c.what);
        auto a = Committed(1, 16);
        SamplePtr held;
        ASSERT_EQ(a->GetBuffer(held), kOk);
        std::vector<std::future<Result>> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.push_back(std::async(std::launch::async, [&] {
                SamplePtr s;
                return a->GetBuffer(s);
            }));
        ASSERT_TRUE(WaitFor([&] { return a->Waiters() == 3; }));
        if (c.expected == kNotCommitted)
            a->Decommit();
        else
            a->BeginFlush();
        for (auto& w : waiters) {
            ASSERT_TRUE(Ready(w));
            EXPECT_EQ(w.get(), c.expected);
        }
        // The held buffer's memory stays valid until it comes back.
        std::fill(held->Pointer(), held->Pointer() + held->Size(), 7);
        held.reset();
        if (c.expected == kFlushing) {
            a->EndFlush();
            SamplePtr s;
            EXPECT_EQ(a->GetBuffer(s, MemAllocator::kNoWait), kOk);
        }
    }
}

// ---- Worker state and events: no wake-up is lost ----

TEST(MfWorker, AWakeSentWhileTheWorkerIsBusyIsSeenAtItsNextWait) {
    WorkerState state;
    state.Wake(); // nobody waits yet
    EXPECT_TRUE(state.WaitForWake(0ms));
    EXPECT_FALSE(state.WaitForWake(0ms)); // taken once
    Event autoReset(false);
    autoReset.Set();
    EXPECT_TRUE(autoReset.Wait(0ms));
    EXPECT_FALSE(autoReset.Wait(0ms));
    Event manual(true);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0ms));
    EXPECT_TRUE(manual.Wait(0ms));
}

TEST(MfWorker, PingPongOfWakesNeverHangs) {
    // Two threads hand a token back and forth 2000 times by Wake alone; a
    // single lost wake-up would leave both waiting past the deadline.
    WorkerThread worker("PingPong");
    WorkerState back;
    std::atomic<int> rounds{0};
    worker.Start([&](WorkerState& s) {
        while (s.WaitForWake()) {
            ++rounds;
            back.Wake();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        worker.Wake();
        ASSERT_TRUE(back.WaitForWake(kDeadline)) << "round " << i;
    }
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(rounds.load(), 2000);
}

// A body that sets others going at once (a source's stretch that ends and
// has another thread reposition it) must find its owner knowing its thread:
// asked then, the owner answered "no thread", the stop it sent went to the
// running body and nothing started again. The hook holds the owner between
// making the thread and storing it, long enough for a body that did not
// wait to run.
TEST(MfWorker, ABodyStartsOnlyOnceItsOwnerHoldsTheThread) {
    WorkerThread worker("Publish");
    Event ran(true);
    std::atomic<bool> ranInHook{false}, sawRunning{false}, sawItself{false};
    worker.SetStartHook([&] { ranInHook = ran.Wait(200ms); });
    ASSERT_TRUE(worker.Start([&](WorkerState& s) {
        sawRunning = worker.Running();
        sawItself = worker.IsCurrentThread();
        ran.Set();
        while (s.WaitForWake()) {
        }
    }));
    ASSERT_TRUE(ran.Wait(kDeadline));
    EXPECT_FALSE(ranInHook.load());
    EXPECT_TRUE(sawRunning.load());
    EXPECT_TRUE(sawItself.load());
    EXPECT_TRUE(worker.Stop());
}

TEST(MfWorker, AThreadThatDoesNotStopInTimeIsLetGoWithWhatItUses) {
    auto used = std::make_shared<int>(5);
    std::weak_ptr<int> watch = used;
    Event release(true);
    {
        WorkerThread worker("Stubborn");
        worker.Start(
            [&release, p = used.get()](WorkerState&) {
                release.Wait(10s);
                *p += 1; // still uses what it was given
            },
            used);
        used.reset();
        EXPECT_FALSE(worker.Stop(20)); // logged and let go
    }
    EXPECT_FALSE(watch.expired()); // kept alive for the thread
    release.Set();
    EXPECT_TRUE(WaitFor([&] { return watch.expired(); }));
}

// ---- Clocks ----

TEST(MfClock, TestClockSignalsAlarmsAsItIsTurned) {
    TestClock clock(0);
    auto once = std::make_shared<Event>(true);
    auto periodic = std::make_shared<Event>(false);
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(clock.AdviseTime(1000, 500, once, &c1), kOk); // due at 1500
    ASSERT_EQ(clock.AdvisePeriodic(100, 100, periodic, &c2), kOk);
    clock.SetTime(1499);
    EXPECT_FALSE(once->IsSet());
    EXPECT_TRUE(periodic->Wait(0ms));
    clock.SetTime(1500);
    EXPECT_TRUE(once->IsSet());
    clock.Advance(100);
    EXPECT_TRUE(periodic->Wait(0ms));
    EXPECT_EQ(clock.Unadvise(c2), kOk);
    clock.Advance(1000);
    EXPECT_FALSE(periodic->Wait(0ms));
    // An alarm for a time already passed is due at once.
    auto past = std::make_shared<Event>(true);
    uint32_t c3 = 0;
    clock.AdviseTime(0, 10, past, &c3);
    EXPECT_TRUE(past->IsSet());
}

TEST(MfClock, SystemClockAlarmsFireAndStopAfterUnadvise) {
    SystemClock clock;
    RefTime t0 = clock.GetTime();
    EXPECT_GE(clock.GetTime(), t0);
    auto once = std::make_shared<Event>(true);
    uint32_t cookie = 0;
    ASSERT_EQ(clock.AdviseTime(t0, 20 * kUnitsPerMillisecond, once, &cookie), kOk);
    ASSERT_TRUE(once->Wait(kDeadline));
    EXPECT_GE(clock.GetTime(), t0 + 20 * kUnitsPerMillisecond);
    auto tick = std::make_shared<Event>(false);
    uint32_t periodic = 0;
    ASSERT_EQ(clock.AdvisePeriodic(clock.GetTime(), 5 * kUnitsPerMillisecond, tick, &periodic),
              kOk);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tick->Wait(kDeadline)) << "tick " << i;
    EXPECT_EQ(clock.Unadvise(periodic), kOk);
    EXPECT_EQ(clock.Unadvise(periodic), kFalse);
}

// ---- The renderer base, through the harness ----

TEST(MfRenderer, APausedRendererHoldsItsFirstSampleUntilFlushed) {
    auto renderer = std::make_shared<NullVideoRenderer>();
    MfHarness h(renderer, test::Rgb24());
    ASSERT_TRUE(h.Connected());
    h.Pause();
    FilterState state;
    EXPECT_EQ(renderer->GetState(0, &state), kStateIntermediate);
    auto pushed = h.PushAsync(h.NewSample(0, 400000));
    EXPECT_EQ(renderer->GetState(10000, &state), kOk); // the pause completed
    EXPECT_EQ(state, FilterState::kPaused);
    EXPECT_TRUE(renderer->HoldsSample());
    EXPECT_FALSE(Ready(pushed, 0ms));
    // A seek of a paused graph: the begin-flush lets the held sample go.
    h.BeginFlush();
    ASSERT_TRUE(Ready(pushed));
    EXPECT_EQ(pushed.get(), Flow::kFlushing);
    h.EndFlush();
    EXPECT_EQ(renderer->RenderedSamples(), 0);
    // After the flush a paused renderer waits for a new first sample.
    EXPECT_EQ(renderer->GetState(0, &state), kStateIntermediate);
}

TEST(MfRenderer, PresentsEachSampleAtItsStreamTimeAndCountsLateOnes) {
    auto renderer = std::make_shared<NullVideoRenderer>();
    MfHarness h(renderer, test::Rgb24());
    ASSERT_TRUE(h.Connected());
    h.Clock().SetTime(5 * kUnitsPerSecond);
    h.Run(5 * kUnitsPerSecond); // stream time 0 is clock time 5 s
    auto pushed = h.PushAsync(h.NewSample(kUnitsPerSecond, 2 * kUnitsPerSecond));
    ASSERT_TRUE(h.Clock().WaitForAdvises(1, kDeadline));
    h.Clock().SetTime(6 * kUnitsPerSecond - 1);
    EXPECT_FALSE(Ready(pushed, 0ms));
    EXPECT_EQ(renderer->RenderedSamples(), 0);
    h.Clock().SetTime(6 * kUnitsPerSecond);
    ASSERT_TRUE(Ready(pushed));
    EXPECT_EQ(pushed.get(), Flow::kOk);
    EXPECT_EQ(renderer->RenderedSamples(), 1);
    EXPECT_EQ(renderer->LateSamples(), 0);
    // At 6 s a sample due at 5.5 s is late: shown at once and counted.
    auto late = h.NewSample(kUnitsPerSecond / 2, kUnitsPerSecond);
    EXPECT_EQ(h.Push(*late), Flow::kOk);
    EXPECT_EQ(renderer->LateSamples(), 1);
    EXPECT_EQ(renderer->RenderedSamples(), 2);
}

TEST(MfRenderer, AStopLetsASampleWaitingForItsTimeGo) {
    auto renderer = std::make_shared<NullVideoRenderer>();
    MfHarness h(renderer, test::Rgb24());
    h.Run(0);
    auto pushed = h.PushAsync(h.NewSample(kUnitsPerSecond, 2 * kUnitsPerSecond));
    ASSERT_TRUE(h.Clock().WaitForAdvises(1, kDeadline));
    renderer->Stop();
    ASSERT_TRUE(Ready(pushed));
    EXPECT_EQ(pushed.get(), Flow::kFlushing);
    EXPECT_EQ(h.Clock().PendingAdvises(), 0u); // the alarm was taken back
}

TEST(MfRenderer, EndOfStreamCompletesOncePerRun) {
    auto renderer = std::make_shared<NullVideoRenderer>();
    MfHarness h(renderer, test::Rgb24());
    auto completions = [&] {
        int n = 0;
        for (auto& e : h.Events())
            n += e.code == kEcComplete;
        return n;
    };
    h.Pause();
    h.PushEndOfStream(); // while paused: nothing yet
    EXPECT_EQ(completions(), 0);
    h.Run(0);
    EXPECT_EQ(completions(), 1);
    h.PushEndOfStream(); // a second end changes nothing
    EXPECT_EQ(completions(), 1);
    h.Stop();
    h.Run(0);
    h.PushEndOfStream();
    EXPECT_EQ(completions(), 2);
}

// ---- In-place chain and output queue ----

TEST(MfTransInPlace, PassesTheSameSamplesOnInOrderWithEndAndFlush) {
    auto filter = std::make_shared<test::IncrementFilter>(3);
    MfHarness h(filter, test::Rgb24(), 3);
    ASSERT_TRUE(h.Connected());
    h.Run(0);
    for (int i = 0; i < 3; ++i) {
        auto s = h.NewSample(i * 10, i * 10 + 10);
        std::fill(s->Pointer(), s->Pointer() + s->Size(), static_cast<uint8_t>(i));
        ASSERT_EQ(h.Push(*s), Flow::kOk);
    }
    for (int i = 0; i < 3; ++i) {
        SamplePtr got = h.Pull();
        ASSERT_TRUE(got);
        RefTime t0, t1;
        ASSERT_TRUE(got->GetTime(t0, t1));
        EXPECT_EQ(t0, i * 10);
        EXPECT_EQ(got->Pointer()[0], i + 3);
    }
    h.PushEndOfStream();
    EXPECT_TRUE(h.WaitForEndOfStream());
    // A flush clears the end of stream; then a stuck downstream is let go
    // by a begin-flush from upstream.
    h.BeginFlush();
    h.EndFlush();
    h.SetBlocking(true);
    auto pushed = h.PushAsync(h.NewSample(0, 1));
    ASSERT_TRUE(h.WaitUntilBlocked());
    h.BeginFlush();
    ASSERT_TRUE(Ready(pushed));
    EXPECT_EQ(pushed.get(), Flow::kFlushing);
}

TEST(MfOutputQueue, BeginFlushBypassesTheQueueAndABlockedDelivery) {
    auto renderer = std::make_shared<NullVideoRenderer>();
    MfHarness h(renderer, test::Rgb24(), 4);
    h.Pause(); // the renderer will hold the first sample
    {
        OutputQueue queue(renderer->Input());
        for (int i = 0; i < 3; ++i) {
            auto s = h.NewSample(i, i + 1);
            EXPECT_EQ(queue.Receive(*s), Flow::kOk); // never blocks the caller
        }
        ASSERT_TRUE(WaitFor([&] { return renderer->HoldsSample(); }));
        auto flushed = std::async(std::launch::async, [&] { queue.BeginFlush(); });
        ASSERT_TRUE(Ready(flushed));
        EXPECT_TRUE(queue.WaitIdle(kDeadline));
        EXPECT_EQ(queue.Waiting(), 0u);
        queue.EndFlush();
        // Order after the flush: samples then the end of stream.
        renderer->Run(0);
        auto s = h.NewSample(0, 1);
        queue.Receive(*s);
        queue.EndOfStream();
        ASSERT_TRUE(queue.WaitIdle(kDeadline));
    }
    EXPECT_EQ(renderer->RenderedSamples(), 1);
    EXPECT_EQ(renderer->CompletionsSent(), 1);
}

} // namespace
} // namespace orvik::mf
