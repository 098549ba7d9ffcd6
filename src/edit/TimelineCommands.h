#pragma once

#include "edit/Command.h"

namespace orvik {

// Zooms the timeline: the view goes to the new start and span. The command
// carries the view it left, so that undo goes back to it however often the
// command is undone and redone.
class ChangeTimeScaleCommand : public Command {
    ORVIK_DECLARE_SERIAL(ChangeTimeScaleCommand)
public:
    ChangeTimeScaleCommand() = default;
    ChangeTimeScaleCommand(double newStart, double newSpan, double oldStart, double oldSpan)
        : newStart(newStart), newSpan(newSpan), oldStart(oldStart), oldSpan(oldSpan) {}
    uint32_t GetNameId() const override { return 51007; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;

    double newStart = 0, newSpan = 0;
    double oldStart = 0, oldSpan = 0;
};

// Scrolls the timeline to a new start; undo scrolls back. Scrolls one after
// another are one step of the history (a dragged scroll bar makes many).
class ScrollTimelineCommand : public Command {
    ORVIK_DECLARE_SERIAL(ScrollTimelineCommand)
public:
    ScrollTimelineCommand() = default;
    explicit ScrollTimelineCommand(double newStart) : newStart(newStart) {}
    uint32_t GetNameId() const override { return 51008; }
    bool CanMerge() const override { return true; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;

    double newStart = 0;
};

} // namespace orvik
