// The job queue: jobs in order on one worker, results handed to the
// user-interface thread through the installed poster (or run on the worker
// where none is), waiting jobs dropped, and a worker that does not end in
// time let go with what its job holds. Every wait has a deadline.

#include "base/JobQueue.h"

#include "base/DiagnosticsLog.h"
#include "base/WorkerLatch.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orvik {
namespace {

// Posted calls kept for the test's thread to run, as the desktop's event
// loop runs them.
struct Mailbox {
    std::mutex lock;
    std::deque<std::function<void()>> calls;

    void Post(std::function<void()> call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(std::move(call));
    }
    size_t Size() {
        std::lock_guard<std::mutex> hold(lock);
        return calls.size();
    }
    int Run() {
        int ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (calls.empty())
                    return ran;
                call = std::move(calls.front());
                calls.pop_front();
            }
            call();
            ++ran;
        }
    }
};

// Installs the mailbox as the poster for the test's scope.
struct InstalledMailbox {
    Mailbox box;
    InstalledMailbox() {
        JobQueue::InstallPoster([this](std::function<void()> call) { box.Post(std::move(call)); });
    }
    ~InstalledMailbox() { JobQueue::InstallPoster(nullptr); }
};

} // namespace

TEST(JobQueue, RunsJobsInOrderOnItsWorkerAndDeliversOnItWithoutAPoster) {
    ASSERT_FALSE(JobQueue::HasPoster());
    const std::thread::id self = std::this_thread::get_id();
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> onOtherThread{0};
    {
        JobQueue queue("OrderTest");
        for (int i = 0; i < 20; ++i) {
            JobQueue::Job job;
            job.work = [&, i] {
                onOtherThread += std::this_thread::get_id() != self;
                std::lock_guard<std::mutex> hold(lock);
                order.push_back(i);
            };
            job.done = [&, i] {
                onOtherThread += std::this_thread::get_id() != self;
                std::lock_guard<std::mutex> hold(lock);
                // The result comes right after its own work.
                ASSERT_FALSE(order.empty());
                EXPECT_EQ(order.back(), i);
                order.push_back(100 + i);
            };
            queue.Add(std::move(job));
        }
        ASSERT_TRUE(test::WaitFor([&] { return !queue.Busy(); }));
        EXPECT_EQ(queue.Waiting(), 0);
    }
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[2 * i], i);
        EXPECT_EQ(order[2 * i + 1], 100 + i);
    }
    EXPECT_EQ(onOtherThread.load(), 40);
}

TEST(JobQueue, ResultsReachThePostersThreadAndADeadQueuesAreDropped) {
    InstalledMailbox posted;
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<int> worked{0};
    int delivered = 0;
    bool deliveredHere = true;
    auto job = [&] {
        JobQueue::Job j;
        j.work = [&] { ++worked; };
        j.done = [&] {
            ++delivered;
            deliveredHere = deliveredHere && std::this_thread::get_id() == self;
        };
        return j;
    };
    {
        JobQueue queue("PostTest");
        queue.Add(job());
        queue.Add(job());
        ASSERT_TRUE(test::WaitFor([&] { return posted.box.Size() == 2; }));
        EXPECT_EQ(worked.load(), 2);
        EXPECT_EQ(delivered, 0); // nothing runs until this thread runs it
        EXPECT_EQ(posted.box.Run(), 2);
        EXPECT_EQ(delivered, 2);
        EXPECT_TRUE(deliveredHere);

        queue.Add(job());
        ASSERT_TRUE(test::WaitFor([&] { return posted.box.Size() == 1; }));
    }
    // The queue went before its last result was run: it is dropped.
    EXPECT_EQ(posted.box.Run(), 1);
    EXPECT_EQ(worked.load(), 3);
    EXPECT_EQ(delivered, 2);
}

TEST(JobQueue, ClearDropsTheWaitingJobsAndTakenMarksTheJobUnderTheLock) {
    ClosedLatch hold("jobqueue.test");
    std::atomic<int> taken{0}, worked{0};
    JobQueue queue("ClearTest");
    for (int i = 0; i < 5; ++i) {
        JobQueue::Job job;
        job.taken = [&] { ++taken; };
        job.work = [&] {
            WorkerLatch::Pass("jobqueue.test");
            ++worked;
        };
        queue.Add(std::move(job));
    }
    ASSERT_TRUE(test::WaitFor([&] { return hold.Held(); }));
    // The first is under way: it is no longer waiting, and it was marked.
    EXPECT_EQ(taken.load(), 1);
    EXPECT_EQ(queue.Waiting(), 4);
    EXPECT_TRUE(queue.Busy());
    queue.Clear();
    EXPECT_EQ(queue.Waiting(), 0);
    EXPECT_TRUE(queue.Busy());
    hold.Open();
    ASSERT_TRUE(test::WaitFor([&] { return !queue.Busy(); }));
    EXPECT_EQ(worked.load(), 1);
    EXPECT_EQ(taken.load(), 1);
}

TEST(JobQueue, AJobThatDoesNotEndInTimeIsLoggedAndLetGoWithWhatItHolds) {
    OpenLog(test::Home(), 0);
    ClosedLatch hold("jobqueue.stubborn");
    auto used = std::make_shared<int>(5);
    std::weak_ptr<int> watch = used;
    std::atomic<bool> delivered{false};
    {
        JobQueue queue("StubbornQueue", 20);
        JobQueue::Job job;
        job.work = [used] {
            WorkerLatch::Pass("jobqueue.stubborn");
            *used += 1; // still uses what it holds
        };
        job.done = [&delivered] { delivered = true; };
        queue.Add(std::move(job));
        used.reset();
        ASSERT_TRUE(test::WaitFor([&] { return hold.Held(); }));
    }
    EXPECT_FALSE(watch.expired()); // kept alive for the worker
    hold.Open();
    EXPECT_TRUE(test::WaitFor([&] { return watch.expired(); }));
    // The queue was gone: its result was not run.
    EXPECT_FALSE(delivered.load());
    EXPECT_NE(test::ReadFile(LogPath()).find("StubbornQueue: Thread shutdown timeout\n"),
              std::string::npos);
}

} // namespace orvik
