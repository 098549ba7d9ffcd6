#pragma once

#include "platform/gdi/Rect.h"

#include <cstdint>

namespace orvik {

class DibSection;
class MediaFile;

// Makes `section` a 24-bit surface of the rectangle's size holding video
// frame `frame` of `mediaFile` (counted from its first frame), the whole frame
// scaled to that size: a scene's thumbnail. 0 when the surface cannot be made
// or the frame cannot be read; the image is then empty.
int LoadFromMediaFile(DibSection& section, MediaFile& mediaFile, int64_t frame, const Rect& rect);

} // namespace orvik
