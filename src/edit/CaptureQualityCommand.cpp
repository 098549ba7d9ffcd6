/*
 * Keeps the capture quality preset in the settings and tells the installed hooks holder of each
 * change. Do records the preset in force before choosing the new one, and Undo chooses that
 * recorded preset again. Both directions go through SelectPreset, so the setting and the board
 * stay in step after an undo as well.
 */
#include "edit/CaptureQualityCommand.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "platform/archive/Archive.h"

#include <algorithm>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(CaptureQualityCommand, Command, kVersionableSchema | 1)

namespace {

// Any requested, stored or read-back number is taken into 1 … 5: 9 becomes 5 and 0 becomes 1.
int32_t ClampPreset(int32_t preset) {
    return std::clamp(preset, CaptureQualityCommand::kLowest, CaptureQualityCommand::kHighest);
}

} // namespace

void CaptureQualityHooks::Install(CaptureQualityHooks* hooks) {
    TheServices().captureQuality = hooks;
}

CaptureQualityHooks* CaptureQualityHooks::Installed() {
    return TheServices().captureQuality;
}

void CaptureQualityCommand::Fields(FieldVisitor& v) {
    // The clamp also covers a preset read back from a checkpoint, so a stored 0 replays as 1.
    v.Field("preset", preset, [](int32_t read) { return ClampPreset(read); });
}

int32_t CaptureQualityCommand::CurrentPreset() {
    SettingsBase* settings = SettingsBase::Current();
    // Without settings the preset in force is 3.
    return ClampPreset(settings ? settings->Number(SettingsBase::Key::captureVideoQuality) : 3);
}

void CaptureQualityCommand::SelectPreset(int32_t chosen) {
    chosen = ClampPreset(chosen);
    if (SettingsBase* settings = SettingsBase::Current())
        settings->SetNumber(SettingsBase::Key::captureVideoQuality, chosen);
    else
        LogMessage("CaptureQualityCommand: no settings\n");
    // The holder is told even when there are no settings to store the choice in.
    if (CaptureQualityHooks* holder = CaptureQualityHooks::Installed())
        holder->CaptureQualityChanged(chosen);
}

void CaptureQualityCommand::Do(Archive& undoData) {
    undoData.WriteInt32(CurrentPreset());
    SelectPreset(preset);
}

void CaptureQualityCommand::Undo(Archive& undoData) {
    // An undo archive with nothing in it leaves the preset as it is.
    if (undoData.BytesLeft() == 0)
        return;
    SelectPreset(undoData.ReadInt32());
}

} // namespace orvik
