/*
 * Switches the application mode as an undoable command: Do writes the mode being left into the
 * undo data before switching, and Undo reads that number back and restores it, so both must use
 * the same int32 form.
 */
#include "app/SetModeCommand.h"

#include "app/OrvikApp.h"
#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(SetModeCommand, Command, kVersionableSchema | 1)

uint32_t SetModeCommand::GetNameId() const {
    switch (target) {
    case AppMode::capture:
        return kTextCaptureMode;
    case AppMode::edit:
        return kTextEditMode;
    case AppMode::makeMovie:
        return kTextMakeMovieMode;
    }
    // Reached only for a target outside the three listed modes.
    return kTextEditMode;
}

void SetModeCommand::Fields(FieldVisitor& v) {
    int32_t mode = static_cast<int32_t>(target);
    // The mode travels as a number; on reading, the callback turns it back into a mode through
    // ModeFromNumber.
    v.Field("target", mode, [this](int32_t read) { target = OrvikApp::ModeFromNumber(read); });
}

void SetModeCommand::Do(Archive& undoData) {
    OrvikApp* app = OrvikApp::Current();
    if (!app) {
        LogMessage("SetModeCommand::Do: no application\n");
        return;
    }
    undoData.WriteInt32(static_cast<int32_t>(app->GetMode()));
    app->SetMode(target);
}

void SetModeCommand::Undo(Archive& undoData) {
    OrvikApp* app = OrvikApp::Current();
    if (!app) {
        LogMessage("SetModeCommand::Undo: no application\n");
        return;
    }
    app->SetMode(OrvikApp::ModeFromNumber(undoData.ReadInt32()));
}

} // namespace orvik
