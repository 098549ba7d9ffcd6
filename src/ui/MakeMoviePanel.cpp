/*
 * Builds the Make Movie panel in the frame's library area: a target choice plus the file and tape
 * halves on one form, sharing one compressor list. Activate shows the form and starts a timer.
 * Each tick follows the current target type, which undo and redo can change, and passes the tick
 * to the shown half. Leaving the mode, or switching to tape, stops a file making.
 */
#include "ui/MakeMoviePanel.h"

#include "app/OrvikApp.h"
#include "base/Version.h"
#include "output/CompressorList.h"
#include "output/SetConformerTypeCommand.h"
#include "platform/gui/UserInterface.h"
#include "ui/MakeMovieFilePane.h"
#include "ui/MakeMovieTapePane.h"

namespace orvik {

namespace {

constexpr int kTickMs = 100;

} // namespace

MakeMoviePanel::MakeMoviePanel(gui::Toolkit& toolkit, gui::Frame& frame, OrvikApp& app)
    : toolkit_(toolkit), frame_(frame), app_(app),
      compressors_(std::make_unique<CompressorList>()) {
    // The list is filled and registered before Build, since both halves take it when they are
    // created.
    compressors_->Fill();
    compressors_->Register();
    Build();
}

MakeMoviePanel::~MakeMoviePanel() {
    // The window (and the form) may be gone: only what runs is stopped.
    if (timer_)
        toolkit_.StopTimer(timer_);
    // The timer is stopped first so no tick reaches the halves while they are torn down. The list
    // is unregistered last, after the halves that refer to it.
    file_->StopJob();
    tape_.reset();
    file_.reset();
    compressors_->Unregister();
}

void MakeMoviePanel::Build() {
    gui::Form& f = frame_.AddForm(gui::Frame::Area::library, "makeMovie");
    form_ = &f;
    f.AddHeading("Make Movie");
    f.AddText("", "Make the movie");
    f.AddChoice("target", {"To a File", "To Tape"}, 0, [this](int i) {
        // The command runs only on a real change, and the shown half then follows it.
        int32_t type = i == 1 ? SetConformerTypeCommand::kTape : SetConformerTypeCommand::kFile;
        if (type != SetConformerTypeCommand::CurrentType())
            SetConformerTypeCommand(type).Execute();
        FollowTarget();
    });
    f.AddStretch();

    file_ = std::make_unique<MakeMovieFilePane>(toolkit_, f, app_, *compressors_);
    tape_ = std::make_unique<MakeMovieTapePane>(toolkit_, f, app_, *compressors_);
    f.NewRow();
    f.AddStretch();
}

// --- Modes and targets -------------------------------------------------------------------------

void MakeMoviePanel::Activate(bool active) {
    // Activating again re-checks the target without restarting the timer.
    if (active == active_) {
        if (active)
            FollowTarget();
        return;
    }
    active_ = active;
    if (active) {
        frame_.ShowForm(*form_);
        // -1 forces ShowTarget to redo the halves even when the type is unchanged.
        shownType_ = -1;
        FollowTarget();
        timer_ = toolkit_.StartTimer(kTickMs, [this] { OnTick(); });
        return;
    }
    if (timer_) {
        toolkit_.StopTimer(timer_);
        timer_ = 0;
    }
    // Leaving the mode stops what it started.
    file_->StopJob();
    tape_->Show(false);
    shownType_ = -1;
    frame_.SetStatus(std::string());
}

bool MakeMoviePanel::MayLeave() {
    if (!IsMaking())
        return true;
    UserInterface::Answer answer = UserInterface::Current().MessageBox(
        "The movie is being made. Stop the making?", kProductName, UserInterface::yesNo,
        UserInterface::question);
    if (answer != UserInterface::answerYes)
        return false;
    // Cancel asks the job to stop without waiting, and true lets the mode be left.
    file_->CancelMaking();
    return true;
}

void MakeMoviePanel::FollowTarget() {
    ShowTarget(SetConformerTypeCommand::CurrentType());
}

void MakeMoviePanel::ShowTarget(int32_t type) {
    // Any type other than tape is shown as the file target.
    if (type != SetConformerTypeCommand::kTape)
        type = SetConformerTypeCommand::kFile;
    if (type == shownType_)
        return;
    const bool tape = type == SetConformerTypeCommand::kTape;
    // A making of the other target stops when the target changes.
    if (tape)
        file_->StopJob();
    shownType_ = type;
    form_->SetValue("target", tape ? 1 : 0);
    file_->SetVisible(!tape);
    tape_->SetVisible(tape);
    if (tape) {
        tape_->Show(true);
    } else {
        tape_->Show(false);
        // The file format is refreshed each time the file half comes into view.
        file_->Refresh();
    }
}

bool MakeMoviePanel::IsMaking() const {
    return file_->IsMaking() || tape_->IsBusy();
}

const std::string& MakeMoviePanel::LastFile() const {
    return file_->LastFile();
}

std::string MakeMoviePanel::OutputPath() const {
    return file_->OutputPath();
}

const MovieFormat& MakeMoviePanel::Format() const {
    return file_->Format();
}

VideoConformer* MakeMoviePanel::Tape() {
    return tape_->Tape();
}

bool MakeMoviePanel::PlayedOut() const {
    return tape_->PlayedOut();
}

void MakeMoviePanel::OnTick() {
    // A message box shown from here runs the event loop: no second tick
    // meanwhile.
    if (inTick_ || !active_)
        return;
    inTick_ = true;
    ++ticksHandled_;
    // The target may have changed by undo or redo.
    FollowTarget();
    if (shownType_ == SetConformerTypeCommand::kTape) {
        tape_->Tick();
    } else {
        file_->Tick();
    }
    inTick_ = false;
}

} // namespace orvik
