/*
 * Places titles composed in the titler in the movie's clip list as graphic clips, either as new
 * clips or in place of an edited one. Run sets up the titler, lets it compose, and stores the
 * saved path and text in the command's fields. It then calls Execute, and Do builds the clip from
 * those fields alone, between RememberState and SaveRestoreState. The free functions at the end
 * choose which command to run.
 */
#include "edit/TitleCommands.h"

#include "base/FieldVisitor.h"
#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "model/Asset.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"
#include "services/Titler.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(NewTitleCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(EditTitleCommand, ClipListCommand, kVersionableSchema | 1)

namespace {

// After a new or edited title entered the movie: when the composition saved
// the title under a name of its own, the graphics album shows that file.
void AlbumStep(Titler& titler) {
    const TitleAlbumOpener& albumOpener = TheServices().titleAlbumOpener;
    if (albumOpener && titler.SavedByLibrary())
        albumOpener(titler.GetSavedName());
}

// A graphic for the title file `path`. A title the titler just saved is
// already one of the application's working files: it is not copied again
// when its clip is placed.
RefPtr<GraphicAsset> TitleAsset(const std::string& path, Time duration) {
    RefPtr<GraphicAsset> title = new GraphicAsset(path, duration);
    AssetManager* assets = AssetManager::Instance();
    // Without an asset manager the path is used as given and no working file name is set.
    if (assets && assets->IsWorkingFilePath(path))
        title->SetWorkingFileName(path);
    return title;
}

// The setting's default (four seconds at 30 frames) when there are no
// settings.
Time DefaultGraphicDuration() {
    if (SettingsBase* settings = SettingsBase::Current())
        return settings->GetGraphicDuration();
    return 4 * 30;
}

} // namespace

bool NewTitleCommand::CanExecute() const {
    // Only the video track (0) and the title track (1) take a new title; any other track makes
    // both Run and Do return without a change.
    return track == 0 || track == 1;
}

void NewTitleCommand::Fields(FieldVisitor& v) {
    v.Field("path", path);
    v.Field("name", name);
    v.Field("time", time);
    v.Field("duration", duration);
    v.Field("track", track);
}

bool NewTitleCommand::Run() {
    Titler* titler = Titler::Instance();
    if (!CanExecute() || !titler)
        return false;
    // The background source is set before NewTitle so that the composition starts with it.
    titler->SetBackgroundSource(track, time);
    path = titler->NewTitle();
    // An empty path returns before Execute, so Do never runs and the album step is skipped.
    if (path.empty())
        return false;
    name = titler->GetText();
    Execute();
    AlbumStep(*titler);
    return true;
}

void NewTitleCommand::Do(Archive& undoData) {
    if (!CanExecute() || path.empty() || !GetMovie() || !GetMovieList())
        return;
    RememberState();
    // For example, a duration of -1 (the default) or 0 takes the setting, while 90 stays 90; the
    // graphic and the clip get the same length.
    Time length = duration >= 1 ? duration : DefaultGraphicDuration();
    RefPtr<GraphicAsset> title = TitleAsset(path, length);
    RefPtr<Clip> clip = new Clip(title.get(), time, track);
    clip->SetComment(name);
    clip->SetDuration(length);
    InsertClip(clip.get(), true);
    SaveRestoreState(undoData);
}

Clip* EditTitleCommand::FindClip() const {
    ClipList* list = GetMovieList();
    if (!list)
        return nullptr;
    // Only a graphic clip found at this time and track counts, and one without an asset counts as
    // absent, so CanExecute and Do both skip it.
    Clip* clip = list->FindAt(time, track, Asset::kindGraphic, 0);
    return clip && clip->GetAsset() ? clip : nullptr;
}

bool EditTitleCommand::CanExecute() const {
    Clip* clip = FindClip();
    return clip && Titler::IsTitleFile(clip->GetFileName());
}

void EditTitleCommand::Fields(FieldVisitor& v) {
    v.Field("path", path);
    v.Field("name", name);
    v.Field("time", time);
    v.Field("track", track);
}

bool EditTitleCommand::Run() {
    Titler* titler = Titler::Instance();
    if (!titler || !CanExecute())
        return false;
    titler->SetBackgroundSource(track, time);
    // CanExecute has just found this clip above.
    path = titler->EditTitle(FindClip()->GetFileName());
    if (path.empty())
        return false;
    name = titler->GetText();
    Execute();
    AlbumStep(*titler);
    return true;
}

void EditTitleCommand::Do(Archive& undoData) {
    // An empty path or a missing clip leaves the movie untouched and writes no undo data.
    Clip* clip = path.empty() ? nullptr : FindClip();
    if (!clip || !GetMovie())
        return;
    RememberState();
    // The new graphic keeps the old asset's duration; the clone of the old clip takes the new
    // asset and comment before it replaces the original.
    RefPtr<GraphicAsset> title = TitleAsset(path, clip->GetAsset()->GetDuration());
    RefPtr<Clip> clone = clip->CloneClip();
    clone->SetAsset(title.get());
    clone->SetComment(name);
    ReplaceClip(clip, clone.get());
    SaveRestoreState(undoData);
}

void SetTitleAlbumOpener(TitleAlbumOpener opener) {
    TheServices().titleAlbumOpener = std::move(opener);
}

bool NewTitleAtPosition(int32_t track) {
    Movie* movie = ClipListCommand::GetMovie();
    if (!movie)
        return false;
    return NewTitleCommand(movie->GetPosition(), track).Run();
}

bool EditOrNewTitleAt(Time time, int32_t track) {
    // The edit is tried first, so a title already at this time and track is edited rather than
    // covered by a new one.
    EditTitleCommand edit(time, track);
    if (edit.CanExecute())
        return edit.Run();
    return NewTitleCommand(time, track).Run();
}

bool EditSelectedTitle() {
    ClipList* list = ClipListCommand::GetMovieList();
    Clip* clip = list ? list->GetFirstSelected(false) : nullptr;
    if (!clip)
        return false;
    // The selected clip is found again by its start and track, so the edit goes ahead only when a
    // graphic clip with a title file is there.
    EditTitleCommand edit(clip->GetStart(), clip->GetTrack());
    return edit.CanExecute() && edit.Run();
}

} // namespace orvik
