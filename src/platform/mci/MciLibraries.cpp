// The versions of the libraries this layer wraps (LibraryVersions).
#include "platform/sys/LibraryVersions.h"

#include <cdio/version.h>
#include <fluidsynth.h>

namespace orvik {

namespace {

std::vector<LibraryVersion> Report() {
    // "2.1.0 x86_64-pc-linux-gnu": the version is the first word.
    std::string cdio = cdio_version_string;
    cdio = cdio.substr(0, cdio.find(' '));
    return {
        {"libcdio", cdio},
        {"FluidSynth", fluid_version_str()},
    };
}

const LibraryVersionReport report(&Report);

} // namespace

} // namespace orvik
