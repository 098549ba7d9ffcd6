#pragma once

#include "ui/MakeMoviePane.h"

#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class BoardPlayer;
class ClipList;
class CompressorList;
class LevelMeter;
class OrvikApp;
class VideoConformer;

// The Make Movie panel's half for tape: the tape conformer's steps
// (prepare, conform, pre-render, ready) with their progress, the start and
// stop buttons, playing the movie out through the board's player, the
// board's output switch, the master volume and the tape constraints (each
// an undoable command), the level meter of the sound sent out, and the
// tape options (the video standard among them: the tape's format is
// derived again after them). Without the board, its stand-in plays;
// ORVIK_TAPE_RECORD names a file where the stand-in records what reached its
// output (then as fast as it can).
//
// Used on the user-interface thread only.
class MakeMovieTapePane : public MakeMoviePane {
public:
    // Adds its controls to `form`.
    MakeMovieTapePane(gui::Toolkit& toolkit, gui::Form& form, OrvikApp& app,
                      CompressorList& compressors);
    // Lets go of the tape target and the board's stand-in.
    ~MakeMovieTapePane() override;

    // Shows the tape target (the board's stand-in installed unless a board
    // is there), or hides it.
    void Show(bool visible);
    // One tick of the panel's timer while the tape target shows.
    void Tick();
    // Whether the tape is being prepared or played out.
    bool IsBusy() const;

    VideoConformer* Tape() { return tape_.get(); }
    bool PlayedOut() const { return playedOut_; }
    // The level meter (0 … 1000), fed on the tape target's meter timer.
    LevelMeter& Meter() { return *meter_; }
    // The options button: the tape options, then the format derived again.
    void Options();

private:
    void PlayOut();

    gui::Toolkit& toolkit_;
    OrvikApp& app_;
    ClipList& movie_;
    CompressorList& compressors_;
    std::recursive_mutex playerLock_;
    std::unique_ptr<BoardPlayer> board_;
    std::unique_ptr<VideoConformer> tape_;
    std::unique_ptr<LevelMeter> meter_;
    std::string tapeFolder_;
    bool playingOut_ = false;
    bool playedOut_ = false;
    int tapeTicks_ = 0;
};

} // namespace orvik
