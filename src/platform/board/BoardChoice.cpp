/*
 * Builds the capture driver named by a spec string. An empty spec or "test" gives the test-pattern
 * board, scripted by an optional environment variable. A "v4l2:" prefix hands the rest of the
 * string to V4l2Board::Open. Any other spec fails with a message.
 */
#include "platform/board/BoardChoice.h"

#include "platform/board/BoardScript.h"
#include "platform/board/TestPatternBoard.h"
#include "platform/board/V4l2Board.h"

#include <cstdlib>

namespace orvik {

std::unique_ptr<ICaptureDriver> OpenBoard(const std::string& spec, int videoStandard,
                                          SoundInput* sound, std::string& error) {
    if (spec.empty() || spec == "test") {
        BoardScript script;
        const char* text = std::getenv("ORVIK_BOARD_SCRIPT");
        // An unset variable gives an empty script. A script that does not parse fails the open,
        // with its reason prefixed.
        if (text && !script.Parse(text, error)) {
            error = "ORVIK_BOARD_SCRIPT: " + error;
            return nullptr;
        }
        return std::make_unique<TestPatternBoard>(videoStandard, std::move(script), sound);
    }
    // rfind at position 0 tests for a prefix. substr(5) drops it, so "v4l2:/dev/video0" gives
    // "/dev/video0".
    if (spec.rfind("v4l2:", 0) == 0)
        return V4l2Board::Open(spec.substr(5), videoStandard, sound, error);
    error = "unknown board \"" + spec + "\" (test, or v4l2:/dev/videoN)";
    return nullptr;
}

} // namespace orvik
