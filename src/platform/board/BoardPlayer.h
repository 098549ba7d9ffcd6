#pragma once

#include "platform/board/AdvancedCtrl.h"
#include "platform/board/PlaybackDriver.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik {

// The messages of the board's playback driver, their flags, and the play-list
// entry record they exchange (312 bytes, little-endian).
namespace board {

enum Message : uint32_t {
    kOpen = 2051,
    kHalt = 2052,
    kPlay = 2054,
    kSeek = 2055,
    kPause = 2056,
    kSetMode = 2061,
    kStatus = 2068,
    kOutput = 2113,
    kWindow = 2114,
    kRefresh = 2132,
    kList = 3114,
};

// Flags of kList.
constexpr uint32_t kListBegin = 0x10000;
constexpr uint32_t kListEnd = 0x20000;
constexpr uint32_t kListReset = 0x40000;
constexpr uint32_t kListCommit = 0x80000;
constexpr uint32_t kListCheck = 0x100000;

constexpr uint32_t kPictures = 0x73646976; // "vids"
constexpr uint32_t kSound = 0x73647561;    // "auds"

constexpr size_t kEntrySize = 312;
constexpr size_t kPathSize = 260;
// Bit 4 of the reply byte: the entry was accepted; bits 0 and 1 after the
// list's end: every entry was accepted (0) and the list runs on without a gap
// from 0 (1).
constexpr uint8_t kEntryAccepted = 0x10;
constexpr uint8_t kListValid = 0x03;

// Status items and the playing answer.
constexpr uint32_t kStatusPosition = 2;
constexpr uint32_t kStatusMode = 4;
constexpr uint32_t kModePlaying = 526;
constexpr uint32_t kModeStopped = 525;

// The entry record's fields.
struct Entry {
    std::string path;
    uint32_t type = 0;
    int64_t in = 0, out = 0;            // in the file, 100-ns units
    int64_t listStart = 0, listEnd = 0; // on the play list, 100-ns units
    uint64_t reply = 0;
};
// Fills a 312-byte record; false (nothing written) when the path with its
// terminating zero does not fit the record's 260 bytes.
bool WriteEntry(const Entry& entry, uint8_t* record);
// Reads a 312-byte record; false when its path is not terminated within its
// 260 bytes.
bool ReadEntry(const uint8_t* record, Entry& entry);

} // namespace board

// The board's playback side for a machine without the board: it answers the
// driver's messages as the board does — it checks each play-list entry
// (terminated path, a file that opens, pictures in the board's motion-JPEG
// at the tape size or sound in the tape's PCM format, in < out within the
// stream, and an entry that starts where the one before it ended), keeps a
// list valid only when every entry was, reports the position in milliseconds
// (status item 2) and 526 for item 4 only while playing — and, instead of an
// analog output, records the "tape": the motion-JPEG samples and PCM of the
// two lists, unchanged, into an AVI file (black pictures while the output is
// off or where the picture list has nothing), with a JSON list of the entries
// played in order and the frames taken from each, and the gaps.
//
// Every message is written to the journal, one line each with its flags and
// decoded record. It is also the board's advanced control (output mode 1 on,
// 2 off).
//
// Messages come from one thread (the user-interface thread); playing runs on
// a thread of its own that the driver stops and joins on halt, pause, a new
// play, Close and destruction.
class BoardPlayer : public IPlaybackDriver, public IVelkAdvancedCtrl {
public:
    struct Options {
        int width = 608, height = 456, rate = 30; // pictures per second
        int soundRate = 22050, soundChannels = 2, soundBits = 16;
        std::string recordPath; // the tape's AVI; empty: nothing recorded
        // Where the journal goes as well; empty: memory only. The journal,
        // the tape and the tape's list are made afresh: none of them is
        // written over a file that is there already or through a link.
        std::string journalPath;
        // Positions follow the written pictures instead of the clock.
        bool fast = false;
    };

    explicit BoardPlayer(Options options);
    ~BoardPlayer() override;

    bool Open(const std::string& driverName) override;
    void Close() override;
    bool IsOpen() const override;
    uint32_t SendDriverMessage(uint32_t message, uint32_t flags, void* record,
                               size_t recordSize) override;

    int GetOutputMode() const override;
    bool SetOutputMode(int mode) override;

    // The journal's lines so far.
    std::vector<std::string> Journal() const;
    // Waits (up to `timeoutMs`) until nothing plays; true when nothing does.
    bool WaitUntilStopped(int timeoutMs);
    // The recording's error, when writing the tape failed.
    std::string RecordError() const;
    // Why the journal's file could not be made (it exists already, ...);
    // empty when it was or none was asked for.
    std::string JournalError() const;

    // The play-out record's file beside the tape: TAPE.json.
    static std::string PlayedListPath(const std::string& recordPath);

private:
    struct Shared;
    static void Play(std::shared_ptr<Shared> shared, Options options, int64_t fromMs);
    uint32_t HandleList(uint32_t flags, uint8_t* record, size_t size, std::string& line);
    bool CheckEntry(const board::Entry& entry, std::string& why) const;
    void StopPlaying();
    void Note(const std::string& line);

    Options options_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace orvik
