#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvik {

// A list of jobs done one after another on a worker thread of their own
// (a WorkerThread), in the order they were added. A job has up to three
// parts:
//  - `taken` runs on the worker, under the queue's lock, as the job leaves
//    the list: a short mark (a state flag) that whoever adds jobs sees
//    together with the list;
//  - `work` runs on the worker with no lock of the queue held;
//  - `done` is handed to the user-interface thread through the installed
//    poster once the work is over, and dropped when the queue has gone by
//    then. Where no poster is installed (the command line, tests without a
//    desktop) it runs on the worker right after the work, and never once
//    the queue has let a late worker go.
//
// The queue is made and destroyed on the user-interface thread (`done`
// learns that the queue has gone there). Destroying it drops the jobs that
// wait and stops the worker in three steps: stop state, wait up to the
// time-out, and a worker that does not end in time is logged as
// "<name>: Thread shutdown timeout" and left to finish its job on what it
// holds (its jobs hold what they use).
class JobQueue {
public:
    static constexpr int kStopTimeoutMs = 10000;

    struct Job {
        std::function<void()> taken;
        std::function<void()> work;
        std::function<void()> done;
    };

    // How results reach the user-interface thread: the desktop installs one
    // that posts to its event loop, and removes it (null) when it closes.
    using Poster = std::function<void(std::function<void()>)>;
    static void InstallPoster(Poster poster);
    static bool HasPoster();
    // Hands `call` to the installed poster; false (and `call` not run)
    // when none is installed. Any thread.
    static bool Post(std::function<void()> call);

    explicit JobQueue(std::string name, int stopTimeoutMs = kStopTimeoutMs);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Adds a job at the end of the list and wakes the worker.
    void Add(Job job);
    // Drops the jobs that wait (the one under way goes on).
    void Clear();
    // Jobs waiting (the one under way is no longer counted).
    int Waiting() const;
    // Whether a job is under way or waits.
    bool Busy() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    int stopTimeoutMs_;
};

} // namespace orvik
