#pragma once

#include "edit/Command.h"

#include <cstdint>

namespace orvik {

// Whoever holds the capture board while Capture mode shows: told each time
// the quality preset changes, so that the board records with it and the
// quality choice shows it (also after an undo). None: only the setting
// keeps the preset.
class CaptureQualityHooks {
public:
    virtual ~CaptureQualityHooks() = default;
    virtual void CaptureQualityChanged(int32_t preset) = 0;

    // The holder in force; null removes it.
    static void Install(CaptureQualityHooks* hooks);
    static CaptureQualityHooks* Installed();
};

// Chooses the capture quality preset (1, smallest files, to 5, best
// pictures) as an undoable step. The preset left is kept in the undo data;
// the choice is the setting "Video quality", and the board is told at once
// through the installed hooks. A run of choices is one history entry.
class CaptureQualityCommand : public Command {
    ORVIK_DECLARE_SERIAL(CaptureQualityCommand)
public:
    static constexpr uint32_t kTextCaptureQuality = 51082;
    static constexpr int32_t kLowest = 1;
    static constexpr int32_t kHighest = 5;

    CaptureQualityCommand() = default;
    explicit CaptureQualityCommand(int32_t preset) : preset(preset) {}

    uint32_t GetNameId() const override { return kTextCaptureQuality; }
    bool CanMerge() const override { return true; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;

    // The preset in force (the setting, taken into 1 … 5), and choosing one.
    static int32_t CurrentPreset();
    static void SelectPreset(int32_t preset);

    int32_t preset = 3;
};

} // namespace orvik
