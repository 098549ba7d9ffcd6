/*
 * Implements the undoable choice of make-movie target over the current settings' Conformer value.
 * Do records the target in force before setting the new one, so Undo restores it from the undo
 * data.
 */
#include "output/SetConformerTypeCommand.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/SettingsBase.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(SetConformerTypeCommand, Command, kVersionableSchema | 1)

void SetConformerTypeCommand::Fields(FieldVisitor& v) {
    // Any stored value other than kTape reads back as kFile.
    v.Field("type", type, [](int32_t read) { return read == kTape ? kTape : kFile; });
}

int32_t SetConformerTypeCommand::CurrentType() {
    SettingsBase* settings = SettingsBase::Current();
    // With no current settings, the target reads as kFile.
    return settings && settings->GetConformer() == kTape ? kTape : kFile;
}

void SetConformerTypeCommand::SelectType(int32_t t) {
    SettingsBase* settings = SettingsBase::Current();
    if (!settings) {
        LogMessage("SetConformerTypeCommand: no settings\n");
        return;
    }
    settings->SetConformer(t == kTape ? kTape : kFile);
}

void SetConformerTypeCommand::Do(Archive& undoData) {
    undoData.WriteInt32(CurrentType());
    SelectType(type);
}

void SetConformerTypeCommand::Undo(Archive& undoData) {
    SelectType(undoData.ReadInt32());
}

} // namespace orvik
