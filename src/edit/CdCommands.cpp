/*
 * Turns a CdClipData record into a CD clip in the movie. NewCdCommand inserts a fresh clip built
 * on the asset. EditCdCommand swaps the selected CD clip for a clone carrying the new asset. Both
 * build the asset through MakeAsset before RememberState, so refused data leaves the movie
 * unchanged and writes no undo data.
 */
#include "edit/CdCommands.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "model/CdAsset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(NewCdCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(EditCdCommand, ClipListCommand, kVersionableSchema | 1)

void CdClipData::Fields(FieldVisitor& v) {
    v.Field("title", title);
    v.Field("cdId", cdId);
    v.Field("trackNumber", trackNumber);
    v.Field("trackText", trackText);
    v.Field("trackLength", trackLength);
    v.Field("trimStart", trimStart);
    v.Field("clipDuration", clipDuration);
}

RefPtr<CdAsset> CdClipData::MakeAsset(const char* who) const {
    // A track of no length (a length list shorter than the disc) or a
    // stretch of nothing would make a clip without sound.
    if (trackLength <= 0 || clipDuration <= 0 || trimStart < 0 || trackNumber < 0) {
        LogMessage("%s: no sound in track %d (length %d, duration %d)\n", who, trackNumber,
                   trackLength, clipDuration);
        return nullptr;
    }
    // The asset always spans the whole track from 0 to trackLength; the clip's trim start and
    // duration pick the stretch that sounds.
    RefPtr<CdAsset> asset = new CdAsset(cdId, trackNumber, trackText, 0, trackLength);
    asset->SetFileName(title);
    return asset;
}

void NewCdCommand::Fields(FieldVisitor& v) {
    data.Fields(v);
    v.Field("position", position);
    v.Field("track", track);
}

void NewCdCommand::Do(Archive& undoData) {
    if (!GetMovie() || !GetMovieList())
        return;
    RefPtr<CdAsset> asset = data.MakeAsset("NewCdCommand::Do");
    if (!asset)
        return;
    // RememberState before the change and SaveRestoreState after it bracket the insertion, so the
    // undo data holds the clip list as it was.
    RememberState();
    RefPtr<Clip> clip = new Clip(asset.get(), position, track);
    clip->SetDuration(data.clipDuration);
    clip->SetTrimStart(data.trimStart);
    InsertClip(clip.get(), true);
    SaveRestoreState(undoData);
}

void EditCdCommand::Fields(FieldVisitor& v) {
    data.Fields(v);
}

void EditCdCommand::Do(Archive& undoData) {
    ClipList* list = GetMovieList();
    Clip* old = list ? list->GetFirstSelected(false) : nullptr;
    // Only a CD clip is given a new asset; no selection or a clip of another kind makes Do return
    // without an undo entry.
    if (!old || !old->GetAsset() || old->GetAsset()->GetKind() != Asset::kindCd)
        return;
    RefPtr<CdAsset> asset = data.MakeAsset("EditCdCommand::Do");
    if (!asset)
        return;
    RememberState();
    // A clone replaces the old clip rather than the old clip being changed, so ReplaceClip can
    // swap one for the other and undo can restore the original.
    RefPtr<Clip> clone = old->CloneClip();
    clone->SetAsset(asset.get());
    clone->SetDuration(data.clipDuration);
    clone->SetTrimStart(data.trimStart);
    ReplaceClip(old, clone.get());
    SaveRestoreState(undoData);
}

} // namespace orvik
