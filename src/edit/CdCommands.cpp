#include "edit/CdCommands.h"

#include "base/DiagnosticsLog.h"
#include "model/CdAsset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(NewCdCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(EditCdCommand, ClipListCommand, kVersionableSchema | 1)

void CdClipData::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteText(title);
        ar.WriteText(cdId);
        ar.WriteInt32(trackNumber);
        ar.WriteText(trackText);
        ar.WriteInt32(trackLength);
        ar.WriteInt32(trimStart);
        ar.WriteInt32(clipDuration);
    } else {
        title = ar.ReadText();
        cdId = ar.ReadText();
        trackNumber = ar.ReadInt32();
        trackText = ar.ReadText();
        trackLength = ar.ReadInt32();
        trimStart = ar.ReadInt32();
        clipDuration = ar.ReadInt32();
    }
}

RefPtr<CdAsset> CdClipData::MakeAsset(const char* who) const {
    // A track of no length (a length list shorter than the disc) or a
    // stretch of nothing would make a clip without sound.
    if (trackLength <= 0 || clipDuration <= 0 || trimStart < 0 || trackNumber < 0) {
        LogMessage("%s: no sound in track %d (length %d, duration %d)\n", who, trackNumber,
                   trackLength, clipDuration);
        return nullptr;
    }
    RefPtr<CdAsset> asset = new CdAsset(cdId, trackNumber, trackText, 0, trackLength);
    asset->SetFileName(title);
    return asset;
}

void NewCdCommand::Serialize(Archive& ar) {
    data.Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteInt32(position);
        ar.WriteInt32(track);
    } else {
        position = ar.ReadInt32();
        track = ar.ReadInt32();
    }
}

void NewCdCommand::Do(Archive& undoData) {
    if (!GetMovie() || !GetMovieList())
        return;
    RefPtr<CdAsset> asset = data.MakeAsset("NewCdCommand::Do");
    if (!asset)
        return;
    RememberState();
    RefPtr<Clip> clip = new Clip(asset.get(), position, track);
    clip->SetDuration(data.clipDuration);
    clip->SetTrimStart(data.trimStart);
    InsertClip(clip.get(), true);
    SaveRestoreState(undoData);
}

void EditCdCommand::Serialize(Archive& ar) {
    data.Serialize(ar);
}

void EditCdCommand::Do(Archive& undoData) {
    ClipList* list = GetMovieList();
    Clip* old = list ? list->GetFirstSelected(false) : nullptr;
    if (!old || !old->GetAsset() || old->GetAsset()->GetKind() != Asset::kindCd)
        return;
    RefPtr<CdAsset> asset = data.MakeAsset("EditCdCommand::Do");
    if (!asset)
        return;
    RememberState();
    RefPtr<Clip> clone = old->CloneClip();
    clone->SetAsset(asset.get());
    clone->SetDuration(data.clipDuration);
    clone->SetTrimStart(data.trimStart);
    ReplaceClip(old, clone.get());
    SaveRestoreState(undoData);
}

} // namespace orvik
