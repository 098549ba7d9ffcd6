#pragma once

#include <cstdint>

namespace orvik {

namespace gui {
class Toolkit;
}

// The options of putting a movie on tape, in one window: the video
// standard the board plays (and so the tape's size and rate), whether the
// board's output carries the picture, and whether scenes are kept where the
// board can play them straight from their files (fewer stretches to render).
// The window only asks; its owner applies what was chosen.
//
// Used on the user-interface thread only.
class TapeOptionsWindow {
public:
    struct Choice {
        int32_t videoStandard = 0; // 0 NTSC, 1 and 2 PAL
        bool boardOutput = true;
        bool tapeConstraints = false;
    };

    explicit TapeOptionsWindow(gui::Toolkit& toolkit) : toolkit_(toolkit) {}
    // Shows the window with `choice` and waits for its answer: true and the
    // new choice after OK, false (and `choice` as it was) after Cancel.
    bool Run(Choice& choice);

private:
    gui::Toolkit& toolkit_;
};

} // namespace orvik
