#include "platform/board/BoardChoice.h"

#include "platform/board/BoardScript.h"
#include "platform/board/TestPatternBoard.h"

#include <cstdlib>
#include <filesystem>

namespace orvik {

std::unique_ptr<ICaptureDriver> OpenBoard(const std::string& spec, int videoStandard,
                                          SoundInput* sound, std::string& error) {
    if (spec.empty() || spec == "test") {
        BoardScript script;
        const char* text = std::getenv("ORVIK_BOARD_SCRIPT");
        if (text && !script.Parse(text, error)) {
            error = "ORVIK_BOARD_SCRIPT: " + error;
            return nullptr;
        }
        return std::make_unique<TestPatternBoard>(videoStandard, std::move(script), sound);
    }
    if (spec.rfind("v4l2:", 0) == 0) {
        std::string device = spec.substr(5);
        std::error_code ec;
        if (device.empty() || !std::filesystem::exists(device, ec)) {
            error = "no video device " + (device.empty() ? std::string("named") : device);
            return nullptr;
        }
        error = "capturing from video devices (" + device + ") is not built yet";
        return nullptr;
    }
    error = "unknown board \"" + spec + "\" (test, or v4l2:/dev/videoN)";
    return nullptr;
}

} // namespace orvik
