#pragma once

// A one-filter harness for the streaming framework: a push pin feeds the
// filter's input (the test's thread, or a helper thread, acts as the
// upstream streaming thread), a pull pin takes what comes out of its
// output, and a test clock that the test turns by hand is the filter's
// clock. Events the filter sends are recorded.

#include "platform/mf/BaseFilter.h"
#include "platform/mf/EventSink.h"
#include "platform/mf/TestClock.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik::test {

class MfHarness : public mf::EventSink {
public:
    struct Event {
        long code;
        intptr_t param1, param2;
        mf::BaseFilter* sender;
    };

    // Connects a push pin offering `inputType` to the filter's first input
    // (when it has one) and the filter's first output (when it has one) to
    // a pull pin that takes any type. `buffers` × `bufferSize` is the push
    // side's allocator when the filter's input does not decide otherwise.
    MfHarness(std::shared_ptr<mf::BaseFilter> filter, const mf::MediaType& inputType,
              int buffers = 4, size_t bufferSize = 0);
    ~MfHarness() override;

    bool Connected() const { return connected_; }
    mf::BaseFilter& Filter() { return *filter_; }
    mf::TestClock& Clock() { return *clock_; }
    std::shared_ptr<mf::TestClock> ClockPtr() { return clock_; }

    mf::Result Pause();
    mf::Result Run(mf::RefTime start = 0);
    mf::Result Stop();

    // A buffer of the push side's allocator with these times and `bytes`
    // of data (zero bytes: the whole buffer).
    mf::SamplePtr NewSample(mf::RefTime start, mf::RefTime stop, size_t bytes = 0);
    mf::Flow Push(mf::MediaSample& sample);
    // Pushes on a helper thread (for calls that block).
    std::future<mf::Flow> PushAsync(mf::SamplePtr sample);
    mf::Result PushEndOfStream();
    mf::Result BeginFlush();
    mf::Result EndFlush();

    // The next sample out of the filter, waiting up to `timeout`.
    mf::SamplePtr Pull(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    size_t Waiting() const;
    int EndOfStreams() const;
    bool WaitForEndOfStream(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // While on, the pull pin's receive blocks until the next BeginFlush
    // (a stand-in for a stuck downstream).
    void SetBlocking(bool on);
    bool WaitUntilBlocked(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::vector<Event> Events() const;
    void NotifyEvent(long code, intptr_t param1, intptr_t param2, mf::BaseFilter* sender) override;

    class PushFilter;
    class PullFilter;

private:
    std::shared_ptr<mf::BaseFilter> filter_;
    std::shared_ptr<mf::TestClock> clock_ = std::make_shared<mf::TestClock>();
    std::shared_ptr<PushFilter> push_;
    std::shared_ptr<PullFilter> pull_;
    bool connected_ = false;
    mutable std::mutex eventMutex_;
    std::vector<Event> events_;
};

} // namespace orvik::test
