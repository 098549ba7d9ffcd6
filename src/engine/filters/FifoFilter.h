#pragma once

#include "engine/filters/IFifo.h"
#include "platform/mf/OutputQueue.h"
#include "platform/mf/TransInPlaceFilter.h"

#include <memory>
#include <mutex>

namespace orvik {

// Passes samples unchanged but delivers them downstream from a queue on a
// thread of its own, in front of a renderer: upstream and downstream are
// decoupled. The queue exists exactly while the filter is active with a
// connected output; samples, ends of stream, flushes and new segments go
// through it in order. Named "Fifo%d"; pins "Fifo Input" and "Fifo Output".
//
// Receive and the stream events come on the upstream streaming thread (the
// flushes on the flushing thread); Pause and Stop on the application thread.
// The queue is shared, so a streaming thread still inside it when Stop lets
// it go keeps it until it returns.
class FifoFilter : public mf::Answering<mf::TransInPlaceFilter, IFifo> {
public:
    FifoFilter();
    ~FifoFilter() override;

    mf::Result Pause() override;
    mf::Result Stop() override;
    mf::Flow Receive(mf::InputPin& pin, mf::MediaSample& sample) override;
    mf::Result EndOfStream(mf::InputPin& pin) override;
    mf::Result BeginFlush(mf::InputPin& pin) override;
    mf::Result EndFlush(mf::InputPin& pin) override;
    mf::Result NewSegment(mf::InputPin& pin, mf::RefTime start, mf::RefTime stop,
                          double rate) override;

    mf::Result GetQueueCount(int* count) override;

protected:
    mf::Result Transform(mf::MediaSample&) override { return mf::kOk; }

private:
    std::shared_ptr<mf::OutputQueue> Queue() const;

    mutable std::mutex queueMutex_;
    std::shared_ptr<mf::OutputQueue> queue_; // under queueMutex_
};

} // namespace orvik
