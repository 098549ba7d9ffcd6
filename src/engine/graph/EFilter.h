#pragma once

#include "engine/graph/ComException.h"
#include "engine/graph/GraphMode.h"
#include "platform/mf/BaseFilter.h"
#include "platform/mf/Pin.h"

#include <memory>
#include <string>

namespace orvik {

class ClipList;
class EFilter;
class EGraphBuilder;
class VolumeList;

// A pin of a filter in the graph. It keeps the filter that owns it alive.
class EPin {
public:
    EPin() = default;
    EPin(std::shared_ptr<mf::BaseFilter> owner, mf::Pin* pin);

    explicit operator bool() const { return pin_ != nullptr; }
    mf::Pin* Get() const { return pin_; }
    mf::PinDirection QueryDirection() const;
    // The pin at the other end of the connection (empty when unconnected).
    EPin ConnectedTo() const;
    bool IsConnected() const;
    // The filter that owns the pin (a plain wrapper; "EPin::Filter" when
    // there is none).
    EFilter Filter() const;

private:
    std::shared_ptr<mf::BaseFilter> owner_;
    mf::Pin* pin_ = nullptr;
};

// One filter of the graph, held by value in its owner. The base holds the
// filter, the graph it was added to and the graph mode its owner stamped on
// it before the last LoadClips (the default after a reset). The graph is not owned:
// the owner keeps it alive as long as its wrappers hold filters of it.
class EFilter {
public:
    EFilter() = default;
    EFilter(std::shared_ptr<mf::BaseFilter> filter, EGraphBuilder* graph);
    EFilter(const EFilter& other) = default;
    virtual ~EFilter();

    // Shares another wrapper's filter.
    virtual void Assign(const EFilter& other);
    // Resets, takes `filter` and adds it to `graph` under Name() (fatal).
    virtual void Attach(std::shared_ptr<mf::BaseFilter> filter, EGraphBuilder& graph);
    // The name under which the filter joins the graph (empty: none).
    virtual const char* Name() const { return ""; }
    // Releases the control interfaces and the filter, forgets the graph.
    virtual void Reset();
    // Picks this filter's clips from the movie clip list and hands them over.
    virtual void LoadClips(const ClipList& list) { (void)list; }
    // Hands `list` over when `trackId` is the wrapper's own.
    virtual void SetVolumeList(VolumeList* list, int trackId) {
        (void)list;
        (void)trackId;
    }
    virtual void InitialSeek() {}
    virtual void SetPlayHint(int hint) { (void)hint; }
    // The file output compresses the pictures again in the board's 4:2:2
    // motion-JPEG: sources decode its chroma plainly (VideoDecompressor::
    // SetPlainChroma).
    virtual void SetPlainChroma(bool plain) { (void)plain; }
    // The mixer family: one more input pin.
    virtual bool AddPin();

    // Creates a stock filter by name and adds it to the graph.
    bool CoCreateInstance(const char* stockName, EGraphBuilder& graph);
    // The interface T of the filter ("QI %s" with its name on failure).
    template <class T> T* QueryInterface(bool fatal) const {
        T* p = filter_ ? mf::Query<T>(filter_.get()) : nullptr;
        if (!p)
            CheckResult(mf::kNoInterface, std::string("QI ") + T::kIid.name, fatal);
        return p;
    }
    int InputPinCount() const;
    int OutputPinCount() const;
    // The index-th pin of a direction, in filter order ("EFilter::GetPin").
    EPin GetPin(mf::PinDirection direction, int index) const;
    EPin Input(int index) const { return GetPin(mf::PinDirection::kInput, index); }
    EPin Output(int index) const { return GetPin(mf::PinDirection::kOutput, index); }
    // The name the filter has in the graph.
    std::string QueryName() const;
    // The graph that holds the filter ("EFilter::Graph" when none).
    EGraphBuilder* Graph() const;

    // This filter's output 0 to `target`'s input `input`, through converters
    // when needed.
    bool Connect(const EFilter& target, int input, bool fatal = false) const;
    bool ConnectDirect(const EFilter& target, int input, const mf::MediaType* type = nullptr,
                       bool fatal = false) const;
    // Renders output `output` with the graph's default chain.
    bool Render(int output = 0) const;
    // The last filter reached by following output pin 0 downstream.
    EFilter LastDownstream() const;
    // The filter connected to input pin 0 (empty when none).
    EFilter Upstream() const;
    // Puts this filter between `target` and the filter feeding its input 0.
    bool InsertBefore(const EFilter& target) const;
    // Writes the chain through this filter to the log.
    void Chain() const;

    explicit operator bool() const { return filter_ != nullptr; }
    const std::shared_ptr<mf::BaseFilter>& FilterPtr() const { return filter_; }
    mf::BaseFilter* Get() const { return filter_.get(); }
    GraphMode Mode() const { return mode_; }
    void SetMode(GraphMode mode) { mode_ = mode; }

protected:
    std::shared_ptr<mf::BaseFilter> filter_;
    EGraphBuilder* graph_ = nullptr;
    GraphMode mode_ = GraphMode::kDefault;
};

} // namespace orvik
