#pragma once

#include "platform/mf/BaseFilter.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvik {

// The registration entries of the system's own filters: name, class
// identifier and creation function. The engine constructs its filters
// directly; the entries let a graph tool find them by name. The table is
// made once and never changes.
struct FilterRegistration {
    const char* name;
    const char* classId;
    std::function<std::shared_ptr<mf::BaseFilter>()> create;

    static const std::vector<FilterRegistration>& All();
    // A new filter registered under `name`, or null.
    static std::shared_ptr<mf::BaseFilter> Create(const std::string& name);
};

} // namespace orvik
