/*
 * Reads the EXIF orientation (1 to 8) of a JPEG file or a bare TIFF structure, with 0 for anything
 * unreadable. JpegExifOrientation walks the JPEG segments from the start-of-image marker to the
 * first APP1 segment that begins "Exif\0\0". It then hands the rest of that segment to
 * TiffOrientation, which looks for the orientation entry in the first picture directory. Every
 * offset and length is checked against the buffer before it is read.
 */
#include "imaging/ExifOrientation.h"

#include <cstring>

namespace orvik {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

// Reads the TIFF structure's numbers in its own byte order.
struct TiffBytes {
    const uint8_t* data;
    size_t size;
    bool bigEndian;

    // Written as count <= size - at rather than at + count <= size, so a huge offset from the file
    // cannot wrap around.
    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    uint16_t U16(size_t at) const {
        return bigEndian ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                         : static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    }
    uint32_t U32(size_t at) const {
        const uint32_t first = U16(at), second = U16(at + 2);
        // The halves are read in the file's order: little-endian 08 00 00 00 gives first = 8,
        // second = 0, so 8.
        return bigEndian ? (first << 16 | second) : (second << 16 | first);
    }
};

} // namespace

int TiffOrientation(const uint8_t* data, size_t size) {
    if (!data || size < 8)
        return 0;
    TiffBytes t{data, size, false};
    if (data[0] == 'M' && data[1] == 'M')
        t.bigEndian = true;
    else if (data[0] != 'I' || data[1] != 'I')
        return 0;
    if (t.U16(2) != 42)
        return 0;
    // The first directory's offset, counted from the TIFF header's start; it may point anywhere,
    // so it is checked before its entry count is read.
    const size_t directory = t.U32(4);
    if (!t.Has(directory, 2))
        return 0;
    const size_t entries = t.U16(directory);
    for (size_t i = 0; i < entries; ++i) {
        // Each directory entry is 12 bytes: tag, type, count, then a 4-byte value field.
        const size_t at = directory + 2 + 12 * i;
        if (!t.Has(at, 12))
            return 0;
        if (t.U16(at) != kOrientationTag)
            continue;
        // One SHORT, held in the first two bytes of the value field.
        if (t.U16(at + 2) != kShortType || t.U32(at + 4) != 1)
            return 0;
        const int value = t.U16(at + 8);
        return value >= 1 && value <= 8 ? value : 0;
    }
    return 0;
}

int JpegExifOrientation(const uint8_t* data, size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    size_t at = 2;
    // Four bytes are needed here: the marker and a two-byte length.
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return 0;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // a fill byte before the marker
            ++at;
            continue;
        }
        // The picture data, or the end of the picture: no segments follow.
        if (marker == 0xDA || marker == 0xD9)
            return 0;
        // Markers that stand alone, without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The big-endian length counts its own two bytes, so a value below 2 is malformed.
        const size_t length = static_cast<size_t>(data[at + 2] << 8 | data[at + 3]);
        if (length < 2)
            return 0;
        const size_t body = at + 4, bodySize = length - 2;
        // body is at most size because of the loop's test, so this subtraction cannot wrap.
        if (bodySize > size - body)
            return 0;
        static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && bodySize >= sizeof kExif &&
            std::memcmp(data + body, kExif, sizeof kExif) == 0)
            return TiffOrientation(data + body + sizeof kExif, bodySize - sizeof kExif);
        at = body + bodySize;
    }
    return 0;
}

} // namespace orvik
