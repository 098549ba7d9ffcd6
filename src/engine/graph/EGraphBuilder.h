#pragma once

#include "engine/graph/EFilter.h"
#include "engine/graph/EngineContext.h"
#include "platform/mf/FilterGraph.h"

#include <memory>
#include <string>

namespace orvik {

// The engine's side of a filter graph: every building call goes through the
// result check under its own operation name. The graph lives as long as
// this object (and the wrappers that still share its filters). The filters
// it builds take what they need of the program from its context.
class EGraphBuilder {
public:
    // A graph in the running program's context as it stands now.
    EGraphBuilder();
    explicit EGraphBuilder(const EngineContext& context);
    EGraphBuilder(const EGraphBuilder&) = delete;
    EGraphBuilder& operator=(const EGraphBuilder&) = delete;

    mf::FilterGraph& Graph() { return *graph_; }
    const std::shared_ptr<mf::FilterGraph>& GraphPtr() const { return graph_; }
    const EngineContext& Context() const { return context_; }

    bool AddFilter(const std::shared_ptr<mf::BaseFilter>& filter, const std::string& name,
                   bool fatal = false);
    // The stock source of `path` as a plain wrapper (empty on failure).
    EFilter AddSourceFilter(const std::string& path, bool fatal = false);
    bool Render(const EPin& out, bool fatal = false);
    bool Disconnect(const EPin& pin, bool fatal = false);
    // Exactly these two pins; never inserts a converter.
    bool ConnectDirect(const EPin& out, const EPin& in, const mf::MediaType* type = nullptr,
                       bool fatal = false);
    // The graph may insert converters.
    bool Connect(const EPin& out, const EPin& in, bool fatal = false);

private:
    EngineContext context_;
    std::shared_ptr<mf::FilterGraph> graph_;
};

} // namespace orvik
