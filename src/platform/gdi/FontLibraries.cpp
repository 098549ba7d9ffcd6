// The versions of the libraries this layer wraps (LibraryVersions).
#include "platform/sys/LibraryVersions.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace orvik {

namespace {

std::vector<LibraryVersion> Report() {
    const unsigned fc = static_cast<unsigned>(FcGetVersion());
    return {
        {"FreeType", DottedVersion(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH)},
        {"HarfBuzz", hb_version_string()},
        {"Fontconfig", DottedVersion(fc / 10000, fc / 100 % 100, fc % 100)},
    };
}

const LibraryVersionReport report(&Report);

} // namespace

} // namespace orvik
