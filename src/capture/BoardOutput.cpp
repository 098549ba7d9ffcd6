/*
 * Reads and sets the board's video output through its advanced control, logging and returning
 * false when the control is missing or refuses.
 */
#include "capture/BoardOutput.h"

#include "base/DiagnosticsLog.h"
#include "platform/board/AdvancedCtrl.h"

namespace orvik {

bool GetBoardOutput(const IVelkAdvancedCtrl* control, bool& on) {
    int mode = control ? control->GetOutputMode() : 0;
    // A null control reads as mode 0 and fails like one that gives no mode.
    if (mode <= 0) {
        LogMessage("IVelkAdvancedCtrl::GetOutput\n");
        return false;
    }
    on = mode != IVelkAdvancedCtrl::kOutputOff;
    return true;
}

bool SetBoardOutput(IVelkAdvancedCtrl* control, bool on) {
    if (!control || !control->SetOutputMode(on ? IVelkAdvancedCtrl::kOutputOn
                                               : IVelkAdvancedCtrl::kOutputOff)) {
        LogMessage("IVelkAdvancedCtrl::SetOutput\n");
        return false;
    }
    return true;
}

} // namespace orvik
