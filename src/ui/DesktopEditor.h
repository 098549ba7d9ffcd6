#pragma once

#include "base/Time.h"
#include "edit/EditScript.h"
#include "edit/EditScriptRunner.h"

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class Clip;
class ClipList;
class Movie;
class Undoer;

// What the desktop's views do with the movie: every gesture becomes one
// line of the editing language and runs through the same checks, commands
// and undo history as `orvik edit`. A refused gesture reaches the person as
// a message, and nothing changes.
//
// What a drag carries from the library or a view is a payload text:
//   "scene N"                 scene N (from 0) of the album
//   "transition KIND NUMBER"  a transition effect
//   "graphic PATH"            a picture or title file
//   "sound PATH"              a WAV file
//
// Used on the user-interface thread only.
class DesktopEditor {
public:
    // The track numbers of the movie's rows.
    static constexpr int kVideoTrack = 0;
    static constexpr int kGraphicTrack = 1;
    static constexpr int kSoundTrack = 3;
    static constexpr int kMusicTrack = 4;
    // How long a dropped picture and a dropped transition last (frames).
    static constexpr Time kGraphicDuration = 90;
    static constexpr Time kTransitionDuration = 30;

    DesktopEditor(Movie& movie, Undoer& undoer, const std::string& projectPath);

    Movie& GetMovie() { return movie_; }
    ClipList& List();
    TapeAlbum& Album() { return runner_.Album(); }
    EditScriptRunner& Runner() { return runner_; }

    // Runs one step; false (after the message) when it was refused.
    bool Run(EditStep step);
    // The text of the last refusal.
    const std::string& LastError() const { return lastError_; }
    // Told after every step that ran (views redraw, menus update).
    std::function<void()> changed;
    // Told before every step (the player stops).
    std::function<void()> beforeStep;

    // Puts what `payload` names into the movie at `at` on `track` (-1: the
    // natural track of what it is).
    bool Drop(const std::string& payload, Time at, int track);
    // A click on the clip at list position `position` with the keys held:
    // it alone, added (Shift), or toggled (Control).
    bool Click(int32_t position, uint32_t modifiers);
    bool SelectNone();
    bool SelectStep(int32_t step, bool extend);
    bool SelectAll();
    bool Delete();
    bool Copy();
    bool Cut();
    bool Paste(Time at);
    bool Split(Time at);
    // Moves an edge of the clip at `position` by `by` frames.
    bool TrimEnd(int32_t position, Time by);
    bool TrimStart(int32_t position, Time by);
    bool Undo();
    bool Redo();
    bool Save(const std::string& path);
    bool OpenTape(const std::string& path);

    // The list position of `clip`, or -1.
    int32_t PositionOf(const Clip* clip);
    // The clips of `track` in time order (transitions of track 0 among them
    // when `transitions`).
    std::vector<Clip*> TrackClips(int track, bool transitions);
    // The end of the movie's video track.
    Time VideoEnd();

private:
    bool SelectOnly(int32_t position);
    // A step of `verb` alone, and a trim of an edge of the clip at
    // `position`.
    bool RunVerb(EditStep::Verb verb);
    bool Trim(int32_t position, Time by, EditStep::Verb verb);

    Movie& movie_;
    Undoer& undoer_;
    EditScriptRunner runner_;
    std::string lastError_;
    bool running_ = false;
};

} // namespace orvik
