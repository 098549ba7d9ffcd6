#pragma once

#include <functional>
#include <string>

namespace orvik {

// What a mode other than Edit (Capture, Make Movie) puts in the main
// window: its forms and panes in the window's areas, and what runs while
// the mode is shown (the board's live picture, a making).
//
// Used on the user-interface thread only.
class ModePanel {
public:
    virtual ~ModePanel() = default;
    // The mode is entered (true): its forms and panes are shown in their
    // areas. Or it is left (false): what it started stops, and the Edit
    // mode's views come back.
    virtual void Activate(bool active) = 0;
    // Whether the person may leave the mode now (a recording or a making
    // may ask first); false keeps it.
    virtual bool MayLeave() { return true; }
};

// A tool the toolbox opens: its button's object name and text, and what a
// click does.
struct ToolEntry {
    std::string name;
    std::string text;
    std::function<void()> open;
};

} // namespace orvik
