// Reads arbitrary bytes as the scene file of a captured tape.
#include "base/RefObject.h"
#include "model/ClipList.h"
#include "model/SourceTape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once per process; every input is written to the same scene file path.
    static std::string folder = [] {
        char pattern[] = "/tmp/orvik-fuzz-scenes-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    // The tape's own file is never written; only the scene file, at the path the tape derives,
    // holds the input.
    orvik::RefPtr<orvik::SourceTape> tape = new orvik::SourceTape(folder + "/tape.avi", 0);
    std::string path = tape->SceneFilePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    tape->ReadSceneFile();
    // Dropping the scene list and the tape first lets the sweep collect what the read left
    // unreferenced.
    tape->SetSceneList(nullptr);
    tape = nullptr;
    orvik::RefObject::SweepOrphans();
    return 0;
}
