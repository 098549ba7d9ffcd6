/*
 * Replaces, opens or saves the whole movie as undoable commands, plus the File-menu functions that
 * run them. New and open write the complete current movie into the checkpoint first, then change
 * the movie, then append the restore state with SaveRestoreState; each Undo reads those two parts
 * back in that same order. The save command writes only the file and puts nothing into its
 * checkpoint. OpenMovieFile and SaveMovieFile build a command, execute it, read its result field
 * and show an error message box when it is false.
 */
#include "edit/MovieCommands.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/ResourceLibraries.h"
#include "base/Version.h"
#include "edit/Questions.h"
#include "model/AssetText.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/MovieView.h"
#include "platform/archive/Archive.h"
#include "platform/gui/UserInterface.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(NewMovieCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MovieOpenCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MovieSaveCommand, ClipListCommand, kVersionableSchema | 1)

namespace {

// Puts the movie of a checkpoint back into the document; false (logged) when
// it cannot be read, the document then being left as it was.
bool ReadMovieBack(Movie& movie, Archive& undoData) {
    try {
        // Called on a checkpoint being read back, so Serialize loads the movie from the archive
        // rather than writing it.
        movie.Serialize(undoData);
    } catch (const ArchiveException& e) {
        LogMessage("Movie undo: %s\n", e.what());
        return false;
    }
    return true;
}

} // namespace

void NewMovieCommand::Do(Archive& undoData) {
    Movie* movie = Movie::Current();
    if (!movie)
        return;
    // The state is remembered before anything changes, so the restore state written at the end can
    // describe the change.
    RememberState();
    // The movie goes into the checkpoint ahead of the restore state; Undo reads it first, so this
    // order must not change.
    movie->Serialize(undoData);
    movie->ResetMovie();
    movie->GetClipList()->Notify();
    ShowAt(-1, false, false);
    SaveRestoreState(undoData);
}

void NewMovieCommand::Undo(Archive& undoData) {
    Movie* movie = Movie::Current();
    // An empty checkpoint, such as the one Do leaves when there was no movie, restores nothing.
    if (!movie || undoData.BytesLeft() == 0 || !ReadMovieBack(*movie, undoData))
        return;
    // Read only after the movie, because that is where Do wrote it.
    SaveRestoreState(undoData);
    movie->RestoreTimelineView();
    RestoreViews();
}

void MovieOpenCommand::Fields(FieldVisitor& v) {
    v.Field("path", path);
}

void MovieOpenCommand::Do(Archive& undoData) {
    Movie* movie = Movie::Current();
    if (!movie)
        return;
    RememberState();
    movie->Serialize(undoData);
    // The player is stopped before the movie it plays is emptied.
    movie->View().StopPlayer();
    movie->ResetMovie();
    // Kept on the command so OpenMovieFile can report a failure after Execute returns.
    result = OpenProjectFile(*movie, path);
    if (result) {
        movie->View().RepaintMovieWindow();
        // A freshly opened movie starts with no clip selected or marked and the position at 0.
        for (auto& clip : movie->GetClipList()->GetClips()) {
            clip->SetSelected(false);
            clip->SetMarked(false);
        }
        movie->SetPosition(0);
        movie->RestoreTimelineView();
        movie->RelinkMissingMedia(AskForMissingFile);
    }
    // These run whether or not the open succeeded, because the movie was already reset before the
    // file was read.
    movie->GetClipList()->Notify();
    movie->View().RefreshPlayer();
    ShowAt(-1, false, false);
    SaveRestoreState(undoData);
}

void MovieOpenCommand::Undo(Archive& undoData) {
    Movie* movie = Movie::Current();
    if (!movie || undoData.BytesLeft() == 0)
        return;
    // Unlike NewMovieCommand's Undo, the movie is emptied before the checkpoint is read over it.
    movie->ResetMovie();
    if (!ReadMovieBack(*movie, undoData))
        return;
    SaveRestoreState(undoData);
    movie->RestoreTimelineView();
    RestoreViews();
}

void MovieSaveCommand::Fields(FieldVisitor& v) {
    v.Field("path", path);
}

// The checkpoint stays empty, because saving does not change the document.
void MovieSaveCommand::Do(Archive&) {
    Movie* movie = Movie::Current();
    if (!movie)
        return;
    result = movie->SaveToFile(path);
    movie->View().RepaintMovieWindow();
}

bool OpenMovieFile(const std::string& path) {
    MovieOpenCommand command(path);
    command.Execute();
    // The message names the path that failed.
    if (!command.result)
        UserInterface::Current().MessageBox(FillText(ResourceText(50387), {path}), kProductName,
                                            UserInterface::ok, UserInterface::error);
    return command.result;
}

bool SaveMovieFile(const std::string& path) {
    MovieSaveCommand command(path);
    command.Execute();
    if (!command.result)
        UserInterface::Current().MessageBox(FillText(ResourceText(50373), {path}), kProductName,
                                            UserInterface::ok, UserInterface::error);
    return command.result;
}

void NewMovie() {
    NewMovieCommand command;
    command.Execute();
}

} // namespace orvik
