// The versions of the libraries this layer wraps (LibraryVersions).
#include "platform/sys/LibraryVersions.h"

#include <SDL2/SDL_version.h>
#include <alsa/asoundlib.h>

namespace orvik {

namespace {

std::vector<LibraryVersion> Report() {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    return {
        {"SDL", DottedVersion(sdl.major, sdl.minor, sdl.patch)},
        {"ALSA", snd_asoundlib_version()},
    };
}

const LibraryVersionReport report(&Report);

} // namespace

} // namespace orvik
