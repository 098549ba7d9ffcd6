// Opens arbitrary bytes as a disc image's cue sheet (beside a small image
// file it may name) and reads its table of contents and first sector.
//
// libcdio, which parses the sheet, is not built with the fuzzer's coverage:
// the same bytes are also read as the answers libcdio gives about a table of
// contents (first track, count, lead-out, each track's start and format) and
// go through Orvik's own checks of them, which are.
#include "platform/mci/CdDisc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The temporary folder of this process, removed when it ends (kept out of
// the static destructors, which run before the removal).
const std::string& Folder() {
    static const std::string* folder = new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvik-cue-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        const char* made = mkdtemp(path.data());
        if (!made)
            return std::string();
        std::string f = made;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        // An image of ten silent sectors for sheets that name "disc.bin".
        if (std::FILE* bin = std::fopen((f + "/disc.bin").c_str(), "wb")) {
            std::vector<char> zeros(orvik::CdDisc::kSectorBytes * 10);
            std::fwrite(zeros.data(), 1, zeros.size(), bin);
            std::fclose(bin);
        }
        return f;
    }());
    return *folder;
}

void OpenSheet(const uint8_t* data, size_t size) {
    if (Folder().empty())
        return;
    const std::string cue = Folder() + "/sheet.cue";
    std::FILE* f = std::fopen(cue.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string error;
    auto disc = orvik::CdDisc::Open(cue, &error);
    if (!disc)
        return;
    disc->Identity();
    std::vector<uint8_t> sector(orvik::CdDisc::kSectorBytes);
    for (const auto& t : disc->Tracks())
        if (t.sectors > 0)
            disc->ReadAudio(t.start, 1, sector.data());
}

// Reads the bytes as libcdio's answers: a byte for the first track, one for
// the count, four for the lead-out, then four and one for each track.
class Answers {
public:
    Answers(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | static_cast<uint32_t>(Byte());
        return static_cast<int32_t>(v);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void CheckAnswers(const uint8_t* data, size_t size) {
    using orvik::CdDisc;
    Answers in(data, size);
    CdDisc::TocAnswers answers;
    // The invalid track (255) and lsn pass through as libcdio gives them.
    answers.first = in.Byte();
    answers.count = in.Byte();
    answers.leadOut = in.Word();
    for (int i = 0; i < answers.count; ++i) {
        int32_t start = in.Word();
        answers.tracks.push_back({start, in.Byte() % 8});
    }
    std::vector<CdDisc::Track> tracks;
    int32_t leadOut = 0;
    if (!CdDisc::ReadToc(answers, tracks, leadOut, nullptr))
        return;
    // What was accepted is a table of contents a disc can have.
    int32_t end = 0;
    for (const CdDisc::Track& t : tracks) {
        if (t.start < end || t.sectors < 0 || int64_t(t.start) + t.sectors > leadOut)
            std::abort();
        end = t.start;
    }
    CdDisc::IdentityOf(tracks, leadOut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OpenSheet(data, size);
    CheckAnswers(data, size);
    return 0;
}
