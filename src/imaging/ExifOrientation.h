#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

// How a camera says its picture is to be turned: the orientation tag
// (0x0112) of the first picture directory of the EXIF block a JPEG file
// carries in an APP1 segment ("Exif\0\0" and then a TIFF structure of
// either byte order). 1 is upright as stored; 2 to 8 are the mirrorings and
// quarter turns of the EXIF standard. 0 when the bytes are no JPEG or hold
// no readable tag.
//
// `data` is the start of the file (the segments before the picture data;
// the caller need not give more than the first 128 KiB). Nothing is read
// outside it, whatever the lengths and offsets in it say.
int JpegExifOrientation(const uint8_t* data, size_t size);

// The same tag read from a TIFF structure alone (the EXIF block's body).
int TiffOrientation(const uint8_t* data, size_t size);

} // namespace orvik
