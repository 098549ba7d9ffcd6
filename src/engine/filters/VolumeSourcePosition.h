#pragma once

#include "engine/filters/ASourcePosition.h"

#include <functional>

namespace orvik {

// The volume filter's seeking: a change of positions also hands the new
// start to the filter as the movie position at which the graph starts.
class VolumeSourcePosition : public ASourcePosition {
public:
    explicit VolumeSourcePosition(std::function<void(mf::RefTime)> onStart)
        : onStart_(std::move(onStart)) {}

protected:
    // Application thread, no lock of this object held.
    void OnPositionsChanged(mf::RefTime start) override { onStart_(start); }

private:
    std::function<void(mf::RefTime)> onStart_;
};

} // namespace orvik
