#include "base/JobQueue.h"

#include "platform/sys/WorkerThread.h"

#include <deque>
#include <mutex>

namespace orvik {

namespace {

std::mutex posterLock;
JobQueue::Poster& InstalledPoster() {
    static JobQueue::Poster poster;
    return poster;
}

} // namespace

// What the worker uses; the worker holds it too, so a worker let go after a
// time-out still has it.
struct JobQueue::Shared {
    explicit Shared(std::string name) : worker(std::move(name)) {}

    mutable std::mutex lock; // the list and `busy`
    std::deque<Job> jobs;
    bool busy = false;
    // Whether the queue still lives: read on the user-interface thread by
    // what was posted there, cleared there by the destructor.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Held while a result runs on the worker (no poster), so that the
    // queue's end waits for it and a late worker runs none after.
    std::mutex deliverLock;
    bool letGo = false;
    WorkerThread worker;

    void Deliver(std::function<void()>& done) {
        if (!done)
            return;
        {
            // Handed over only where a poster takes it.
            std::lock_guard<std::mutex> hold(posterLock);
            if (InstalledPoster()) {
                InstalledPoster()([living = alive, done = std::move(done)] {
                    if (*living)
                        done();
                });
                return;
            }
        }
        std::lock_guard<std::mutex> hold(deliverLock);
        if (!letGo)
            done();
    }

    void Loop(WorkerState& state) {
        while (!state.StopRequested()) {
            Job job;
            bool got = false;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!jobs.empty()) {
                    job = std::move(jobs.front());
                    jobs.pop_front();
                    busy = got = true;
                    if (job.taken)
                        job.taken();
                }
            }
            if (!got) {
                state.WaitForWake();
                continue;
            }
            if (job.work)
                job.work();
            Deliver(job.done);
            // The job's parts go before the queue says it is idle: what
            // they hold is released by then.
            job = Job{};
            std::lock_guard<std::mutex> hold(lock);
            busy = false;
        }
    }
};

void JobQueue::InstallPoster(Poster poster) {
    std::lock_guard<std::mutex> hold(posterLock);
    InstalledPoster() = std::move(poster);
}

bool JobQueue::HasPoster() {
    std::lock_guard<std::mutex> hold(posterLock);
    return static_cast<bool>(InstalledPoster());
}

bool JobQueue::Post(std::function<void()> call) {
    std::lock_guard<std::mutex> hold(posterLock);
    if (!InstalledPoster())
        return false;
    InstalledPoster()(std::move(call));
    return true;
}

JobQueue::JobQueue(std::string name, int stopTimeoutMs)
    : shared_(std::make_shared<Shared>(std::move(name))), stopTimeoutMs_(stopTimeoutMs) {
    Shared* shared = shared_.get();
    shared_->worker.Start([shared](WorkerState& state) { shared->Loop(state); }, shared_);
}

JobQueue::~JobQueue() {
    Clear();
    *shared_->alive = false;
    if (!shared_->worker.Stop(stopTimeoutMs_)) {
        std::lock_guard<std::mutex> hold(shared_->deliverLock);
        shared_->letGo = true;
    }
}

void JobQueue::Add(Job job) {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->jobs.push_back(std::move(job));
    }
    shared_->worker.Wake();
}

void JobQueue::Clear() {
    std::deque<Job> dropped;
    std::lock_guard<std::mutex> hold(shared_->lock);
    dropped.swap(shared_->jobs);
}

int JobQueue::Waiting() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return static_cast<int>(shared_->jobs.size());
}

bool JobQueue::Busy() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->busy || !shared_->jobs.empty();
}

} // namespace orvik
