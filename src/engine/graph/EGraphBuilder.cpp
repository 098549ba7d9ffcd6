/*
 * A thin checked layer over mf::FilterGraph. Each call unwraps EPin values to raw pins and passes
 * the graph's result to CheckResult under a fixed operation name. When a pin or filter is empty,
 * the call substitutes kPointer instead of calling the graph.
 */
#include "engine/graph/EGraphBuilder.h"

namespace orvik {

// Delegates to the context constructor, copying whatever context the running services hold at
// construction time.
EGraphBuilder::EGraphBuilder() : EGraphBuilder(EngineContext::FromServices()) {}

EGraphBuilder::EGraphBuilder(const EngineContext& context)
    : context_(context), graph_(std::make_shared<mf::FilterGraph>()) {}

bool EGraphBuilder::AddFilter(const std::shared_ptr<mf::BaseFilter>& filter,
                              const std::string& name, bool fatal) {
    mf::Result r = filter ? graph_->AddFilter(filter, name) : mf::kPointer;
    return CheckResult(r, "EGraphBuilder::AddFilter", fatal);
}

EFilter EGraphBuilder::AddSourceFilter(const std::string& path, bool fatal) {
    std::shared_ptr<mf::BaseFilter> filter;
    // The path is used both as the source file and as the filter's name. A success result that
    // yields no filter still returns an empty wrapper.
    mf::Result r = graph_->AddSourceFilter(path, path, &filter);
    if (!CheckResult(r, "EGraphBuilder::AddSourceFilter " + path, fatal) || !filter)
        return EFilter();
    return EFilter(filter, this);
}

bool EGraphBuilder::Render(const EPin& out, bool fatal) {
    mf::Result r = out ? graph_->Render(*out.Get()) : mf::kPointer;
    return CheckResult(r, "IGraphBuilder::Render", fatal);
}

bool EGraphBuilder::Disconnect(const EPin& pin, bool fatal) {
    mf::Result r = pin ? graph_->Disconnect(*pin.Get()) : mf::kPointer;
    return CheckResult(r, "IGraphBuilder::Disconnect", fatal);
}

bool EGraphBuilder::ConnectDirect(const EPin& out, const EPin& in, const mf::MediaType* type,
                                  bool fatal) {
    // Both pins must be non-empty; otherwise kPointer is checked and false returned.
    mf::Result r = out && in ? graph_->ConnectDirect(*out.Get(), *in.Get(), type) : mf::kPointer;
    return CheckResult(r, "IGraphBuilder::ConnectDirect", fatal);
}

bool EGraphBuilder::Connect(const EPin& out, const EPin& in, bool fatal) {
    mf::Result r = out && in ? graph_->Connect(*out.Get(), *in.Get()) : mf::kPointer;
    return CheckResult(r, "IGraphBuilder::Connect", fatal);
}

} // namespace orvik
