// Reads arbitrary bytes as the list of recent projects, and adds one to it.
#include "app/ProjectFiles.h"
#include "platform/fs/Places.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Made once per process: a temporary folder set as ORVIK_HOME.
struct Place {
    std::string folder;
    Place() {
        char pattern[] = "/tmp/orvik-fuzz-recent-XXXXXX";
        folder = mkdtemp(pattern);
        setenv("ORVIK_HOME", folder.c_str(), 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Place place;
    // Initialised after place, so the config folder is found with ORVIK_HOME already set; the
    // folder is made only once.
    static bool made = orvik::Places::EnsureFolder(orvik::Places::ConfigFolder());
    if (!made)
        return 0;
    const std::string list = orvik::RecentProjects::ListPath();
    FILE* f = fopen(list.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    std::vector<std::string> read = orvik::RecentProjects::Load();
    // However many entries the file holds, Load must return at most kMax.
    if (read.size() > orvik::RecentProjects::kMax)
        abort();
    // Whatever the file held, the path just added must come back first.
    orvik::RecentProjects::Add(place.folder + "/a.orv");
    if (orvik::RecentProjects::Load().front() != place.folder + "/a.orv")
        abort();
    return 0;
}
