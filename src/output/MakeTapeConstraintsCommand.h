#pragma once

#include "edit/ClipListCommand.h"

#include <cstdint>

namespace orvik {

// Switches the tape constraints on or off as an undoable step: the setting
// "Make tape constraints" changes, and the movie is laid out again under it
// (the constrained layout keeps scenes where the tape can play them). Undo
// gives back the setting and the clips as they were.
class MakeTapeConstraintsCommand : public ClipListCommand {
    ORVIK_DECLARE_SERIAL(MakeTapeConstraintsCommand)
public:
    static constexpr uint32_t kTextOn = 51069;
    static constexpr uint32_t kTextOff = 51070;

    MakeTapeConstraintsCommand() = default;
    explicit MakeTapeConstraintsCommand(int32_t on) : enabled(on) {}

    uint32_t GetNameId() const override { return enabled ? kTextOn : kTextOff; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;

    int32_t enabled = 1;
};

} // namespace orvik
