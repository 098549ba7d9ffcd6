#pragma once

#include "base/RefPtr.h"

#include <cstdint>
#include <string>

namespace orvik {

class IPlaybackDriver;

// The program's side of the board's player: play lists of stretches of
// motion-JPEG files, played to the board's output. Every operation sends
// the driver its messages and keeps the driver's last answer. The driver is
// the process's (the services record's), opened by the first board player.
// Used on the user-interface thread only.
class MultiAviPlayer {
public:
    static constexpr const char* kDriverName = "qxplay.drv";
    static constexpr uint32_t kPictures = 0x73646976; // "vids"
    static constexpr uint32_t kSound = 0x73647561;    // "auds"

    // `window` is the player panel's video window (0: none) and its client
    // size.
    explicit MultiAviPlayer(intptr_t window = 0, int clientWidth = 0, int clientHeight = 0);
    ~MultiAviPlayer();
    MultiAviPlayer(const MultiAviPlayer&) = delete;
    MultiAviPlayer& operator=(const MultiAviPlayer&) = delete;

    // Whether a board's driver is there and open.
    bool HasBoard() const { return driver_ != nullptr; }

    void Prepare();
    void Halt();
    void RefreshWindow();
    void Refresh();
    void EnableOutput();
    void DisableOutput();
    void ListReset();
    void ListBegin();
    // Adds a stretch of `path` from `inPoint` for `duration` (both in 100-ns
    // units) to the list; true when the driver accepted it. A path longer
    // than the entry's 260 bytes is refused and logged, never shortened.
    bool AddEntry(const std::string& path, int64_t inPoint, int64_t duration, uint32_t type);
    void ListEnd();
    uint32_t QueryStatus(uint32_t item);
    void SetMode(int32_t mode);
    void Seek(int64_t milliseconds, int32_t mode);
    void Play();
    void Pause();
    // A whole file as a list of its own; false when it does not open.
    bool AddFile(const std::string& path, uint32_t type);

    // The last list ended valid, and the driver accepted every entry of it.
    bool IsListValid() const { return listValid_ && entriesAccepted_; }
    uint32_t LastResult() const { return lastResult_; }
    int64_t ListPosition() const { return listPosition_; }
    int64_t Position() const { return position_; }
    int32_t Mode() const { return mode_; }
    void SetWindow(intptr_t window, int clientWidth, int clientHeight);

private:
    uint32_t Send(uint32_t message, uint32_t flags, void* record, size_t size);

    IPlaybackDriver* driver_ = nullptr;
    bool listValid_ = false;
    bool entriesAccepted_ = true;
    intptr_t window_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    uint32_t lastResult_ = 0;
    int64_t listPosition_ = 0;
    int64_t position_ = 0;
    int32_t mode_ = 2;
    bool resetPending_ = false;
};

} // namespace orvik
