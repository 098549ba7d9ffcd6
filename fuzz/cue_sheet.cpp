// Opens arbitrary bytes as a disc image's cue sheet (beside a small image
// file it may name) and reads its table of contents and first sector.
#include "platform/mci/CdDisc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char path[] = "/tmp/orvik-cue-XXXXXX";
        const char* made = mkdtemp(path);
        std::string f = made ? made : "/tmp";
        // An image of ten silent sectors for sheets that name "disc.bin".
        if (std::FILE* bin = std::fopen((f + "/disc.bin").c_str(), "wb")) {
            std::vector<char> zeros(orvik::CdDisc::kSectorBytes * 10);
            std::fwrite(zeros.data(), 1, zeros.size(), bin);
            std::fclose(bin);
        }
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string cue = Folder() + "/sheet.cue";
    std::FILE* f = std::fopen(cue.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string error;
    auto disc = orvik::CdDisc::Open(cue, &error);
    if (!disc)
        return 0;
    disc->Identity();
    std::vector<uint8_t> sector(orvik::CdDisc::kSectorBytes);
    for (const auto& t : disc->Tracks())
        if (t.sectors > 0)
            disc->ReadAudio(t.start, 1, sector.data());
    return 0;
}
