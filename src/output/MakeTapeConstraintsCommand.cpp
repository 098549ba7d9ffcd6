/*
 * Undoable switch of the tape-constraints setting: Do records the old setting, sets the new one,
 * refreshes the album and lays the movie's clips out again through FixTimes, and Undo reads the
 * setting back before the base class restores the clips.
 */
#include "output/MakeTapeConstraintsCommand.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/SettingsBase.h"
#include "edit/EditorHooks.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(MakeTapeConstraintsCommand, ClipListCommand, kVersionableSchema | 1)

namespace {

// The album is refreshed even when there are no settings to change.
void SetConstraints(int32_t value) {
    if (SettingsBase* settings = SettingsBase::Current())
        settings->SetMakeTapeConstraints(value);
    else
        LogMessage("MakeTapeConstraintsCommand: no settings\n");
    EditorHooks::Album().Refresh();
}

} // namespace

void MakeTapeConstraintsCommand::Fields(FieldVisitor& v) {
    // Any non-zero value read back counts as on, so enabled is always 0 or 1 after loading.
    v.Field("enabled", enabled, [](int32_t read) { return read != 0 ? 1 : 0; });
}

void MakeTapeConstraintsCommand::Do(Archive& undoData) {
    SettingsBase* settings = SettingsBase::Current();
    ClipList* list = GetMovieList();
    RememberState();
    // The old setting is written first because Undo reads it first; without settings 0 is
    // recorded.
    undoData.WriteInt32(settings ? settings->GetMakeTapeConstraints() : 0);
    SetConstraints(enabled);
    if (list) {
        list->FixTimes(fixRecords.get(), true, false, false);
        list->Notify();
        // The movie is marked changed only when FixTimes actually moved something.
        if (Movie* movie = GetMovie(); movie && !fixRecords->IsEmpty())
            movie->SetModifiedFlag(true);
    }
    EditorHooks::MovieWindow().Refresh(false);
    SaveRestoreState(undoData);
}

void MakeTapeConstraintsCommand::Undo(Archive& undoData) {
    // An undo record shorter than one int32 leaves both the setting and the clips as they are.
    if (undoData.BytesLeft() < 4)
        return;
    SetConstraints(undoData.ReadInt32());
    ClipListCommand::Undo(undoData);
}

} // namespace orvik
