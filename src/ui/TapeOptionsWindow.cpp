/*
 * Shows a modal window built from the caller's tape choice and copies the answers back into that
 * choice only when the window ends with OK.
 */
#include "ui/TapeOptionsWindow.h"

#include "platform/gui/Toolkit.h"

#include <algorithm>
#include <memory>

namespace orvik {

bool TapeOptionsWindow::Run(Choice& choice) {
    std::unique_ptr<gui::Dialog> d = toolkit_.CreateDialog("Tape Options", "tapeOptionsWindow");
    gui::Dialog& dialog = *d;
    dialog.AddText("", "Video standard:");
    // A stored standard outside 0..2 is clamped, so the list always opens on one of its three
    // entries.
    dialog.AddChoice("tapeStandard",
                     {"NTSC (30 pictures a second)", "PAL (25 pictures a second)",
                      "PAL, second input (25 pictures a second)"},
                     std::clamp(choice.videoStandard, 0, 2), nullptr);
    dialog.AddStretch();
    dialog.NewRow();
    dialog.AddCheck("tapeOptionOutput", "The board's output carries the picture",
                    choice.boardOutput, nullptr);
    dialog.AddStretch();
    dialog.NewRow();
    dialog.AddCheck("tapeOptionSegments",
                    "Keep scenes where the board can play them from their files",
                    choice.tapeConstraints, nullptr);
    dialog.AddStretch();
    dialog.NewRow();
    dialog.AddStretch();
    dialog.AddButton("tapeOptionsOk", "OK", [&dialog] { dialog.EndModal(1); });
    dialog.AddButton("tapeOptionsCancel", "Cancel", [&dialog] { dialog.EndModal(0); });
    // Cancel ends the window with 0, and any result other than 1 returns false with choice left as
    // it was.
    if (dialog.RunModal() != 1)
        return false;
    // The chosen index is clamped again, so the stored standard stays within 0..2 whatever the
    // control reports.
    choice.videoStandard = std::clamp(dialog.Value("tapeStandard"), 0, 2);
    choice.boardOutput = dialog.Value("tapeOptionOutput") != 0;
    choice.tapeConstraints = dialog.Value("tapeOptionSegments") != 0;
    return true;
}

} // namespace orvik
