#include "engine/filters/MultiplexorFilter.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<int> multiplexorFilterInstances{0};
} // namespace

MultiplexorFilter::MultiplexorFilter() : MixerFilter("Mplex", ++multiplexorFilterInstances, 0) {}

void* MultiplexorFilter::QueryInterface(const mf::InterfaceId& id) {
    if (id == IMultiplexor::kIid)
        return static_cast<IMultiplexor*>(this);
    return MixerFilter::QueryInterface(id);
}

} // namespace orvik
