#pragma once

#include "platform/mf/BaseFilter.h"
#include "platform/mf/SourceStream.h"

#include <memory>
#include <vector>

namespace orvik::mf {

// A filter of source streams, one thread per output pin. Leaving the
// stopped state commits the allocators and starts the threads; Stop asks
// every thread to stop, decommits (which lets a thread waiting for a buffer
// go) and then waits for them.
class SourceFilter : public BaseFilter {
public:
    explicit SourceFilter(std::string className) : BaseFilter(std::move(className)) {}
    ~SourceFilter() override;

    int PinCount() const override { return static_cast<int>(streams_.size()); }
    Pin* GetPin(int index) override;
    SourceStream* Stream(int index) { return index < PinCount() ? streams_[index].get() : nullptr; }

    Result Pause() override;
    Result Stop() override;

protected:
    void AddStream(std::unique_ptr<SourceStream> stream) { streams_.push_back(std::move(stream)); }
    // Stops and drops every stream (the derived destructor calls it).
    void RemoveStreams();

    std::vector<std::unique_ptr<SourceStream>> streams_;
};

} // namespace orvik::mf
