/*
 * Implements the undo state and editing helpers shared by the clip-list commands. RememberState
 * takes a snapshot of selections, marks, view positions, album and player state before a change.
 * The clip-list operations called through InsertList, InsertClip and ReplaceClip add restore
 * records to editRecords and fixRecords. SaveRestoreState then runs StateFields, which when
 * storing computes ChangedParts and writes only the parts whose flag is set. Undo reads those
 * parts back through the same StateFields, rebinds shared assets, plays fixRecords and then
 * editRecords back, and restores the views, so the storing and loading paths must visit fields in
 * the same order.
 */
#include "edit/ClipListCommand.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "model/Asset.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipIterator.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "platform/archive/Archive.h"

#include <map>
#include <mutex>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(ClipListCommand, Command, kVersionableSchema | 1)

void WriteIndexArray(Archive& ar, const std::vector<int32_t>& values) {
    // Array also serves loading and fills the vector it gets, so it takes a mutable vector; the
    // copy lets a const list be stored.
    std::vector<int32_t> copy = values;
    StoringFields(ar).Array("values", copy);
}

std::vector<int32_t> ReadIndexArray(Archive& ar) {
    std::vector<int32_t> values;
    LoadingFields(ar).Array("values", values);
    return values;
}

ClipListCommand::ClipListCommand() : editRecords(new ClipList), fixRecords(new ClipList) {}

ClipListCommand::~ClipListCommand() = default;

Movie* ClipListCommand::GetMovie() {
    return Movie::Current();
}

ClipList* ClipListCommand::GetMovieList() {
    Movie* movie = Movie::Current();
    return movie ? movie->GetClipList() : nullptr;
}

// A null asset is refused on every track; for example a sound asks for track 3 or 4, so
// TrackAccepts(1, sound) is false.
bool ClipListCommand::TrackAccepts(int32_t track, const Asset* asset) {
    if (!asset)
        return false;
    switch (asset->GetKind()) {
    case Asset::kindTransition: {
        if (track == 0)
            return true;
        // When a transition-kind asset is not a Transition object, effect is null and track 1 is
        // still accepted.
        const Transition* effect = DynamicCast<Transition>(const_cast<Asset*>(asset));
        return track == 1 && (!effect || effect->IsAllowedOnTrack(1));
    }
    case Asset::kindScene:
        return track == 0;
    case Asset::kindGraphic:
        // Pictures stand on the title track, or between the scenes of the
        // storyboard.
        return track == 0 || track == 1;
    case Asset::kindSound:
        return track == 3 || track == 4;
    default:
        // Every other kind goes only on its own natural track.
        return track == asset->GetNaturalTrack();
    }
}

void ClipListCommand::RememberState() {
    PlayerHooks& player = EditorHooks::Player();
    // The stop markers are reset on each call, so ShowAfterStop never acts on a stop from an
    // earlier run.
    stoppedPlayer_ = false;
    stoppedItem_ = PlayingItem::none;
    if (StopsPlayer()) {
        PlayingItem playing = player.Playing();
        if (playing != PlayingItem::none) {
            stoppedItem_ = playing;
            stopPosition_ = player.Stop();
            stoppedPlayer_ = true;
        }
    }
    // The snapshot is taken after the stop, so ChangedParts compares against the stopped player
    // and stopping alone does not set playerChanged.
    playerState = player.GetState();
    TimelineHooks& timeline = EditorHooks::Timeline();
    viewStart = timeline.GetViewStart();
    viewSpan = timeline.GetViewSpan();
    // Without a movie, modified and moviePath keep whatever values they held before.
    if (Movie* movie = GetMovie()) {
        modified = movie->IsModified();
        moviePath = movie->GetPathName();
    }
    MovieWindowHooks& window = EditorHooks::MovieWindow();
    viewFirst = window.GetFirstVisible();
    viewPage = window.GetPage();
    AlbumHooks& album = EditorHooks::Album();
    albumPage = album.GetPage();
    albumItem = album.GetItem();
    albumSelection.clear();
    if (ClipList* albumList = album.GetList())
        albumList->GetSelectedIndices(albumSelection);
    movieSelection.clear();
    movieMarks.clear();
    if (ClipList* list = GetMovieList()) {
        list->GetSelectedIndices(movieSelection);
        list->GetMarkedIndices(movieMarks);
    }
    // This runs after the selections and marks are recorded, so undo brings back the selection
    // from before the stop, not the clip ShowAfterStop selects.
    if (stoppedPlayer_)
        ShowAfterStop();
}

void ClipListCommand::SaveRestoreState(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { StateFields(v); });
}

// Assets of the records that clips staying in the movie still use.
void ClipListCommand::FindSharedAssets() {
    ClipList* list = GetMovieList();
    if (!list)
        return;
    // emplace keeps the first entry, so an asset used by the clips at positions 2 and 5 maps to 2.
    std::map<const Asset*, int32_t> firstUser;
    int32_t position = 0;
    for (const RefPtr<Clip>& c : list->GetClips()) {
        if (c->GetAsset())
            firstUser.emplace(c->GetAsset(), position);
        ++position;
    }
    int32_t which = 0;
    // which is 0 for fixRecords and 1 for editRecords, the same order as the records array in
    // ApplySharedAssets.
    for (ClipList* records : {fixRecords.get(), editRecords.get()}) {
        int32_t index = 0;
        for (const RefPtr<Clip>& r : records->GetClips()) {
            // Only removed records, and changed records flagged as holding an asset, bring an
            // asset back on undo.
            bool holdsAsset =
                r->IsRemovedRecord() || (r->IsChangedRecord() && r->HasFlag(Clip::hasAsset));
            if (holdsAsset && r->GetAsset()) {
                auto found = firstUser.find(r->GetAsset());
                if (found != firstUser.end())
                    sharedAssets_.push_back({which, index, found->second});
            }
            ++index;
        }
        ++which;
    }
}

uint32_t ClipListCommand::ChangedParts() {
    Movie* movie = GetMovie();
    TimelineHooks& timeline = EditorHooks::Timeline();
    MovieWindowHooks& window = EditorHooks::MovieWindow();
    AlbumHooks& album = EditorHooks::Album();
    uint32_t flags = 0;
    // Selections and non-empty record lists are flagged whenever present; the view, player, path
    // and album values are flagged only when they differ from the snapshot.
    if (!albumSelection.empty())
        flags |= albumSelectionSaved;
    if (!movieSelection.empty())
        flags |= movieSelectionSaved;
    if (fixRecords && !fixRecords->IsEmpty())
        flags |= fixRecordsSaved;
    if (editRecords && !editRecords->IsEmpty())
        flags |= editRecordsSaved;
    if (!(EditorHooks::Player().GetState() == playerState))
        flags |= playerChanged;
    if (timeline.GetViewStart() != viewStart || timeline.GetViewSpan() != viewSpan)
        flags |= timelineChanged;
    // wasModified carries the remembered flag itself rather than a difference, and loading turns
    // it back into modified.
    if (modified)
        flags |= wasModified;
    if (movie && movie->GetPathName() != moviePath)
        flags |= pathChanged;
    if (window.GetFirstVisible() != viewFirst)
        flags |= viewFirstChanged;
    if (window.GetPage() != viewPage)
        flags |= viewPageChanged;
    if (album.GetPage() != albumPage)
        flags |= albumPageChanged;
    if (album.GetItem() != albumItem)
        flags |= albumItemChanged;

    sharedAssets_.clear();
    // Shared assets can only exist when there are records, so the movie is searched only then.
    if (flags & (fixRecordsSaved | editRecordsSaved))
        FindSharedAssets();
    if (!sharedAssets_.empty())
        flags |= sharedAssetsSaved;
    // Marks are stored only when they differ from the selection; with selection {1,3} and marks
    // {1,3} nothing is stored and undo marks the selection itself.
    if (movieMarks != movieSelection)
        flags |= movieMarksSaved;

    return flags;
}

void ClipListCommand::StateFields(FieldVisitor& v) {
    const bool loading = v.IsLoading();
    // Storing computes the flags before writing them, so the same bits decide which fields follow
    // both when writing and when reading.
    if (!loading)
        changeFlags = ChangedParts();
    v.Field("changeFlags", changeFlags);
    const uint32_t flags = changeFlags;
    if (flags & timelineChanged) {
        v.Field("viewStart", viewStart);
        v.Field("viewSpan", viewSpan);
    }
    if (flags & pathChanged)
        v.Field("moviePath", moviePath);
    if (flags & viewFirstChanged)
        v.Field("viewFirst", viewFirst);
    if (flags & viewPageChanged)
        v.Field("viewPage", viewPage);
    if (flags & albumPageChanged)
        v.Field("albumPage", albumPage);
    if (flags & albumItemChanged)
        v.Field("albumItem", albumItem);
    v.Optional(flags & albumSelectionSaved, "albumSelection", albumSelection,
               std::vector<int32_t>());
    v.Optional(flags & movieSelectionSaved, "movieSelection", movieSelection,
               std::vector<int32_t>());
    // Loading clears fixRecords so that Object can supply the list read from the data; when none
    // was stored an empty list is put in its place, so RestoreClips always gets a list.
    if (loading)
        fixRecords = nullptr;
    if (flags & fixRecordsSaved)
        v.Object("fixRecords", fixRecords);
    if (loading && !fixRecords)
        fixRecords = new ClipList;
    // editRecords is always replaced by a fresh list when loading and is filled in place by
    // Nested.
    if (loading)
        editRecords = new ClipList;
    if (flags & editRecordsSaved)
        v.Nested(*editRecords);
    if (flags & playerChanged) {
        v.Field("playerItem", playerState.itemId);
        v.Field("playerOption", playerState.option);
        v.Field("playerPosition", playerState.position);
        v.Field("playerCounter", playerState.counter);
    }
    if (loading)
        sharedAssets_.clear();
    if (flags & sharedAssetsSaved) {
        // When storing, the count is the number of entries found; when loading, the count read
        // sizes the vector before the loop fills each entry.
        uint32_t count = static_cast<uint32_t>(sharedAssets_.size());
        v.Count("sharedAssets", count, 12);
        if (loading)
            sharedAssets_.resize(count);
        for (SharedAsset& s : sharedAssets_) {
            v.Field("list", s.list);
            v.Field("record", s.record);
            v.Field("position", s.position);
        }
    }
    // When the marks were not stored, loading falls back to movieSelection, which has already been
    // read above.
    v.Optional(flags & movieMarksSaved, "movieMarks", movieMarks, movieSelection);
    if (loading)
        modified = (flags & wasModified) != 0;
}

// The records read back from the undo data hold copies of their assets.
// Where a clip of the movie (still as the edit left it) used the same asset,
// the records take that clip's asset again, so that the clips they bring
// back share it as before.
void ClipListCommand::ApplySharedAssets() {
    ClipList* list = GetMovieList();
    // Nothing is rebound when there is no movie list or when no entry was stored.
    if (!list || sharedAssets_.empty())
        return;
    std::vector<Clip*> clips;
    for (const RefPtr<Clip>& c : list->GetClips())
        clips.push_back(c.get());
    ClipList* records[2] = {fixRecords.get(), editRecords.get()};
    std::map<Asset*, Asset*> liveOf;
    for (const SharedAsset& s : sharedAssets_) {
        // Entries pointing outside the records lists or the movie list are skipped; GetNth may
        // still return null for a record index that is too high.
        if (s.list < 0 || s.list > 1 || s.record < 0 || s.position < 0 ||
            s.position >= static_cast<int32_t>(clips.size()))
            continue;
        Clip* record = records[s.list]->GetNth(s.record);
        Asset* live = clips[static_cast<size_t>(s.position)]->GetAsset();
        // A live asset replaces the copy only when both have the same runtime class.
        if (record && record->GetAsset() && live &&
            record->GetAsset()->GetRuntimeClass() == live->GetRuntimeClass())
            liveOf.emplace(record->GetAsset(), live);
    }
    // The map is keyed by the copy's asset, so every record in either list that holds that same
    // copy is rebound, not only the one named by the entry.
    for (ClipList* r : records)
        for (const RefPtr<Clip>& c : r->GetClips()) {
            auto found = liveOf.find(c->GetAsset());
            if (found != liveOf.end())
                c->SetAsset(found->second);
        }
}

void ClipListCommand::Undo(Archive& undoData) {
    // A command that found nothing to do wrote nothing.
    if (undoData.BytesLeft() == 0)
        return;
    // Reading fills the fields, records and flags before anything is restored.
    SaveRestoreState(undoData);
    RestoreClipsAndSelection();
    RestoreViews();
}

void ClipListCommand::RestoreClipsAndSelection() {
    ClipList* list = GetMovieList();
    if (!list)
        return;
    // This must run before RestoreClips, so that the clips played back carry the movie's live
    // assets.
    ApplySharedAssets();
    // The repacking is undone first, then the edit.
    list->RestoreClips(*fixRecords);
    list->RestoreClips(*editRecords);
    // No records list is passed, so this repacking leaves no restore records.
    list->FixTimes(nullptr, true, false, false);
    list->SetSelected(movieSelection);
    // Marks first follow the restored selection, and are replaced only when different marks were
    // stored.
    list->MarkSelected();
    if (changeFlags & movieMarksSaved)
        list->SetMarked(movieMarks);
}

void ClipListCommand::RestoreViews() {
    Movie* movie = GetMovie();
    ClipList* list = GetMovieList();
    AlbumHooks& album = EditorHooks::Album();
    if (ClipList* albumList = album.GetList()) {
        // When the album selection was not stored it reads back empty, so this clears the album's
        // selection.
        albumList->SetSelected(albumSelection);
        album.Refresh();
    }
    if (changeFlags & timelineChanged)
        EditorHooks::Timeline().SetView(viewStart, viewSpan);
    // The player takes its lock itself for the whole restore.
    if (changeFlags & playerChanged)
        EditorHooks::Player().RestoreState(playerState);
    if (movie) {
        // The modified flag is always set back, taken from the wasModified bit.
        movie->SetModifiedFlag(modified);
        if (changeFlags & pathChanged)
            movie->SetPath(moviePath, true);
    }
    MovieWindowHooks& window = EditorHooks::MovieWindow();
    if (changeFlags & viewFirstChanged)
        window.ScrollTo(viewFirst);
    if (changeFlags & viewPageChanged)
        window.SetPage(viewPage);
    if (changeFlags & albumPageChanged)
        album.SetPage(albumPage);
    if (changeFlags & albumItemChanged)
        album.SetItem(albumItem);
    // list may be null when no movie is open, so it is notified only when present.
    if (list)
        list->Notify();
    window.Refresh(false);
    EditorHooks::Toolbox().Refresh();
}

void ClipListCommand::ShowAt(Time time, bool clamp, bool scroll) {
    PlayerHooks& player = EditorHooks::Player();
    {
        // The clip search and ShowMovieAt run under the player's lock; the window and toolbox
        // redraw after it is released.
        std::lock_guard<std::recursive_mutex> hold(player.Lock());
        ClipList* list = GetMovieList();
        Clip* clip = nullptr;
        if (list) {
            list->GetEnd(); // current neighbour links
            clip = list->FindAt(time, -1, 0, 2);
            // When no clip is found at time, the first selected clip is used and time moves to its
            // start.
            if (!clip) {
                clip = list->GetFirstSelected(false);
                if (clip)
                    time = clip->GetStart();
            }
        }
        // For example, a time equal to the clip's start or to ClearEnd(clip) moves to
        // ClearStart(clip); any other time stays as it is.
        if (clamp && clip && (time == ClipList::ClearEnd(clip) || time == clip->GetStart()))
            time = ClipList::ClearStart(clip);
        player.ShowMovieAt(time);
    }
    EditorHooks::Toolbox().Refresh();
    EditorHooks::MovieWindow().Refresh(scroll);
}

void ClipListCommand::AlbumShowAt(Time time) {
    PlayerHooks& player = EditorHooks::Player();
    std::lock_guard<std::recursive_mutex> hold(player.Lock());
    EditorHooks::Album().ShowAt(time);
}

void ClipListCommand::ShowAfterStop() {
    Time position = stopPosition_;
    switch (stoppedItem_) {
    case PlayingItem::movie: {
        ClipList* list = GetMovieList();
        if (!list)
            return;
        list->GetEnd();
        int filter = EditorHooks::Toolbox().KindFilter();
        // The search widens in three steps: the toolbox's kind filter with last argument 2, then
        // the filter with 0, then no filter with 0.
        Clip* clip = list->FindAt(position, -1, filter, 2);
        if (!clip)
            clip = list->FindAt(position, -1, filter, 0);
        if (!clip)
            clip = list->FindAt(position, -1, 0, 0);
        std::vector<int32_t> selected;
        list->GetSelectedIndices(selected);
        // When no clip is found, or the only selected clip is the transition found, the selection
        // stays as it is and the player just shows the position.
        if (!clip || (clip->IsTransition() && clip->IsSelected() && selected.size() == 1)) {
            EditorHooks::Player().ShowMovieAt(position);
            return;
        }
        // The found clip becomes the only selected one before ShowAt, so ShowAt works from it.
        list->ClearSelected();
        clip->SetSelected(true);
        EditorHooks::MovieWindow().Refresh(false);
        ShowAt(position, false, false);
        break;
    }
    case PlayingItem::album:
        EditorHooks::Album().ShowAfterStop(position);
        break;
    case PlayingItem::tool:
        EditorHooks::Toolbox().ShowAfterStop(position);
        break;
    case PlayingItem::none:
        break;
    }
}

void ClipListCommand::ExtendSelection() {
    ClipList* list = GetMovieList();
    if (!list)
        return;
    list->Relink();
    std::vector<Clip*> transitions;
    for (const RefPtr<Clip>& c : list->GetClips()) {
        // Transitions themselves are skipped, so only non-transition clips pull in their
        // neighbours.
        if (!c->IsSelected() || c->IsTransition())
            continue;
        if (Clip* t = ClipList::TransitionBefore(c.get()))
            transitions.push_back(t);
        if (Clip* t = ClipList::TransitionAfter(c.get()))
            transitions.push_back(t);
    }
    // The transitions are selected only after the walk over the list has finished.
    for (Clip* t : transitions)
        t->SetSelected(true);
}

void ClipListCommand::AssignTracks(ClipList& list, int32_t track) {
    bool several = list.HasSeveralTracks();
    bool moved = false;
    for (const RefPtr<Clip>& c : list.GetClips()) {
        const Asset* asset = c->GetAsset();
        int32_t old = c->GetTrack();
        // With track −1, or a list spread over several tracks, a clip keeps its track when that
        // track takes it and otherwise goes to its asset's natural track; otherwise each clip the
        // target track takes moves there and the rest stay put.
        if (track < 0 || several) {
            if (!TrackAccepts(old, asset) && asset && asset->GetNaturalTrack() >= 0)
                c->SetTrack(asset->GetNaturalTrack());
        } else if (TrackAccepts(track, asset)) {
            c->SetTrack(track);
        }
        // Tracks that come out unchanged leave moved false, and the list is then not sorted.
        moved = moved || c->GetTrack() != old;
    }
    // The insertion walks the list in movie order: by track, each track's
    // clips keeping their order.
    if (moved)
        list.GetClips().sort([](const RefPtr<Clip>& a, const RefPtr<Clip>& b) {
            return a->GetTrack() < b->GetTrack();
        });
}

void ClipListCommand::InsertList(ClipList& list, Time time, int32_t track, bool move) {
    Movie* movie = GetMovie();
    ClipList* movieList = GetMovieList();
    if (!movie || !movieList)
        return;
    // Working copies are made before the tracks are assigned and the list is inserted.
    if (AssetManager* manager = AssetManager::Instance())
        manager->MakeWorkingCopies(list);
    AssignTracks(list, track);
    Clip* first = list.IsEmpty() ? nullptr : list.GetClips().front().get();
    // The insertion counts as a transition when the first clip is one, or when a picture goes on
    // track 1 while the window shows the storyboard, matching the rule that pictures may stand
    // between scenes.
    bool transition =
        first && (first->IsTransition() || (track == 1 && first->GetKind() == Asset::kindGraphic &&
                                            EditorHooks::MovieWindow().ShowsStoryboard()));
    // The edit's restore records go to editRecords and the repacking's to fixRecords, which undo
    // plays back in reverse order.
    movieList->InsertClips(list, time, move, transition, editRecords.get(), fixRecords.get());
    movie->SetModifiedFlag(true);
}

void ClipListCommand::InsertClip(Clip* clip, bool show) {
    ClipList* movieList = GetMovieList();
    if (!clip || !movieList)
        return;
    clip->SetSelected(true);
    clip->SetMarked(true);
    // The insertion places the list's clips from its start on: the clip
    // goes in at its own start.
    Time start = clip->GetStart();
    RefPtr<Clip> copy = clip->CloneClip();
    copy->SetStart(0);
    RefPtr<ClipList> one = new ClipList;
    one->Add(copy.get());
    // The movie's selection and marks are cleared first; track −1 lets the clip go to a track that
    // takes it.
    movieList->ClearSelected();
    movieList->ClearMarked();
    InsertList(*one, start, -1, false);
    if (show)
        ShowAt(start, false, true);
    else
        EditorHooks::MovieWindow().Refresh(false);
}

void ClipListCommand::ReplaceClip(Clip* oldClip, Clip* newClip) {
    Movie* movie = GetMovie();
    ClipList* movieList = GetMovieList();
    if (!movie || !movieList || !oldClip || !newClip)
        return;
    // keep holds a reference to newClip for the rest of the call.
    RefPtr<Clip> keep = newClip;
    newClip->SetSelected(true);
    newClip->SetMarked(true);
    movieList->ClearSelected();
    movieList->ClearMarked();
    // The clone takes the old clip's place in the list: the old one goes,
    // the clone comes in where it stood.
    ClipIterator it(*movieList);
    Clip* c = it.First();
    while (c && c != oldClip)
        c = it.Next();
    if (!c) {
        LogMessage("ClipListCommand::ReplaceClip: clip not found\n");
        return;
    }
    movieList->RemoveClip(it, editRecords.get());
    it.Next();
    movieList->InsertClip(it, newClip, editRecords.get());
    // The repacking after the swap is recorded into fixRecords so that undo can reverse it.
    movieList->FixTimes(fixRecords.get(), true, false, false);
    movieList->Notify();
    movie->SetModifiedFlag(true);
    ShowAt(newClip->GetStart(), false, true);
}

} // namespace orvik
