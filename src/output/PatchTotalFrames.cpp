/*
 * Rewrites the frame count and frame duration in the main header of a sound-only AVI file. The
 * product of the two stays the same, while the count now follows the file's length. The media
 * readers first confirm that the file has sound and no video, and ReleaseMediaFiles lets go of
 * them. The first 88 bytes are then read and the header's tags and two limits checked. Only the 56
 * header bytes are written back, in place.
 */
#include "output/PatchTotalFrames.h"

#include "base/DiagnosticsLog.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace orvik {

namespace {

// The avih data starts after eight four-byte fields, as the checks below read them: RIFF, its
// size, "AVI ", LIST, its size, hdrl, avih and the chunk size.
constexpr long kMainHeaderOffset = 32;
constexpr size_t kMainHeaderBytes = 56;

// RIFF fields are little-endian. Get32 and Put32 read and write them byte by byte, so the host's
// byte order does not matter.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Closes the file on every return below, failures included.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f)
            std::fclose(f);
    }
};

} // namespace

bool PatchTotalFrames(const std::string& path) {
    {
        // The braces end both readers before ReleaseMediaFiles. A file that opens as video is not
        // sound-only and is left alone.
        RefPtr<MediaFile> video = OpenMediaFile(path, MediaFile::kindVideo, 0);
        if (video && video->IsOpen())
            return false;
        RefPtr<MediaFile> sound = OpenMediaFile(path, MediaFile::kindAudio, 0);
        if (!sound || !sound->IsOpen() || !sound->GetWaveFormat())
            return false;
    }
    // The file is about to be written: no reader may hold it.
    ReleaseMediaFiles();

    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) {
        LogMessage("PatchTotalFrames:: can't open '%s' with modeReadWrite\n", path.c_str());
        return false;
    }
    FileCloser closer{f};

    // Only the main header of an AVI file is patched: the RIFF form "AVI ",
    // its header list "hdrl" and the "avih" chunk, in their fixed places.
    uint8_t head[kMainHeaderOffset + kMainHeaderBytes];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) {
        LogMessage("PatchTotalFrames:: can't read '%s' \n", path.c_str());
        return false;
    }
    // Get32(head + 28) is the avih chunk's size, which must cover the 56 bytes that get rewritten.
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0 ||
        std::memcmp(head + 12, "LIST", 4) != 0 || std::memcmp(head + 20, "hdrl", 4) != 0 ||
        std::memcmp(head + 24, "avih", 4) != 0 || Get32(head + 28) < kMainHeaderBytes) {
        LogMessage("PatchTotalFrames (%s):: not an AVI main header, left alone\n", path.c_str());
        return false;
    }
    uint8_t* header = head + kMainHeaderOffset;
    uint32_t microSecPerFrame = Get32(header + 0);
    uint32_t totalFrames = Get32(header + 16);
    uint32_t suggestedBufferSize = Get32(header + 28);

    if (microSecPerFrame > 10000) {
        LogMessage("PatchTotalFrames (%s):: dwMicroSecPerFrame  %u\n", path.c_str(),
                   microSecPerFrame);
        return false;
    }
    // In 64 bits: the product and the doubled length outgrow 32 bits for long
    // or large files.
    uint64_t total = static_cast<uint64_t>(microSecPerFrame) * totalFrames;
    // This limit also keeps suggestedBufferSize - 8 above zero for the division below.
    if (suggestedBufferSize < 1000) {
        LogMessage("PatchTotalFrames (%s):: dwSuggestedBufferSize  %u\n", path.c_str(),
                   suggestedBufferSize);
        return false;
    }
    if (std::fseek(f, 0, SEEK_END) != 0) {
        LogMessage("PatchTotalFrames:: can't read '%s' \n", path.c_str());
        return false;
    }
    long length = std::ftell(f);
    if (length < 0) {
        LogMessage("PatchTotalFrames:: can't read '%s' \n", path.c_str());
        return false;
    }
    // Example: a 1,000,000-byte file with a buffer size of 4008 gives 2,000,000 / 4000 = 500
    // frames. With 2000 frames of 100 us before, total is 200,000 and each new frame lasts 400 us.
    uint64_t newFrames = static_cast<uint64_t>(length) * 2 / (suggestedBufferSize - 8);
    uint64_t newMicroSec = newFrames ? total / newFrames : 0;
    // A count or duration of zero, or one that does not fit the header's 32-bit fields, leaves the
    // file unchanged.
    if (newFrames == 0 || newFrames > std::numeric_limits<uint32_t>::max() || newMicroSec == 0 ||
        newMicroSec > std::numeric_limits<uint32_t>::max()) {
        LogMessage("PatchTotalFrames (%s):: no frame count fits (%llu frames of %llu us), "
                   "left alone\n",
                   path.c_str(), static_cast<unsigned long long>(newFrames),
                   static_cast<unsigned long long>(newMicroSec));
        return false;
    }
    Put32(header + 0, static_cast<uint32_t>(newMicroSec));
    Put32(header + 16, static_cast<uint32_t>(newFrames));
    // The header goes back to the offset it was read from. Flushing makes a write error show here
    // rather than at fclose.
    if (std::fseek(f, kMainHeaderOffset, SEEK_SET) != 0 ||
        std::fwrite(header, 1, kMainHeaderBytes, f) != kMainHeaderBytes || std::fflush(f) != 0) {
        LogMessage("PatchTotalFrames:: can't write '%s'\n", path.c_str());
        return false;
    }
    LogMessage("PatchTotalFrames (%s):: from %u to %u\n", path.c_str(), totalFrames,
               static_cast<uint32_t>(newFrames));
    return true;
}

} // namespace orvik
