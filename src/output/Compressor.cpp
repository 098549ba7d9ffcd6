/*
 * Registers each compressor kind for archiving, gives each kind its file name extension, and
 * answers the installed compressor's size test, which opens that compressor again on every call.
 */
#include "output/Compressor.h"

#include "platform/avi/BitmapInfoHeader.h"
#include "platform/codec/VideoCompressor.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Compressor, RefObject, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(VfwCompressor, Compressor, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MpegSystemCompressor, Compressor, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MpegEditCompressor, Compressor, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(Mp4Compressor, Compressor, kVersionableSchema | 1)

void Compressor::Serialize(Archive&) {
    // A compressor keeps nothing of its own in an archive.
}

// Both MPEG-1 kinds write .mpg and the MP4 kind writes .mp4; the installed-compressor kind and any
// other kind fall to .avi.
const char* Compressor::Extension() const {
    switch (GetKind()) {
    case kMpegSystem:
    case kMpegEdit:
        return ".mpg";
    case kMp4:
        return ".mp4";
    default:
        return ".avi";
    }
}

int32_t VfwCompressor::CanCompress(int32_t width, int32_t height) const {
    // A size of zero or less is refused before any compressor is opened, and a compressor that
    // fails to open also answers 0.
    if (width <= 0 || height <= 0)
        return 0;
    std::unique_ptr<VideoCompressor> c = VideoCompressor::Open(fccType, fccHandler);
    return c && c->CanCompress(width, height) ? 1 : 0;
}

} // namespace orvik
