#pragma once

#include "model/MovieFormat.h"
#include "platform/gui/Toolkit.h"
#include "ui/ModePanel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class CompressorList;
class MakeMovieFilePane;
class MakeMovieTapePane;
class OrvikApp;
class VideoConformer;

// The Make Movie mode's panel, in the library's place: the choice of the
// target (a file or tape) and the target's own controls, each target a half
// of its own (MakeMovieFilePane, MakeMovieTapePane). The panel follows the
// target (which undo and redo may change too) and drives the shown half from
// its timer.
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
    const std::string& LastFile() const;
    // The output path the panel would make now.
    std::string OutputPath() const;
    // The format a making would use (the settings with the panel's path and
    // switches).
    const MovieFormat& Format() const;
    // The tape target while it shows, else null.
    VideoConformer* Tape();
    // The panel's half for tape.
    MakeMovieTapePane& TapePane() { return *tape_; }
    // Whether the movie was played to tape to its end since the last start.
    bool PlayedOut() const;
    // How many ticks of the panel's timer have been handled while it was
    // active (each follows the target and the running work).
    int TicksHandled() const { return ticksHandled_; }

private:
    void Build();
    void ShowTarget(int32_t type);
    void FollowTarget();
    void OnTick();

    gui::Toolkit& toolkit_;
    gui::Frame& frame_;
    OrvikApp& app_;
    gui::Form* form_ = nullptr;
    std::unique_ptr<CompressorList> compressors_;
    std::unique_ptr<MakeMovieFilePane> file_;
    std::unique_ptr<MakeMovieTapePane> tape_;
    bool active_ = false;
    int32_t shownType_ = -1;
    int timer_ = 0;
    int ticksHandled_ = 0;
    bool inTick_ = false;
};

} // namespace orvik
