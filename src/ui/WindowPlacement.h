#pragma once

#include "base/SettingsBase.h"
#include "platform/gui/Toolkit.h"

namespace orvik {

// Where the main window opens, and what of it is kept for the next start
// ("Maximized", "Window position").
struct WindowPlacement {
    using Placement = gui::Frame::Placement;

    // With "Force resolution" 1 or 2, the layout's size (800 x 600, 1024 x
    // 768) at the kept place. Otherwise the kept rectangle, or with none
    // kept (or one with no part on the screen) the screen's size less a
    // third, in its top left corner; maximised when "Maximized" is set and
    // the screen is at least 800 wide.
    static Placement AtStart(int forceResolution, int screenWidth, int screenHeight, bool maximized,
                             const WindowRect& kept);
    // The placement at start, kept as the next start's when nothing was
    // kept yet.
    static Placement AtStart(SettingsBase& settings, int screenWidth, int screenHeight);
    // The window as it closes: whether it is maximised, and its rectangle.
    static void Keep(SettingsBase& settings, const Placement& placement);
};

} // namespace orvik
