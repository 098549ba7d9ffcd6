/*
 * Builds the tape half of the Make Movie panel on a form and drives a VideoConformer through it.
 * The constructor lays out the controls, and their callbacks act only once Show(true) has created
 * the conformer and wired its hooks to the form: status text, button states, the volume slider and
 * the level meter. When no playback driver is registered, Show(true) also installs a BoardPlayer
 * shaped by the tape's format. Tick runs on the panel's timer: it spreads one count over the
 * conformer's step, disk and meter timers and refreshes progress, status and size texts. PlayOut
 * starts a ready movie from frame 0, and Tick detects its end through the playee's Poll.
 */
#include "ui/MakeMovieTapePane.h"

#include "app/OrvikApp.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "edit/MultiAviPlayer.h"
#include "edit/VideoPlayee.h"
#include "edit/VolumeCommands.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "output/CompressorList.h"
#include "output/Conformer.h"
#include "output/MakeTapeConstraintsCommand.h"
#include "output/PlayerFileGraph.h"
#include "output/TapeGroupRenderer.h"
#include "output/VideoConformer.h"
#include "platform/board/BoardPlayer.h"
#include "ui/LevelMeter.h"
#include "ui/TapeOptionsWindow.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace orvik {

namespace {

// Maps a conformer text id to the sentence shown. Only the two free-space texts use `drive`. Ids
// not listed give empty text, so the status hook then clears the status line.
std::string TapeText(uint32_t id, const std::string& drive) {
    switch (id) {
    case VideoConformer::kTextPreRendering:
        return "Pre-rendering the transitions, titles and mixed sound...";
    case VideoConformer::kTextLoaded:
        return "The board holds the movie: start the recorder, then Play to Tape.";
    case VideoConformer::kTextReady:
        return "Press Start to prepare the movie for tape.";
    case VideoConformer::kTextEmpty:
        return "The movie is empty: there is nothing to put on tape.";
    case VideoConformer::kTextSpaceLow:
        return "Not enough free space on " + drive + ".";
    case VideoConformer::kTextSpaceStopped:
        return "There is not enough free space on " + drive +
               " for the tape's rendered files: the preparation stopped.";
    default:
        return std::string();
    }
}

} // namespace

// Lays out five rows of controls. Start, Stop, Board output and Options all check `tape_` first,
// so clicking them before the first Show(true) does nothing.
MakeMovieTapePane::MakeMovieTapePane(gui::Toolkit& toolkit, gui::Form& form, OrvikApp& app,
                                     CompressorList& compressors)
    : MakeMoviePane(form), toolkit_(toolkit), app_(app), movie_(*app.GetDocument()->GetClipList()),
      compressors_(compressors), meter_(std::make_unique<LevelMeter>(1000)) {
    form.NewRow();
    form.AddText("tapeStatus", std::string());
    form.AddStretch();
    form.NewRow();
    form.AddText("tapeStepLabel", "Preparing:");
    form.AddProgress("tapeProgress", kProgressScale);
    form.NewRow();
    form.AddButton("tapeStart", "Start", [this] {
        if (tape_)
            tape_->Go();
    });
    // Pauses a running play-out and clears `playingOut_` before cancelling. After that, IsBusy and
    // Tick no longer treat the tape as playing.
    form.AddButton("tapeStop", "Stop", [this] {
        if (!tape_)
            return;
        if (playingOut_ && tape_->Playee()) {
            tape_->Playee()->Pause();
            playingOut_ = false;
        }
        tape_->Cancel();
    });
    form.AddButton("playOut", "Play to Tape", [this] { PlayOut(); });
    // Acts on the playee's board directly. While there is no playee, only the check box changes;
    // setPlayee later applies its value.
    form.AddCheck("tapeOutput", "Board output", true, [this](bool on) {
        if (!tape_ || !tape_->Playee())
            return;
        MultiAviPlayer& board = tape_->Playee()->Board();
        if (on)
            board.EnableOutput();
        else
            board.DisableOutput();
    });
    form.AddStretch();
    form.NewRow();
    form.AddText("masterVolumeLabel", "Master volume:");
    // The slider runs from 0 to 1000 and starts at 500. Every change executes a
    // MasterVolumeCommand with the new value.
    form.AddSlider("masterVolume", 0, 1000, 500,
                   [](int v) { MasterVolumeCommand(static_cast<int32_t>(v)).Execute(); });
    form.AddPane("tapeMeter", meter_.get(), 120, 10);
    form.AddButton("tapeOptions", "Options...", [this] { Options(); });
    form.NewRow();
    form.AddCheck("tapeConstraints", "Keep scenes where the tape can play them", false,
                  [](bool on) { MakeTapeConstraintsCommand(on ? 1 : 0).Execute(); });
    form.AddStretch();
    form.NewRow();
    form.AddText("tapeSize", std::string());
    form.AddText("tapeFree", std::string());
    form.AddStretch();
    controls_ = {"tapeStatus",  "tapeStepLabel",   "tapeProgress",      "tapeStart",    "tapeStop",
                 "playOut",     "tapeOutput",      "masterVolumeLabel", "masterVolume", "tapeMeter",
                 "tapeOptions", "tapeConstraints", "tapeSize",          "tapeFree"};
}

// Empties the conformer's hooks before hiding it. The hooks capture this pane and its form, so
// they must not run while the pane is being torn down.
MakeMovieTapePane::~MakeMovieTapePane() {
    // The window (and the form) may be gone: only what runs is stopped.
    if (tape_) {
        tape_->hooks = VideoConformer::Hooks();
        tape_->Show(false);
        tape_.reset();
    }
    if (board_) {
        board_->Close();
        // Clears the global playback driver only if it still points at this pane's board, so a
        // driver registered elsewhere is kept.
        if (TheServices().playbackDriver == board_.get())
            TheServices().playbackDriver = nullptr;
        board_.reset();
    }
}

// A play-out counts as busy only while the conformer's step is not hidden. The idle and ready
// steps count as busy only during a play-out.
bool MakeMovieTapePane::IsBusy() const {
    return tape_ && tape_->GetStep() != VideoConformer::hidden &&
           (tape_->GetStep() == VideoConformer::startConforming ||
            tape_->GetStep() == VideoConformer::conforming ||
            tape_->GetStep() == VideoConformer::preRendering || playingOut_);
}

void MakeMovieTapePane::Show(bool visible) {
    if (!visible) {
        if (tape_) {
            if (playingOut_ && tape_->Playee())
                tape_->Playee()->Pause();
            playingOut_ = false;
            tape_->Show(false);
        }
        if (board_) {
            board_->Close(); // the stand-in's recording is finished
            if (TheServices().playbackDriver == board_.get())
                TheServices().playbackDriver = nullptr;
            board_.reset();
        }
        return;
    }
    // The conformer is created once, on the first Show(true), and kept across hide and show.
    if (!tape_) {
        Settings* settings = app_.GetSettings();
        std::string folder = settings ? settings->GetCaptureFolder() : std::string();
        std::error_code ec;
        // The capture folder is used only if it names an existing directory. The error_code
        // overload reports failure without throwing, and falls back to the movie folder.
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            folder = Movie::MovieFolder();
        tapeFolder_ = folder;
        // The renderer factory captures a pointer to the compressor list rather than `this`.
        CompressorList* compressors = &compressors_;
        tape_ = std::make_unique<VideoConformer>(
            movie_, playerLock_,
            [compressors](const MovieFormat& f) {
                return std::make_unique<TapeGroupRenderer>(f, *compressors,
                                                           [] { return MakePlayerFileGraph(); });
            },
            folder);
        VideoConformer::Hooks& h = tape_->hooks;
        // The status hook ignores the bool and passes no drive. The two free-space texts therefore
        // come out with an empty drive name here; their full form goes through the prompt hook.
        h.status = [this](uint32_t text, bool) {
            form_.SetText("tapeStatus", TapeText(text, std::string()));
        };
        h.buttons = [this](bool start, bool stop) {
            form_.SetEnabled("tapeStart", start);
            form_.SetEnabled("tapeStop", stop);
        };
        h.prompt = [](uint32_t text, const std::string& drive) {
            Message(TapeText(text, drive), true);
        };
        // The conformer's position reports are ignored by this panel.
        h.showPosition = [](Time) {};
        h.setPlayee = [this](VideoPlayee* playee) {
            form_.SetEnabled("playOut", playee != nullptr);
            form_.SetEnabled("tapeOutput", playee != nullptr);
            // The board's output as the switch shows it (the options may
            // have turned it off).
            if (playee && form_.Value("tapeOutput") == 0)
                playee->Board().DisableOutput();
        };
        h.slider = [this](int32_t level) { form_.SetValue("masterVolume", level); };
        h.meter = [this](int32_t level) { meter_->Feed(level); };
    }
    // Every Show(true) resets the controls. Play to Tape and Board output stay disabled until
    // setPlayee reports a playee, the switch is set back on, and progress starts at zero.
    form_.SetEnabled("playOut", false);
    form_.SetEnabled("tapeOutput", false);
    form_.SetValue("tapeOutput", 1);
    SetProgress("tapeProgress", 0);
    Settings* settings = app_.GetSettings();
    form_.SetValue("tapeConstraints", settings && settings->GetMakeTapeConstraints() ? 1 : 0);
    playedOut_ = false;
    playingOut_ = false;
    tape_->Show(true);
    // The board's stand-in, at the tape's size, rate and sound, unless a
    // board is there.
    if (!TheServices().playbackDriver) {
        const MovieFormat& f = tape_->format;
        BoardPlayer::Options o;
        // A size or rate that is not positive keeps BoardPlayer::Options' own default. The sound
        // rate, bits and channels are always copied from the format.
        if (f.width > 0 && f.height > 0) {
            o.width = f.width;
            o.height = f.height;
        }
        o.rate = f.rate > 0 ? f.rate : o.rate;
        o.soundRate = f.audioRate;
        o.soundBits = f.audioBits;
        o.soundChannels = f.audioChannels;
        if (const char* record = std::getenv("ORVIK_TAPE_RECORD"); record && *record) {
            o.recordPath = record;
            // No one watches a recording to a file: as fast as it can.
            o.fast = true;
        }
        board_ = std::make_unique<BoardPlayer>(o);
        // The new board stays registered until Show(false) or the destructor removes it.
        TheServices().playbackDriver = board_.get();
    }
    // Fills progress, status and size texts at once, without waiting for the first timer tick.
    Tick();
}

void MakeMovieTapePane::Tick() {
    if (!tape_)
        return;
    ++tapeTicks_;
    // The step machine every 500 ms, the disk every second, the meter every
    // 100 ms, as the tape panel's timers go.
    if (tapeTicks_ % 5 == 0)
        tape_->OnTimer(VideoConformer::kStepTimer);
    if (tapeTicks_ % 10 == 0)
        tape_->OnTimer(VideoConformer::kDiskTimer);
    tape_->OnTimer(VideoConformer::kMeterTimer);
    if (!tape_)
        return;
    // The progress fraction is done/total. For example, 300 of 1200 conformed frames gives a
    // quarter of kProgressScale. `done` is clamped to `total`, so the bar never passes full, and a
    // total of 0 shows it empty.
    const int32_t step = tape_->GetStep();
    Time done = 0, total = 0;
    if (step == VideoConformer::conforming) {
        done = tape_->conformedTime;
        total = tape_->conformTotal;
        form_.SetText("tapeStepLabel", "Preparing the sound:");
    } else if (step == VideoConformer::preRendering && tape_->Maker()) {
        done = tape_->Maker()->GetDoneProgress();
        total = tape_->Maker()->GetRenderTotal();
        form_.SetText("tapeStepLabel", "Pre-rendering:");
    } else if (step == VideoConformer::ready) {
        done = total = 1;
        form_.SetText("tapeStepLabel", playingOut_ ? "Playing to tape:" : "Ready:");
    }
    SetProgress("tapeProgress", total > 0 ? static_cast<int>(static_cast<int64_t>(kProgressScale) *
                                                             std::min(done, total) / total)
                                          : 0);
    // A problem is reported only while the conformer is idle.
    if (!tape_->Problem().empty() && step == VideoConformer::idle)
        form_.SetText("tapeStatus", "Not ready: " + tape_->Problem() + ".");
    // Poll returning true marks the end of the play-out; `playedOut_` then stays true until the
    // next PlayOut or Show(true).
    if (playingOut_ && tape_->Playee() && tape_->Playee()->Poll()) {
        playingOut_ = false;
        playedOut_ = true;
        form_.SetText("tapeStatus", "The movie was played to tape to its end.");
    }
    // Refreshes the size texts one tick after each disk-timer tick. The very first Tick (count 1)
    // fills them at once.
    if (tapeTicks_ % 10 == 1) {
        double bytes =
            tape_->EstimateConformBytes() + (tape_->Maker() ? tape_->Maker()->RenderBytes() : 0.0);
        form_.SetText("tapeSize", "To render: " + Megabytes(bytes));
        int64_t free = Conformer::FreeKilobytes(tapeFolder_);
        form_.SetText("tapeFree", FreeSpaceText(free));
    }
}

// Opens the modal options window, seeded from settings and the output switch. If the window is
// cancelled, nothing changes.
void MakeMovieTapePane::Options() {
    Settings* settings = app_.GetSettings();
    if (!settings || !tape_)
        return;
    TapeOptionsWindow::Choice choice;
    choice.videoStandard = settings->GetVideoStandard();
    choice.boardOutput = form_.Value("tapeOutput") != 0;
    choice.tapeConstraints = settings->GetMakeTapeConstraints() != 0;
    const TapeOptionsWindow::Choice before = choice;
    if (!TapeOptionsWindow(toolkit_).Run(choice))
        return;
    // The constraints command is executed only when that choice changed.
    if (choice.tapeConstraints != before.tapeConstraints)
        MakeTapeConstraintsCommand(choice.tapeConstraints ? 1 : 0).Execute();
    settings->SetVideoStandard(choice.videoStandard);
    // The tape's format follows the options: the panel starts over with it
    // (and the board's stand-in with the new size and rate).
    Show(false);
    Show(true);
    // Show(true) has just set the switch back on. The chosen output is restored here and applied
    // to a playee that already exists.
    form_.SetValue("tapeOutput", choice.boardOutput ? 1 : 0);
    if (tape_->Playee() && !choice.boardOutput)
        tape_->Playee()->Board().DisableOutput();
}

// Acts only when the conformer is ready and has a playee. The movie is always played from frame 0.
void MakeMovieTapePane::PlayOut() {
    if (!tape_ || tape_->GetStep() != VideoConformer::ready || !tape_->Playee())
        return;
    VideoPlayee* playee = tape_->Playee();
    playee->Seek(0);
    playee->Play();
    playingOut_ = true;
    playedOut_ = false;
    form_.SetText("tapeStatus", "Playing the movie to tape...");
}

} // namespace orvik
