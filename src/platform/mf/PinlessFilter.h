#pragma once

#include "platform/mf/BaseFilter.h"

namespace orvik::mf {

// The base of a filter without pins that takes part in seeking (the volume
// filter, the CD filter): it plays along with the graph's clock rather than
// a stream, and the graph waits for its completion as for a renderer's.
class PinlessFilter : public BaseFilter {
public:
    using BaseFilter::BaseFilter;

    int PinCount() const override { return 0; }
    Pin* GetPin(int) override { return nullptr; }
    bool TakesPartInCompletion() override { return true; }
};

} // namespace orvik::mf
