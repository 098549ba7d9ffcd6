#pragma once

#include "edit/Command.h"

#include <cstdint>

namespace orvik {

// Chooses the make-movie target as an undoable step: 0 to tape, 1 to a
// file. The target left is kept in the undo data, so undo goes back to it.
// The choice is the setting "Conformer"; the make-movie panel follows it.
class SetConformerTypeCommand : public Command {
    ORVIK_DECLARE_SERIAL(SetConformerTypeCommand)
public:
    static constexpr uint32_t kTextToTape = 51047;
    static constexpr uint32_t kTextToFile = 51048;
    static constexpr int32_t kTape = 0;
    static constexpr int32_t kFile = 1;

    SetConformerTypeCommand() = default;
    explicit SetConformerTypeCommand(int32_t t) : type(t) {}

    uint32_t GetNameId() const override { return type == kTape ? kTextToTape : kTextToFile; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;

    // The target in use, and choosing one.
    static int32_t CurrentType();
    static void SelectType(int32_t type);

    int32_t type = kFile;
};

} // namespace orvik
