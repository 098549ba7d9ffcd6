#pragma once

#include "platform/board/CaptureDriver.h"

#include <memory>
#include <string>

namespace orvik {

class SoundInput;

// Opens the board named by `spec`: "test" (or empty) for the built-in
// test-pattern board, whose pictures follow ORVIK_BOARD_SCRIPT, or
// "v4l2:/dev/videoN" for a video device. A named board that does not open
// is an error (null, the reason in `error`), never a quiet fall-back to
// another one. `sound` (may be null) must outlive the board.
std::unique_ptr<ICaptureDriver> OpenBoard(const std::string& spec, int videoStandard,
                                          SoundInput* sound, std::string& error);

} // namespace orvik
