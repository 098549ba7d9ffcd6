#pragma once

#include "platform/mf/TransformFilter.h"

namespace orvik {

// Converts uncompressed 24-bit frames of any size to the frame size the
// downstream pin asks for, with nearest-neighbour DibScale. Its output
// offers a video type without subtype or format, so the downstream pin's
// own type settles the size. Named "Scaler".
//
// Transform runs on the upstream streaming thread under the transform
// base's streaming lock.
class ScalerFilter : public mf::TransformFilter {
public:
    ScalerFilter() : TransformFilter("Scaler") {}

    // Uncompressed RGB of 24 bits.
    static bool IsRgb24(const mf::MediaType& type);

protected:
    mf::Result CheckInputType(const mf::MediaType& in) override;
    mf::Result CheckTransform(const mf::MediaType& in, const mf::MediaType& out) override;
    mf::Result GetOutputType(int position, mf::MediaType& out) override;
    mf::Result DecideOutputBuffers(mf::AllocatorProperties& properties) override;
    mf::Result Transform(mf::MediaSample& in, mf::MediaSample& out) override;
};

} // namespace orvik
