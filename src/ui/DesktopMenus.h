#pragma once

#include "app/AppMode.h"
#include "platform/gui/Toolkit.h"
#include "platform/resources/MenuTemplate.h"

#include <cstdint>
#include <string>

namespace orvik {

// The main window's menu bar, made from the menu template of the resource
// libraries (menu 104): every title and item text is a numbered text of the
// libraries. The three modes' popups (Capture, Edit, Make Movie) leave the
// bar when it is built; the current mode's stands at position 3.
//
// A template that is missing or broken is logged and the bar is made from a
// short built-in one (the files, undo, the modes and help), so the window
// stays usable.
//
// Used on the user-interface thread only.
class DesktopMenus {
public:
    // The menu bar's number among the libraries' menus.
    static constexpr uint32_t kMenuBar = 104;
    // Where the current mode's popup stands in the bar.
    static constexpr int kModePosition = 3;
    // The commands of the modes' popups.
    static constexpr uint32_t kToTape = 33072;
    static constexpr uint32_t kToFile = 33077;
    static constexpr uint32_t kStartRecording = 33080;
    static constexpr uint32_t kStopRecording = 33081;

    // The menu bar of the libraries, or the built-in one (with the log line)
    // when theirs is missing or broken. `fromLibrary` tells which.
    static MenuTemplate Load(bool* fromLibrary = nullptr);
    // The key of a mode's popup in the template.
    static const char* KeyOf(AppMode mode);

    // Puts the template's popups into `frame`'s menu bar, less the modes'.
    void Build(gui::Frame& frame, const MenuTemplate& bar);
    // The popup of `mode` at position 3, in place of the one there.
    void ShowMode(AppMode mode);

private:
    gui::Frame* frame_ = nullptr;
    const char* shown_ = nullptr;
    bool modes_[3] = {};
};

} // namespace orvik
