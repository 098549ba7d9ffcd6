// Arbitrary bytes as the records the board's playback stand-in is sent: the
// first 312 bytes a play-list entry (its path need not be terminated), the
// rest the file the entry names. The entry is checked, added and the list
// ended; nothing may be read past the record or the file.
#include "platform/board/BoardPlayer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& InputPath() {
    static const std::string path =
        "/tmp/orvik-fuzz-entry-" + std::to_string(static_cast<long>(getpid())) + ".avi";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvik;
    std::vector<uint8_t> record(board::kEntrySize, 0);
    std::memcpy(record.data(), data, std::min(size, record.size()));
    if (size > board::kEntrySize) {
        FILE* f = fopen(InputPath().c_str(), "wb");
        if (!f)
            return 0;
        bool ok = fwrite(data + board::kEntrySize, 1, size - board::kEntrySize, f) ==
                  size - board::kEntrySize;
        if (fclose(f) != 0 || !ok)
            return 0;
        // Point the entry at the file when its own path is not terminated.
        if (!std::memchr(record.data(), 0, board::kPathSize))
            std::memcpy(record.data(), InputPath().c_str(), InputPath().size() + 1);
    }
    BoardPlayer::Options o;
    BoardPlayer player(o);
    player.Open("fuzz");
    player.SendDriverMessage(board::kList, board::kListBegin, nullptr, 0);
    player.SendDriverMessage(board::kList, board::kListCheck, record.data(), record.size());
    player.SendDriverMessage(board::kList, board::kListCommit, record.data(), record.size());
    player.SendDriverMessage(board::kList, board::kListEnd, record.data(), record.size());
    board::Entry entry;
    board::ReadEntry(record.data(), entry);
    player.Close();
    unlink(InputPath().c_str());
    return 0;
}
