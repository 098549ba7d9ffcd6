/*
 * Builds a short text key for a media type. Video-info types are keyed by size, depth, data rate
 * and frame time. Wave types are keyed by rate, channels and tag. Any other type is keyed by its
 * major, subtype and format names.
 */
#include "engine/filters/FormatKey.h"

#include <cstdio>
#include <cstdlib>

namespace orvik {

std::string FormatKey(const mf::MediaType& type) {
    char text[200];
    if (type.formatType == mf::FormatType::kVideoInfo) {
        const BitmapInfoHeader& h = type.video.header;
        std::string key;
        std::snprintf(text, sizeof text, "Video %d-%d-%d", static_cast<int>(h.width),
                      std::abs(static_cast<int>(h.height)), static_cast<int>(h.bitCount));
        key = text;
        // A 24-bit picture whose subtype is not RGB24 gets its subtype name appended, so it never
        // matches a plain RGB24 key.
        if (h.bitCount == 24 && type.subtype != mf::MediaType::kRgb24)
            key += " :-< " + type.SubtypeName();
        std::snprintf(text, sizeof text, " dr: %d, tpf: %d", static_cast<int>(type.video.bitRate),
                      static_cast<int>(type.video.avgTimePerFrame / mf::kUnitsPerMillisecond));
        return key + text;
    }
    if (type.formatType == mf::FormatType::kWaveFormat) {
        std::snprintf(text, sizeof text, "Audio %d-%d (%d)",
                      static_cast<int>(type.wave.samplesPerSec),
                      static_cast<int>(type.wave.channels), static_cast<int>(type.wave.tag));
        return text;
    }
    std::string key = type.MajorName();
    // A null subtype adds no middle part, giving "major / format".
    std::string subtype = type.subtype ? type.SubtypeName() : std::string();
    if (!subtype.empty())
        key += " / " + subtype;
    return key + " / " + type.FormatName();
}

} // namespace orvik
