#pragma once

#include <atomic>
#include <string>

namespace orvik {

// The filters of a kind are numbered in the order they are made, from 1,
// each kind on its own: the number names the filter ("Vol3") or its stream
// ("VideoStream2") in the graph and in the diagnostics log.
template <class Kind> int NextInstance() {
    static std::atomic<int> made{0};
    return ++made;
}

// "<prefix><number>" with the kind's next number.
template <class Kind> std::string InstanceName(const char* prefix) {
    return prefix + std::to_string(NextInstance<Kind>());
}

} // namespace orvik
