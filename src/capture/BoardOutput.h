#pragma once

namespace orvik {

class IVelkAdvancedCtrl;

// The board's video output switch, through its advanced control: the output
// counts as on for any mode but 2. False (logged) when there is no control
// or it does not answer.
bool GetBoardOutput(const IVelkAdvancedCtrl* control, bool& on);
// Writes mode 1 for on, 2 for off; false (logged) when it is refused.
bool SetBoardOutput(IVelkAdvancedCtrl* control, bool on);

} // namespace orvik
