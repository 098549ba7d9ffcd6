/*
 * Implements the two generated-music commands. Fields hands each persisted member to the field
 * visitor, and Do makes a fresh asset from the request texts and the duration, then generates its
 * sound. Only when a file exists does Do record the list's state, change the clip list and write
 * the undo data. When there is no movie or no list, no sound could be made, or (for the edit) no
 * selected music clip exists, Do returns before RememberState, so the command leaves nothing to
 * undo.
 */
#include "edit/SonicCommands.h"

#include "audio/SonicDesktop.h"
#include "base/FieldVisitor.h"
#include "model/Clip.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(NewSonicCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(EditSonicCommand, ClipListCommand, kVersionableSchema | 1)

namespace {

// Every request text goes under the same field name, so only their order, from the first array
// slot to the last, tells them apart when read back.
void RequestFields(FieldVisitor& v, std::array<std::string, SonicAsset::kRequestCount>& r) {
    for (std::string& text : r)
        v.Field("request", text);
}

// Makes the asset's sound now, from scratch: true when there is a file.
bool GenerateNow(SonicAsset& asset) {
    // The answer rests only on GetAudioFile after the rendered file has been deleted. A null file
    // means no sound, and the callers then return before touching the list.
    asset.DeleteRenderedFile();
    return asset.GetAudioFile() != nullptr;
}

} // namespace

void NewSonicCommand::Fields(FieldVisitor& v) {
    v.Field("start", start);
    v.Field("duration", duration);
    v.Field("track", track);
    RequestFields(v, requests);
}

void NewSonicCommand::Do(Archive& undoData) {
    if (!GetMovie() || !GetMovieList())
        return;
    RefPtr<SonicAsset> asset = new SonicAsset(requests, duration);
    RefPtr<Clip> clip = new Clip(asset.get(), start, track);
    clip->SetDuration(duration);
    if (!GenerateNow(*asset))
        return;
    // State is remembered only after generation succeeded. A failed generation therefore leaves no
    // undo record and no inserted clip.
    RememberState();
    InsertClip(clip.get(), true);
    SaveRestoreState(undoData);
}

void EditSonicCommand::Fields(FieldVisitor& v) {
    v.Field("duration", duration);
    RequestFields(v, requests);
}

void EditSonicCommand::Do(Archive& undoData) {
    if (!GetMovie() || !GetMovieList())
        return;
    Clip* old = SonicDesktop::GetSelectedMusicClip();
    if (!old)
        return;
    // The clone carries the old clip's other properties. Asset, comment and duration are then set
    // on it explicitly before it replaces the old clip.
    RefPtr<Clip> clone = old->CloneClip();
    RefPtr<SonicAsset> asset = new SonicAsset(requests, duration);
    clone->SetAsset(asset.get());
    clone->SetComment(old->GetComment());
    clone->SetDuration(duration);
    if (!GenerateNow(*asset))
        return;
    RememberState();
    ReplaceClip(old, clone.get());
    SaveRestoreState(undoData);
}

} // namespace orvik
