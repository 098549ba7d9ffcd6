#pragma once

#include <cstring>

namespace orvik::mf {

// The identity of an interface for a query by id: its name, as the engine
// logs it ("QI IOrvikSequencer"). Two ids are the same interface when their
// names are equal.
struct InterfaceId {
    const char* name;

    bool operator==(const InterfaceId& other) const {
        return name == other.name || std::strcmp(name, other.name) == 0;
    }
};

} // namespace orvik::mf
