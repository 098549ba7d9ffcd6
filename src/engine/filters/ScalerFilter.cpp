/*
 * Accepts only uncompressed 24-bit RGB video on both pins and scales each input frame into its
 * output buffer with DibScale. The frame sizes come from the two pins' connection headers.
 */
#include "engine/filters/ScalerFilter.h"

#include "imaging/Dib.h"
#include "imaging/DibScale.h"

#include <algorithm>

namespace orvik {

using namespace mf;

bool ScalerFilter::IsRgb24(const MediaType& type) {
    return type.IsVideo() && type.subtype == MediaType::kRgb24 &&
           type.formatType == FormatType::kVideoInfo && type.video.header.bitCount == 24 &&
           type.video.header.compression == 0;
}

Result ScalerFilter::CheckInputType(const MediaType& in) {
    return IsRgb24(in) ? kOk : kTypeNotAccepted;
}

Result ScalerFilter::CheckTransform(const MediaType& in, const MediaType& out) {
    return IsRgb24(in) && IsRgb24(out) ? kOk : kTypeNotAccepted;
}

// Offers one type, a bare video major type, so the downstream pin's proposal fixes the format and
// size; any position but 0 ends the list.
Result ScalerFilter::GetOutputType(int position, MediaType& out) {
    if (position != 0)
        return kFalse;
    out = MediaType();
    out.major = MajorType::kVideo;
    return kOk;
}

Result ScalerFilter::DecideOutputBuffers(AllocatorProperties& properties) {
    if (!output_.IsConnected())
        return kUnexpected;
    MediaType t = output_.ConnectionMediaType();
    properties.buffers = 1;
    // Takes the larger of the declared sample size and the size computed from the header, so the
    // buffer holds the whole frame even when sampleSize is smaller.
    properties.bufferSize = std::max<size_t>(t.sampleSize, Dib::ImageSizeOf(t.video.header));
    return kOk;
}

Result ScalerFilter::Transform(MediaSample& in, MediaSample& out) {
    out.CopyPropertiesFrom(in);
    BitmapInfoHeader inHeader = input_.ConnectionMediaType().video.header;
    BitmapInfoHeader outHeader = output_.ConnectionMediaType().video.header;
    // A sample shorter than its header's image size is refused, so the attached images lie inside
    // the sample buffers.
    if (Dib::ImageSizeOf(inHeader) > in.Size() || Dib::ImageSizeOf(outHeader) > out.Size())
        return kFail;
    Dib source, target;
    source.Attach(&inHeader, in.Pointer());
    target.Attach(&outHeader, out.Pointer());
    DibScale(target, source, 0);
    out.SetActualDataLength(Dib::ImageSizeOf(outHeader));
    return kOk;
}

} // namespace orvik
