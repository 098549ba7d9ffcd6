#pragma once

#include "base/Time.h"
#include "edit/EditScript.h"
#include "edit/EditorHooks.h"
#include "edit/HeadlessMovieView.h"
#include "edit/TapeAlbum.h"

#include <memory>
#include <string>

namespace orvik {

class Clip;
class ClipList;
class Movie;
class Playee;
class Player;
class PlayerVoiceover;
class SoundInput;
class Undoer;
class VoiceoverRecorder;

// Runs an edit script on the application's movie through the same commands
// and the same undo history as a user's clicks and menu choices. The movie
// is shown in a headless storyboard (HeadlessMovieView) that keeps the
// selection's anchor and the movie's position between the lines.
//
// Every line is checked against the movie before its command runs: a line
// that names a missing clip or file, has nothing to act on, or asks for what
// the command would refuse stops the run with "line N: what is wrong" and
// changes nothing more. Used on the user-interface thread only.
class EditScriptRunner {
public:
    // `movie` must be the current document with `undoer` as the history;
    // `projectPath` is where "save" without a file writes.
    EditScriptRunner(Movie& movie, Undoer& undoer, std::string projectPath);
    ~EditScriptRunner();
    EditScriptRunner(const EditScriptRunner&) = delete;
    EditScriptRunner& operator=(const EditScriptRunner&) = delete;

    // Runs the steps in order; false at the first that fails, with the
    // reason in `error`.
    bool Run(const EditScript& script, std::string& error);
    bool RunStep(const EditStep& step, std::string& why);

    // The album the album lines work on, and the storyboard that shows the
    // movie to the commands (the desktop draws both).
    TapeAlbum& Album() { return album_; }
    // Shows the last captured tape in the album, once (the first album line
    // does it when nothing did before).
    void OpenAlbum();
    HeadlessMovieView& View() { return view_; }
    // Where "save" without a file writes.
    void SetProjectPath(const std::string& path) { projectPath_ = path; }
    const std::string& ProjectPath() const { return projectPath_; }

    // The longest movie a script may make: twice the longest script time.
    static Time MaxMovieTime();

private:
    bool Insert(const EditStep& step, std::string& why);
    // Whether `path` (`shown` in messages) is a file there is to read, not a
    // pipe or a device; false with the reason in `why`.
    static bool IsFileToRead(const std::string& path, const std::string& shown, std::string& why);
    bool InsertCd(const EditStep& step, std::string& why);
    // Plays the movie from the line's time and records the sound input for
    // its duration (the record button, the tool's ticks, the stop button).
    bool RecordVoiceover(const EditStep& step, std::string& why);
    bool Select(const EditStep& step, std::string& why);
    bool Trim(const EditStep& step, std::string& why);
    bool Album(const EditStep& step, std::string& why);
    // A point of a sound track's envelope added, moved or deleted.
    bool Volume(const EditStep& step, std::string& why);
    // The album's scene `index`, or null with the reason.
    Clip* AlbumScene(int32_t index, std::string& why);
    bool NeedSelection(std::string& why);
    // Whether the movie may grow by `extra` frames after `at`.
    bool Fits(Time at, int64_t extra, std::string& why);
    // The first selected clip that is (or with `transition` off, is not) a
    // transition, and its list position.
    Clip* FirstSelected(bool transition, int32_t* position = nullptr);
    ClipList& List();

    Movie& movie_;
    Undoer& undoer_;
    std::string projectPath_;
    HeadlessMovieView view_;

    // The scene album the album lines work on (the view is its player).
    TapeAlbum album_;
    bool albumOpened_ = false;

    // Voice-over: made at the first record line.
    std::unique_ptr<Player> player_;
    std::unique_ptr<Playee> playee_;
    std::unique_ptr<PlayerVoiceover> voicePlayer_;
    std::unique_ptr<SoundInput> input_;
    std::unique_ptr<VoiceoverRecorder> recorder_;
};

} // namespace orvik
