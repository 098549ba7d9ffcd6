/*
 * Chooses where and how large the main window opens from a kept rectangle, the "Force resolution"
 * number and the screen size, and writes the closing window back into the settings. The settings
 * overload of AtStart reads the three settings and passes them to the plain overload. It stores a
 * rectangle only when none was kept, so Keep and the next AtStart always find one.
 */
#include "ui/WindowPlacement.h"

#include "ui/DesktopWindow.h"

#include <algorithm>

namespace orvik {

namespace {

bool Empty(const WindowRect& r) {
    // Zero or negative width or height counts as empty.
    return r.right <= r.left || r.bottom <= r.top;
}

// Some of the rectangle lies on the screen, enough to take hold of.
bool OnScreen(const WindowRect& r, int screenWidth, int screenHeight) {
    // A rectangle showing less than 40 pixels, for example right == 30, counts as off screen.
    const int margin = 40;
    return r.right > margin && r.bottom > margin && r.left < screenWidth - margin &&
           r.top < screenHeight - margin;
}

} // namespace

WindowPlacement::Placement WindowPlacement::AtStart(int forceResolution, int screenWidth,
                                                    int screenHeight, bool maximized,
                                                    const WindowRect& kept) {
    Placement p;
    const bool usable = !Empty(kept) && OnScreen(kept, screenWidth, screenHeight);
    // Only 1 and 2 force the layout size; the kept rectangle then gives just the top left corner,
    // and maximized is not set on this path.
    if (forceResolution == 1 || forceResolution == 2) {
        DesktopWindow::LayoutSize(forceResolution, screenWidth, screenHeight, p.w, p.h);
        if (usable) {
            p.x = kept.left;
            p.y = kept.top;
        }
        return p;
    }
    if (usable) {
        p.x = kept.left;
        p.y = kept.top;
        p.w = kept.right - kept.left;
        p.h = kept.bottom - kept.top;
    } else {
        int w = 0, h = 0;
        DesktopWindow::LayoutSize(0, screenWidth, screenHeight, w, h);
        // Two thirds of the layout size, at least 800 x 600: w = 1920 gives 1280, w = 900 gives
        // 800.
        p.w = std::max(800, w * 2 / 3);
        p.h = std::max(600, h * 2 / 3);
    }
    p.maximized = maximized && screenWidth >= 800;
    return p;
}

WindowPlacement::Placement WindowPlacement::AtStart(SettingsBase& settings, int screenWidth,
                                                    int screenHeight) {
    const WindowRect kept = settings.GetWindowPosition();
    Placement p = AtStart(settings.GetForceResolution(), screenWidth, screenHeight,
                          settings.GetMaximized() != 0, kept);
    // Tests the rectangle as read, not p, so a kept rectangle lying off screen is not overwritten.
    if (Empty(kept))
        settings.SetWindowPosition({p.x, p.y, p.x + p.w, p.y + p.h});
    return p;
}

void WindowPlacement::Keep(SettingsBase& settings, const Placement& p) {
    settings.SetMaximized(p.maximized ? 1 : 0);
    if (p.w > 0 && p.h > 0)
        settings.SetWindowPosition({p.x, p.y, p.x + p.w, p.y + p.h});
}

} // namespace orvik
