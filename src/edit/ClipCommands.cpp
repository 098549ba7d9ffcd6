/*
 * Implements the movie's clip-editing commands. Each Do returns without touching anything when the
 * movie, its clip list or the selection it needs is absent. Otherwise it calls RememberState,
 * edits through the ClipListCommand helpers (InsertList, ReplaceClip, InsertClip) and ends with
 * SaveRestoreState, so the undo data describes the list before the edit. Changes to a single clip
 * replace it with an edited clone. CanInsert backs the insert and paste commands' CanExecute by
 * trying the placement on a copy of the list.
 */
#include "edit/ClipCommands.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/ResourceLibraries.h"
#include "model/AssetManager.h"
#include "model/AssetText.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"
#include "platform/gui/Clipboard.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(DeleteClipsCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(CutClipsCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MoveSelectedClipsCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(CopySelectedClipsCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(InsertClipsCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(PasteClipsCommand, InsertClipsCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(PasteAlbumClipsCommand, PasteClipsCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(ReverseTransitionCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(CommentClipCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(InsertGrabbedFrameCommand, ClipListCommand, kVersionableSchema | 1)

namespace {

// Texts of the hint shown when a track refuses clips.
constexpr uint32_t kTextTrackRefuses = 50159;
// The four names are consecutive texts starting here, used in order for tracks 0, 1, 3 and 4.
constexpr uint32_t kTextTrackNames = 50160; // video, graphic, sound effect, music

// The start of the first selected clip before an edit, or −1.
Time SelectionTime(ClipList& list) {
    Clip* first = list.GetFirstSelected(false);
    return first ? first->GetStart() : -1;
}

bool HasSelection(ClipList& list) {
    return list.GetFirstSelected(false) != nullptr;
}

// The selected clips (with their transitions) as a list starting at 0.
RefPtr<ClipList> SelectedList(ClipList& movieList) {
    RefPtr<ClipList> selected = new ClipList;
    selected->CreateSelectedList(movieList, false, true);
    return selected;
}

std::string TrackName(int32_t track) {
    // Track 2 and any other number have no name, so CanInsert shows no track-specific hint for
    // them.
    switch (track) {
    case 0:
        return ResourceText(kTextTrackNames);
    case 1:
        return ResourceText(kTextTrackNames + 1);
    case 3:
        return ResourceText(kTextTrackNames + 2);
    case 4:
        return ResourceText(kTextTrackNames + 3);
    default:
        return std::string();
    }
}

// Whether the movie takes `list` at `time` on `track`, with the reason for
// a refusal on the hint line. The list itself is left as it is.
bool CanInsert(const ClipList& list, Time time, int32_t track) {
    Movie* movie = Movie::Current();
    if (!movie || list.IsEmpty())
        return false;
    // Tracks are assigned on a clone, so the caller's list is left as it is while CanPlace still
    // sees the tracks the insert would use.
    RefPtr<ClipList> assigned = list.CloneList();
    // A default ClipListCommand is made only to reach AssignTracks; it is never executed.
    ClipListCommand helper;
    helper.AssignTracks(*assigned, track);
    // With a negative track, the first clip's assigned track is asked for; the list is known not
    // to be empty here, so front() exists.
    int32_t asked = track >= 0 ? track : assigned->GetClips().front()->GetTrack();
    std::string reason;
    bool can = movie->CanPlace(*assigned, time, asked, reason);
    // The generic refusal text is used only when the movie gave no reason and a named track was
    // asked for.
    if (!can && reason.empty() && track >= 0) {
        std::string name = TrackName(track);
        if (!name.empty())
            reason = FillText(ResourceText(kTextTrackRefuses), {name});
    }
    // A reason is shown even when placement succeeds, if the movie gave one.
    if (!reason.empty())
        EditorHooks::Hint().ShowHint(reason);
    return can;
}

} // namespace

void DeleteClipsCommand::Do(Archive& undoData) {
    Movie* movie = GetMovie();
    ClipList* list = GetMovieList();
    if (!movie || !list || !HasSelection(*list))
        return;
    RememberState();
    // The selection's start is taken before ExtendSelection and the delete, because afterwards
    // nothing is selected; ShowAt then shows the place where the clips were.
    Time selectionTime = SelectionTime(*list);
    // ExtendSelection runs before the delete, so whatever it adds to the selection is deleted too.
    ExtendSelection();
    list->DeleteSelected(editRecords.get(), fixRecords.get());
    movie->SetModifiedFlag(true);
    EditorHooks::MovieWindow().Refresh(false);
    ShowAt(selectionTime, false, true);
    SaveRestoreState(undoData);
}

void CutClipsCommand::Do(Archive& undoData) {
    Movie* movie = GetMovie();
    ClipList* list = GetMovieList();
    if (!movie || !list || !HasSelection(*list))
        return;
    RememberState();
    Time selectionTime = SelectionTime(*list);
    ExtendSelection();
    // The clipboard gets the selection in the movie clip-list format before the delete removes it
    // from the movie.
    SelectedList(*list)->CopyToClipboard(ClipList::MovieClipListFormat(), false);
    list->DeleteSelected(editRecords.get(), fixRecords.get());
    movie->SetModifiedFlag(true);
    ShowAt(selectionTime, false, true);
    SaveRestoreState(undoData);
}

void MoveSelectedClipsCommand::Fields(FieldVisitor& v) {
    v.Field("time", time);
    v.Field("track", track);
}

void MoveSelectedClipsCommand::Do(Archive& undoData) {
    ClipList* list = GetMovieList();
    if (!GetMovie() || !list || !HasSelection(*list))
        return;
    RememberState();
    ExtendSelection();
    // The selection is copied into a separate list first, and that list is handed to InsertList.
    InsertList(*SelectedList(*list), time, track, true);
    ShowAt(time, true, true);
    SaveRestoreState(undoData);
}

void CopySelectedClipsCommand::Fields(FieldVisitor& v) {
    v.Field("time", time);
    v.Field("track", track);
}

void CopySelectedClipsCommand::Do(Archive& undoData) {
    Movie* movie = GetMovie();
    ClipList* list = GetMovieList();
    if (!movie || !list || !HasSelection(*list))
        return;
    RememberState();
    ExtendSelection();
    RefPtr<ClipList> copies = SelectedList(*list);
    // The copies are taken before the selection and marks are cleared; the original clips stay
    // where they are.
    list->ClearSelected();
    list->ClearMarked();
    InsertList(*copies, time, track, false);
    {
        PlayerHooks& player = EditorHooks::Player();
        // The player's lock is held only while the movie's position changes, so the player never
        // sees the position mid-change.
        std::lock_guard<std::recursive_mutex> hold(player.Lock());
        movie->SetPosition(time);
    }
    ShowAt(time, true, true);
    SaveRestoreState(undoData);
}

InsertClipsCommand::InsertClipsCommand() : clipList(new ClipList) {}

InsertClipsCommand::InsertClipsCommand(ClipList* list, Time time, int32_t track)
    : clipList(list ? list : new ClipList), time(time), track(track) {}

InsertClipsCommand::~InsertClipsCommand() = default;

bool InsertClipsCommand::CanExecute() const {
    return CanInsert(*clipList, time, track);
}

void InsertClipsCommand::Prepare() {
    // Working copies are made before Do; without an AssetManager nothing is copied.
    if (AssetManager* manager = AssetManager::Instance())
        manager->MakeWorkingCopies(*clipList);
}

void InsertClipsCommand::Fields(FieldVisitor& v) {
    v.Object("clipList", clipList);
    // A loaded command without a stored list gets an empty one, keeping clipList non-null.
    if (v.IsLoading() && !clipList)
        clipList = new ClipList;
    v.Field("time", time);
    v.Field("track", track);
}

void InsertClipsCommand::Do(Archive& undoData) {
    if (!GetMovie() || !GetMovieList())
        return;
    RememberState();
    AlbumHooks& album = EditorHooks::Album();
    // The album's selection is cleared and the album redrawn before the insert.
    if (ClipList* albumList = album.GetList()) {
        albumList->ClearSelected();
        album.Refresh();
    }
    EditorHooks::MovieWindow().Refresh(false);
    InsertList(*clipList, time, track, false);
    ShowAt(time, true, true);
    SaveRestoreState(undoData);
}

uint32_t PasteClipsCommand::Format() const {
    return ClipList::MovieClipListFormat();
}

uint32_t PasteAlbumClipsCommand::Format() const {
    return ClipList::LibraryClipListFormat();
}

void PasteClipsCommand::TakeClipboard() {
    // The clipboard is read at most once per command: taken_ is set even when reading fails, so a
    // later Do pastes an empty list instead of reading the clipboard again.
    clipList = new ClipList;
    taken_ = true;
    uint32_t format = Format();
    if (!Clipboard::Get().IsFormatAvailable(format)) {
        LogMessage("%s: can't AttachClipboard\n", LogName());
        return;
    }
    // A failed read discards whatever was partly read.
    if (!clipList->ReadFromClipboard(format))
        clipList = new ClipList;
}

bool PasteClipsCommand::CanExecute() const {
    // CanExecute is const, so it tests on a probe command. Before the clipboard is taken it reads
    // the clipboard into the probe, leaving this command untouched; an empty clipboard leaves the
    // probe's list empty, and CanInsert refuses it.
    PasteClipsCommand probe;
    probe.time = time;
    probe.track = track;
    if (taken_)
        probe.clipList = clipList;
    else if (Clipboard::Get().IsFormatAvailable(Format()))
        probe.clipList->ReadFromClipboard(Format());
    return CanInsert(*probe.clipList, time, track);
}

void PasteClipsCommand::Prepare() {
    // Prepare and Do each take the clipboard only when it has not been taken yet, so whichever
    // runs first decides the content.
    if (!taken_)
        TakeClipboard();
    InsertClipsCommand::Prepare();
}

void PasteClipsCommand::Fields(FieldVisitor& v) {
    InsertClipsCommand::Fields(v);
    // A command read back from its checkpoint pastes what it pasted before.
    if (v.IsLoading())
        taken_ = true;
}

void PasteClipsCommand::Do(Archive& undoData) {
    if (!taken_)
        TakeClipboard();
    InsertClipsCommand::Do(undoData);
}

void ReverseTransitionCommand::Fields(FieldVisitor& v) {
    v.Field("direction", direction);
}

void ReverseTransitionCommand::Do(Archive& undoData) {
    Movie* movie = GetMovie();
    ClipList* list = GetMovieList();
    if (!movie || !list)
        return;
    list->GetEnd();
    // The transition is looked up at the movie's current position.
    Clip* transition = list->FindAt(movie->GetPosition(), -1, Asset::kindTransition, 2);
    // A nonzero direction means reversed; a transition already in that state leaves the command
    // without an undo entry.
    if (!transition || transition->IsReversed() == (direction != 0))
        return;
    RememberState();
    RefPtr<Clip> clone = transition->CloneClip();
    clone->SetReversed(direction != 0);
    ReplaceClip(transition, clone.get());
    SaveRestoreState(undoData);
}

void CommentClipCommand::Fields(FieldVisitor& v) {
    v.Field("comment", comment);
}

void CommentClipCommand::Do(Archive& undoData) {
    ClipList* list = GetMovieList();
    if (!GetMovie() || !list)
        return;
    Clip* clip = list->GetFirstSelected(false);
    // No selected clip, or a comment equal to the clip's current one, records nothing.
    if (!clip || clip->GetComment() == comment)
        return;
    RememberState();
    RefPtr<Clip> clone = clip->CloneClip();
    clone->SetComment(comment);
    ReplaceClip(clip, clone.get());
    SaveRestoreState(undoData);
}

void InsertGrabbedFrameCommand::Fields(FieldVisitor& v) {
    v.Field("path", path);
    v.Field("start", start);
    v.Field("duration", duration);
    v.Field("track", track);
}

void InsertGrabbedFrameCommand::Do(Archive& undoData) {
    if (!GetMovie() || !GetMovieList())
        return;
    RememberState();
    // The grabbed frame becomes a picture asset read from `path`, placed at `start` on `track` for
    // `duration`.
    RefPtr<GraphicAsset> picture = new GraphicAsset(path, 0);
    RefPtr<Clip> clip = new Clip(picture.get(), start, track);
    clip->SetDuration(duration);
    InsertClip(clip.get(), false);
    SaveRestoreState(undoData);
}

} // namespace orvik
