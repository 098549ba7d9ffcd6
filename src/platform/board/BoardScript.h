#pragma once

#include "platform/board/CaptureDriver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// What the test-pattern board shows over time, so that scene detection and
// dropped frames can be checked end to end: a list of events at frame
// numbers of the recording, from ORVIK_BOARD_SCRIPT. Events are separated by
// ';', each "KIND@FRAME[:ARGS]":
//   cut@F:brightness=B,hue=H,contrast=C,saturation=S  a new look from F on
//                                                     (unnamed values stay)
//   fade@F:N   a dip through black: N frames down to black, N back up
//   drop@F:N   frames F to F+N-1 are dropped (never written)
// For example "cut@60:brightness=60;cut@120:hue=200;fade@180:10;drop@200:3".
// The item "late=keep" keeps the pictures the board makes late instead of
// dropping them (the recording then runs behind the clock): on a slow
// machine, only the scripted drops are dropped.
class BoardScript {
public:
    struct Event {
        enum class Kind { cut, fade, drop } kind = Kind::cut;
        int64_t frame = 0;
        int64_t length = 0;   // fade, drop
        PictureSettings look; // cut: the values from this frame on
        uint32_t changed = 0; // cut: which of the five it sets (bits 0-4)
    };

    // False with the reason (naming the event) in `error`.
    bool Parse(const std::string& text, std::string& error);
    const std::vector<Event>& Events() const { return events_; }

    // The picture settings in force at `frame`, from `base` and the cuts
    // before it.
    PictureSettings LookAt(int64_t frame, const PictureSettings& base) const;
    // How much of the picture is left at `frame` by the fades: 0 (black) to
    // 1 (all of it).
    double LevelAt(int64_t frame) const;
    bool Dropped(int64_t frame) const;
    bool KeepsLate() const { return keepLate_; }

private:
    std::vector<Event> events_;
    bool keepLate_ = false;
};

} // namespace orvik
