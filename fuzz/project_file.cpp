// Reads arbitrary bytes as a movie project file.
#include "base/RefObject.h"
#include "model/AssetManager.h"
#include "model/Movie.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Made once per process: a temporary folder holding the input file and the asset manager's cache
// and capture folders.
struct Place {
    std::string folder;
    std::string file;
    std::unique_ptr<orvik::AssetManager> manager;
    Place() {
        char pattern[] = "/tmp/orvik-fuzz-project-XXXXXX";
        folder = mkdtemp(pattern);
        file = folder + "/input.orv";
        manager = std::make_unique<orvik::AssetManager>(folder + "/cache", folder + "/capture");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so every input reuses one folder, one input path and one asset manager.
    static Place place;
    FILE* f = fopen(place.file.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    {
        // Scoped so the movie's reference is dropped before the sweep below.
        orvik::RefPtr<orvik::Movie> movie = new orvik::Movie;
        movie->OpenFromFile(place.file);
    }
    // Collects objects a partial or failed load left unreferenced, so they do not carry over into
    // the next input.
    orvik::RefObject::SweepOrphans();
    return 0;
}
