#pragma once

#include <string>

namespace orvik {

namespace gui {
class Toolkit;
}
class SettingsBase;

// The tool tips of the desktop's buttons and tools: each control's tip is
// a text of the program's resource libraries, found by the control's name
// (a numbered control, like a track's fade button, by the name without its
// number).
//
// Used on the user-interface thread only.
class ToolTips {
public:
    // The tip of the control `name`: empty when it has none.
    static std::string For(const std::string& name);
    // Gives the toolkit's controls their tips while the "Tool tips" setting
    // is on, and takes them away while it is off.
    static void Apply(gui::Toolkit& toolkit, const SettingsBase* settings);
};

} // namespace orvik
