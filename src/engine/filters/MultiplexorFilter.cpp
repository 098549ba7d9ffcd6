/*
 * Builds a mixer that has no inputs, named from the "Mplex" prefix.
 */
#include "engine/filters/MultiplexorFilter.h"

#include "engine/filters/InstanceName.h"

namespace orvik {

MultiplexorFilter::MultiplexorFilter() : Answering(InstanceName<MultiplexorFilter>("Mplex"), 0) {}

} // namespace orvik
