#pragma once

#include "platform/mf/RefTime.h"

namespace orvik::mf {

// A quality message sent up the stream by a renderer: how late (proportion
// below 1000 means "send less") the stream is at `timestamp`.
struct Quality {
    enum class Type { kFlood, kFamine };
    Type type = Type::kFamine;
    long proportion = 1000;
    RefTime late = 0;
    RefTime timestamp = 0;
};

} // namespace orvik::mf
