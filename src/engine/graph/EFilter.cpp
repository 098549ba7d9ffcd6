/*
 * Wraps graph filters and their pins in value types that share ownership of the underlying filter,
 * and routes graph-building calls through an EGraphBuilder. EPin holds a raw pin plus a shared
 * pointer to the filter that owns it. EFilter holds the filter, a graph pointer it does not own,
 * and a mode. The connection helpers look up this filter's output 0 and the target's input pin,
 * then hand both to the builder, which checks the result. The navigation methods walk pin
 * connections and rebuild a shared pointer with shared_from_this for each filter they reach.
 */
#include "engine/graph/EFilter.h"

#include "base/DiagnosticsLog.h"
#include "engine/filters/FormatKey.h"
#include "engine/graph/EGraphBuilder.h"
#include "platform/mf/StockFilters.h"

#include <utility>
#include <vector>

namespace orvik {

using mf::PinDirection;

// ---- EPin ----

EPin::EPin(std::shared_ptr<mf::BaseFilter> owner, mf::Pin* pin)
    : owner_(std::move(owner)), pin_(pin) {}

mf::PinDirection EPin::QueryDirection() const {
    // A missing pin is reported through CheckResult, but the call still answers kInput, so callers
    // always get a direction.
    if (!pin_)
        CheckResult(mf::kPointer, "QueryDirection");
    return pin_ ? pin_->Direction() : PinDirection::kInput;
}

EPin EPin::ConnectedTo() const {
    mf::Pin* peer = pin_ ? pin_->ConnectedTo() : nullptr;
    if (!peer)
        return EPin();
    // The peer's filter is re-shared with shared_from_this, so the returned pin keeps its own
    // owner alive independently of this pin's owner.
    return EPin(peer->Filter().shared_from_this(), peer);
}

bool EPin::IsConnected() const {
    return pin_ && pin_->IsConnected();
}

EFilter EPin::Filter() const {
    if (!pin_) {
        CheckResult(mf::kPointer, "EPin::Filter");
        return EFilter();
    }
    // The wrapper gets no graph pointer, so Graph() on it reports kNotInGraph and its Connect,
    // ConnectDirect, Render and InsertBefore return false.
    return EFilter(pin_->Filter().shared_from_this(), nullptr);
}

// ---- EFilter ----

EFilter::EFilter(std::shared_ptr<mf::BaseFilter> filter, EGraphBuilder* graph)
    : filter_(std::move(filter)), graph_(graph) {}

EFilter::~EFilter() = default;

void EFilter::Assign(const EFilter& other) {
    // The virtual Reset runs first so a derived wrapper can release its own interfaces. Only the
    // filter and graph are copied; the mode stays at the default that Reset set.
    Reset();
    filter_ = other.filter_;
    graph_ = other.graph_;
}

void EFilter::Attach(std::shared_ptr<mf::BaseFilter> filter, EGraphBuilder& graph) {
    Reset();
    filter_ = std::move(filter);
    graph_ = &graph;
    // Name() is virtual, so the filter joins the graph under the derived wrapper's name; the
    // trailing true is AddFilter's fatal flag. filter_ and graph_ are already stored whatever
    // AddFilter returns.
    graph.AddFilter(filter_, Name(), true);
}

void EFilter::Reset() {
    filter_.reset();
    graph_ = nullptr;
    // The mode is cleared as well, so a reset wrapper needs SetMode again before a LoadClips that
    // depends on it.
    mode_ = GraphMode::kDefault;
}

bool EFilter::AddPin() {
    // Base behaviour for filters whose pin count is fixed: the call logs and refuses. EAudioMixer
    // and EMultiplexor override it.
    LogMessage("EMixer::AddPin UNEXPECTED\n");
    return false;
}

bool EFilter::CoCreateInstance(const char* stockName, EGraphBuilder& graph) {
    Reset();
    std::shared_ptr<mf::BaseFilter> filter = mf::StockFilters::Create(stockName);
    // Unlike Attach, the filter is stored only after the graph accepts it, so on any failure the
    // wrapper stays empty and false is returned. The stock name doubles as the name in the graph.
    if (!CheckResult(filter ? mf::kOk : mf::kNotFound, "EFilter::CoCreateInstance"))
        return false;
    if (!graph.AddFilter(filter, stockName))
        return false;
    filter_ = std::move(filter);
    graph_ = &graph;
    return true;
}

int EFilter::InputPinCount() const {
    return filter_ ? filter_->CountPins(PinDirection::kInput) : 0;
}

int EFilter::OutputPinCount() const {
    return filter_ ? filter_->CountPins(PinDirection::kOutput) : 0;
}

EPin EFilter::GetPin(mf::PinDirection direction, int index) const {
    // A null filter and an out-of-range index both end in a kNotFound report and an empty pin.
    mf::Pin* pin = filter_ ? filter_->FindPin(direction, index) : nullptr;
    if (!pin) {
        CheckResult(mf::kNotFound, "EFilter::GetPin");
        return EPin();
    }
    return EPin(filter_, pin);
}

std::string EFilter::QueryName() const {
    return filter_ ? filter_->Name() : std::string();
}

EGraphBuilder* EFilter::Graph() const {
    if (!graph_)
        CheckResult(mf::kNotInGraph, "EFilter::Graph");
    return graph_;
}

bool EFilter::Connect(const EFilter& target, int input, bool fatal) const {
    EGraphBuilder* graph = Graph();
    if (!graph)
        return false;
    // Only output 0 of this filter is ever used. If either lookup fails, the short-circuit skips
    // the builder and returns false; GetPin has already reported kNotFound.
    EPin out = Output(0);
    EPin in = target.Input(input);
    return out && in && graph->Connect(out, in, fatal);
}

bool EFilter::ConnectDirect(const EFilter& target, int input, const mf::MediaType* type,
                            bool fatal) const {
    EGraphBuilder* graph = Graph();
    if (!graph)
        return false;
    EPin out = Output(0);
    EPin in = target.Input(input);
    // Same as Connect, but it asks the builder for a direct link and passes the optional media
    // type through unchanged.
    return out && in && graph->ConnectDirect(out, in, type, fatal);
}

bool EFilter::Render(int output) const {
    EGraphBuilder* graph = Graph();
    if (!graph)
        return false;
    EPin out = Output(output);
    // A missing output pin returns false without calling the builder.
    return out && graph->Render(out);
}

EFilter EFilter::LastDownstream() const {
    std::shared_ptr<mf::BaseFilter> f = filter_;
    // Follows output 0 from filter to filter until it reaches an unconnected output or a filter
    // with no output 0. For example, A->B->C started from A gives C; an unconnected filter gives
    // itself. The result carries this wrapper's graph pointer.
    while (f) {
        mf::Pin* out = f->FindPin(PinDirection::kOutput, 0);
        mf::Pin* peer = out ? out->ConnectedTo() : nullptr;
        if (!peer)
            break;
        f = peer->Filter().shared_from_this();
    }
    return EFilter(f, graph_);
}

EFilter EFilter::Upstream() const {
    mf::Pin* in = filter_ ? filter_->FindPin(PinDirection::kInput, 0) : nullptr;
    mf::Pin* peer = in ? in->ConnectedTo() : nullptr;
    if (!peer)
        return EFilter();
    // Unlike EPin::Filter, the upstream wrapper shares this wrapper's graph, so it can connect
    // directly.
    return EFilter(peer->Filter().shared_from_this(), graph_);
}

bool EFilter::InsertBefore(const EFilter& target) const {
    EGraphBuilder* graph = Graph();
    if (!graph || !target)
        return false;
    // Given U->T on T's input 0, the method unlinks both ends and then links U's output 0 to this
    // filter's input 0, and this filter's output 0 to T's input 0, both without converters. If T's
    // input 0 is unfed, nothing changes and false is returned.
    EPin targetIn = target.Input(0);
    EPin upOut = targetIn.ConnectedTo();
    if (!upOut)
        return false;
    EFilter up = upOut.Filter();
    // Each pin of the old link is disconnected separately, upstream end first.
    graph->Disconnect(upOut);
    graph->Disconnect(targetIn);
    EPin myIn = Input(0);
    EPin myOut = Output(0);
    return myIn && myOut && graph->ConnectDirect(up.Output(0), myIn) &&
           graph->ConnectDirect(myOut, targetIn);
}

void EFilter::Chain() const {
    // Logs the chain through this filter. It first climbs through input 0 and records, for each
    // upstream filter, which of its outputs feeds the filter below. It then prints those filters
    // top-down, followed by this filter and everything below it along output 0.
    if (!filter_)
        return;
    // Up to the top, remembering which output of each filter leads down.
    struct Step {
        std::shared_ptr<mf::BaseFilter> filter;
        int output;
    };
    std::vector<Step> up;
    std::shared_ptr<mf::BaseFilter> f = filter_;
    for (;;) {
        mf::Pin* in = f->FindPin(PinDirection::kInput, 0);
        mf::Pin* peer = in ? in->ConnectedTo() : nullptr;
        if (!peer)
            break;
        std::shared_ptr<mf::BaseFilter> u = peer->Filter().shared_from_this();
        // An upstream filter may have several outputs, and the one whose peer is our input is the
        // branch to print. If none matches, the method logs and returns before printing any filter
        // line.
        int leads = -1;
        for (int i = 0, n = u->CountPins(PinDirection::kOutput); i < n; ++i) {
            mf::Pin* out = u->FindPin(PinDirection::kOutput, i);
            if (out && out->ConnectedTo() == in) {
                leads = i;
                break;
            }
        }
        if (leads < 0) {
            LogMessage("Chain: oops\n");
            return;
        }
        up.push_back({u, leads});
        f = u;
    }
    LogMessage("Chain: \n");
    // Prints one filter with its pin counts and, when the given output is connected, the format
    // key of that connection; this filter's line is framed by asterisks. It returns the output's
    // peer pin for the downward walk.
    auto dump = [this](const std::shared_ptr<mf::BaseFilter>& filter, int output) {
        const char* marker = filter == filter_ ? " ** " : "    ";
        mf::Pin* out = filter->FindPin(PinDirection::kOutput, output);
        std::string key;
        if (out && out->IsConnected())
            key = FormatKey(out->ConnectionMediaType());
        LogMessage("%s%s%s I:%d, O:%d %s\n", marker, filter->Name().c_str(), marker,
                   filter->CountPins(PinDirection::kInput),
                   filter->CountPins(PinDirection::kOutput), key.c_str());
        return out ? out->ConnectedTo() : nullptr;
    };
    // up was filled bottom-up, so iterating in reverse prints the topmost filter first.
    for (auto it = up.rbegin(); it != up.rend(); ++it)
        dump(it->filter, it->output);
    // Below this filter only output 0 is followed, whatever output fed it.
    f = filter_;
    while (f) {
        mf::Pin* next = dump(f, 0);
        if (!next)
            break;
        f = next->Filter().shared_from_this();
    }
}

} // namespace orvik
