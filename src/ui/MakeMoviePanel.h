#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "model/MovieFormat.h"
#include "platform/gui/Toolkit.h"
#include "ui/ModePanel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class BoardPlayer;
class ClipList;
class CompressorList;
class FileConformerQX;
class OrvikApp;
class VideoConformer;

// The Make Movie mode's panel, in the library's place: the choice of the
// target (a file or tape) and the target's own controls.
//
// To a file: the file's name and folder, the picture and sound switches,
// the options (compressor, preset, size, rate, quality, data rate, sound),
// the estimated size against the free space, and Make with its progress and
// Cancel. The making runs the file conformer on a thread of its own over a
// copy of the movie taken when it starts, so the window stays live; a
// cancelled or failed making leaves no file and any earlier file as it was,
// and an existing file is replaced only when the person agreed.
//
// To tape: the tape conformer's steps (prepare, conform, pre-render, ready)
// with their progress, the start and stop buttons, playing the movie out
// through the board's player, the board's output switch, the master volume
// and the tape constraints (each an undoable command). Without the board,
// its stand-in plays; ORVIK_TAPE_RECORD names a file where the stand-in
// records what reached its output (then as fast as it can).
//
// Used on the user-interface thread only.
class MakeMoviePanel : public ModePanel {
public:
    MakeMoviePanel(gui::Toolkit& toolkit, gui::Frame& frame, OrvikApp& app);
    ~MakeMoviePanel() override;
    MakeMoviePanel(const MakeMoviePanel&) = delete;
    MakeMoviePanel& operator=(const MakeMoviePanel&) = delete;

    void Activate(bool active) override;
    // A making that runs is cancelled first when the person agrees.
    bool MayLeave() override;

    // What the panel is doing (the window and tests ask).
    bool IsMaking() const;
    // The file the last making finished, or empty.
    const std::string& LastFile() const { return lastFile_; }
    // The output path the panel would make now.
    std::string OutputPath() const;
    // The format a making would use (the settings with the panel's path and
    // switches).
    const MovieFormat& Format() const;
    // The tape target while it shows, else null.
    VideoConformer* Tape() { return tape_.get(); }
    // Whether the movie was played to tape to its end since the last start.
    bool PlayedOut() const { return playedOut_; }
    // How many ticks of the panel's timer have been handled while it was
    // active (each follows the target and the running work).
    int TicksHandled() const { return ticksHandled_; }

private:
    struct Job;

    void Build();
    void ShowTarget(int32_t type);
    void FollowTarget();
    // The file target.
    void RefreshFile();
    void ApplyName(const std::string& name);
    void ApplySwitches();
    void Browse();
    void Options();
    void Make();
    bool ConfirmOverwrite(const std::string& path);
    void CancelMaking();
    void StopJob();
    void PlayResult();
    void OnTick();
    void PollJob();
    void ShowDisk();
    void UpdateButtons();
    double SizeEstimate(bool& actual);
    // The tape target.
    void ShowTape(bool visible);
    void TapeTick();
    void PlayOut();
    void Message(const std::string& text, bool error);
    void SetProgress(const std::string& name, int value);

    gui::Toolkit& toolkit_;
    gui::Frame& frame_;
    OrvikApp& app_;
    ClipList& movie_;
    gui::Form* form_ = nullptr;
    std::unique_ptr<CompressorList> compressors_;
    std::unique_ptr<FileConformerQX> file_;
    std::vector<std::string> fileControls_, tapeControls_;
    bool active_ = false;
    int32_t shownType_ = -1;
    int timer_ = 0;
    int ticks_ = 0;
    int ticksHandled_ = 0;
    bool inTick_ = false;
    std::map<std::string, int> progressShown_;

    // The file target's state.
    std::string folder_;
    std::shared_ptr<Job> job_;
    std::string lastFile_;
    double knownBytes_ = 0;
    Time knownDuration_ = -1;
    int64_t freeKilobytes_ = -1;

    // The tape target's state.
    std::recursive_mutex playerLock_;
    std::unique_ptr<BoardPlayer> board_;
    std::unique_ptr<VideoConformer> tape_;
    std::string tapeFolder_;
    bool boardInstalled_ = false;
    bool playingOut_ = false;
    bool playedOut_ = false;
    int tapeTicks_ = 0;
};

} // namespace orvik
