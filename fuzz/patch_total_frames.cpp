// Arbitrary bytes as a file the sound-only frame-count patch is given: it
// reads the main header and may rewrite it, and must never do more.
#include "media/MediaFiles.h"
#include "output/PatchTotalFrames.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath() {
    static const std::string path =
        "/tmp/orvik-fuzz-patch-" + std::to_string(static_cast<long>(getpid())) + ".avi";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvik::ReleaseMediaFiles();
    FILE* f = fopen(InputPath().c_str(), "wb");
    if (!f)
        return 0;
    bool ok = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !ok)
        return 0;
    orvik::PatchTotalFrames(InputPath());
    orvik::ReleaseMediaFiles();
    unlink(InputPath().c_str());
    return 0;
}
