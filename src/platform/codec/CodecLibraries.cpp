// The versions of the libraries this layer wraps (LibraryVersions).
#include "platform/sys/LibraryVersions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <jconfig.h>

namespace orvik {

namespace {

// Splits FFmpeg's packed version integer into major, minor and micro with the library's own
// macros.
std::string AvVersion(unsigned v) {
    return DottedVersion(AV_VERSION_MAJOR(v), AV_VERSION_MINOR(v), AV_VERSION_MICRO(v));
}

std::vector<LibraryVersion> Report() {
    // A compile-time number packed in decimal, major times a million plus minor times a thousand
    // plus micro: 3000001 gives 3, 0, 1.
    const unsigned jpeg = LIBJPEG_TURBO_VERSION_NUMBER;
    // The FFmpeg entries call the libraries' version functions, so they report the libraries
    // linked at run time, while libjpeg-turbo's comes from the header built against.
    return {
        {"FFmpeg libavcodec", AvVersion(avcodec_version())},
        {"FFmpeg libavformat", AvVersion(avformat_version())},
        {"FFmpeg libavutil", AvVersion(avutil_version())},
        {"FFmpeg libswresample", AvVersion(swresample_version())},
        {"FFmpeg libswscale", AvVersion(swscale_version())},
        {"libjpeg-turbo", DottedVersion(jpeg / 1000000, jpeg / 1000 % 1000, jpeg % 1000)},
    };
}

// Gets a pointer to Report rather than its result, so the version calls run only when Report is
// invoked.
const LibraryVersionReport report(&Report);

} // namespace

} // namespace orvik
