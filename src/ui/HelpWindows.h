#pragma once

#include "platform/gui/Toolkit.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

// The Help menu: the help page (a page of the language's resource library,
// in a window of its own) and the About box (the program's version and the
// libraries it runs with).
//
// Used on the user-interface thread only.
class HelpWindows {
public:
    // The menu's commands.
    static constexpr uint32_t kHelpCommand = 0x8500;
    static constexpr uint32_t kAboutCommand = 0x8501;
    // The help page's number among the resource library's data.
    static constexpr uint32_t kHelpPage = 50950;

    explicit HelpWindows(gui::Toolkit& toolkit) : toolkit_(toolkit) {}
    HelpWindows(const HelpWindows&) = delete;
    HelpWindows& operator=(const HelpWindows&) = delete;

    // Runs the command `id`; false when it is none of the menu's.
    bool OnCommand(uint32_t id);
    void ShowHelp();
    void ShowAbout();

    // The About box's text: product, version, what it is, and the
    // libraries with their versions.
    static std::string AboutText();
    // The help page (rich text), or empty when the libraries hold none.
    static std::string HelpPage();

private:
    gui::Toolkit& toolkit_;
    std::unique_ptr<gui::Dialog> help_;
};

} // namespace orvik
