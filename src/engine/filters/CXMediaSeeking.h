#pragma once

#include "platform/mf/MediaSeeking.h"

namespace orvik {

// The base of the engine's seeking objects: it answers the seeking
// interface for the filter or pin that hands the object out, so a query on
// the owner and a query on the object find the same seeking.
class CXMediaSeeking : public mf::MediaSeeking {
public:
    void* QueryInterface(const mf::InterfaceId& id) override {
        return id == kIid ? static_cast<mf::MediaSeeking*>(this) : nullptr;
    }
};

} // namespace orvik
