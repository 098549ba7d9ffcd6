#pragma once

#include "platform/mf/Flow.h"
#include "platform/mf/InputPin.h"
#include "platform/mf/MediaSample.h"
#include "platform/sys/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace orvik::mf {

// Decouples a filter from the pin downstream of it: samples, end of stream
// and new segments are queued in order and handed to `pin` on the queue's
// own thread. Receive answers at once with the last flow result the queue's
// thread got back (so an end of stream or an error downstream still stops
// the upstream). BeginFlush bypasses the queue: the queued samples are
// dropped and the flush goes to the pin at once, on the caller's thread,
// which lets a delivery blocked downstream go; EndFlush waits until the
// queue's thread is idle and passes the end of the flush.
//
// Receive, EndOfStream and NewSegment come on the upstream streaming
// thread; the flushes on the flushing thread. No queue lock is held while
// the pin is called.
class OutputQueue {
public:
    OutputQueue(InputPin& pin, std::string name = "OutputQueue");
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    Flow Receive(MediaSample& sample);
    void EndOfStream();
    void NewSegment(RefTime start, RefTime stop, double rate);
    void BeginFlush();
    void EndFlush();
    // Samples and events waiting to be delivered.
    size_t Waiting() const;
    // Waits until the queue's thread has delivered everything queued.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    struct Item {
        enum class Kind { kSample, kEndOfStream, kNewSegment } kind = Kind::kSample;
        SamplePtr sample;
        RefTime start = 0, stop = 0;
        double rate = 1.0;
    };
    void Loop(WorkerState& state);

    InputPin& pin_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Item> items_;
    bool flushing_ = false;
    bool busy_ = false;
    Flow last_ = Flow::kOk;
    WorkerThread thread_;
};

} // namespace orvik::mf
