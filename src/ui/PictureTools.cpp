/*
 * Provides four small tool windows over the movie editor: a trimmer, a transition editor,
 * per-track volume sliders and a frame grabber. ToolWindow makes each dialog on the first Open and
 * calls Build once, then Opened and Update on every opening; Close calls Closed only for a shown
 * dialog, and Refresh reruns Update only while shown. Most tools act on the first selected clip
 * found by FirstSelected and change the movie by handing EditStep commands, or trim calls, to the
 * DesktopEditor. PictureTools owns one of each, lists them as toolbar entries and refreshes them
 * together.
 */
#include "ui/PictureTools.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "edit/EditScript.h"
#include "imaging/Dib.h"
#include "media/MediaFile.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "model/wipes/WipePresets.h"
#include "platform/gui/UserInterface.h"
#include "ui/DesktopEditor.h"
#include "ui/PlayerPane.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace orvik {

namespace {

// Shows the text as a warning box with an OK button, titled with the product name.
void Tell(const std::string& text) {
    UserInterface::Current().MessageBox(text, kProductName, UserInterface::ok,
                                        UserInterface::warning);
}

// The first selected clip that is (or is not) a transition, and its list
// position.
Clip* FirstSelected(DesktopEditor& editor, bool transition, int32_t& position) {
    // Position counts every clip in list order, transitions included, so it can be passed to the
    // editor's calls that take a position, such as TrimStart and Click.
    int32_t i = 0;
    for (const RefPtr<Clip>& c : editor.List().GetClips()) {
        if (c->IsSelected() && c->IsTransition() == transition) {
            position = i;
            return c.get();
        }
        ++i;
    }
    // No match gives -1 and null.
    position = -1;
    return nullptr;
}

} // namespace

// --- ToolWindow --------------------------------------------------------------

ToolWindow::ToolWindow(gui::Toolkit& toolkit, std::string title, std::string name)
    : toolkit_(toolkit), title_(std::move(title)), name_(std::move(name)) {}

// By now the subclass part is destroyed, so onClose is cleared first to keep the dialog from
// calling Closed on a partly destroyed object.
ToolWindow::~ToolWindow() {
    // Subclasses stop their own work in Closed; the window goes here.
    if (dialog_)
        dialog_->onClose = nullptr;
    dialog_.reset();
}

void ToolWindow::Open() {
    // Build runs only for the first opening; later openings reuse the dialog and its controls.
    if (!dialog_) {
        dialog_ = toolkit_.CreateDialog(title_, name_);
        dialog_->onClose = [this] {
            Closed();
            return true;
        };
        Build(*dialog_);
    }
    dialog_->Show();
    // Opened runs before Update, so a tool can start its work before its controls are filled.
    Opened();
    Update(*dialog_);
}

void ToolWindow::Close() {
    // Closed runs only for a shown dialog, so closing twice does not stop a tool's work twice.
    if (dialog_ && dialog_->IsShown()) {
        Closed();
        dialog_->Close();
    }
}

void ToolWindow::Refresh() {
    if (dialog_ && dialog_->IsShown())
        Update(*dialog_);
}

// --- TrimmerTool -------------------------------------------------------------

TrimmerTool::TrimmerTool(gui::Toolkit& toolkit, DesktopEditor& editor)
    : ToolWindow(toolkit, "Trimmer", "trimmer"), editor_(editor) {}

void TrimmerTool::Build(gui::Dialog& d) {
    d.AddText("trimClip", "");
    d.NewRow();
    d.AddText("", "In:");
    d.AddText("trimIn", "");
    d.AddText("", "Out:");
    d.AddText("trimOut", "");
    d.AddText("", "Length:");
    d.AddText("trimLength", "");
    d.NewRow();
    d.AddText("", "Frames a step:");
    // Frames moved per click, from 1 to 250; the callback does nothing because Trim reads the box
    // when a button is pressed.
    d.AddNumber("trimStep", 1, 250, 1, [](int) {});
    d.NewRow();
    d.AddButton("trimStartBack", "<< In", [this] { Trim(true, -1); });
    d.AddButton("trimStartForward", "In >>", [this] { Trim(true, 1); });
    d.AddButton("trimEndBack", "<< Out", [this] { Trim(false, -1); });
    d.AddButton("trimEndForward", "Out >>", [this] { Trim(false, 1); });
    d.NewRow();
    d.AddButton("trimResetStart", "Restore In", [this] { Reset(true); });
    d.AddButton("trimResetEnd", "Restore Out", [this] { Reset(false); });
    d.AddStretch();
}

Clip* TrimmerTool::Target(int32_t& position) {
    return FirstSelected(editor_, false, position);
}

void TrimmerTool::Update(gui::Dialog& d) {
    int32_t position = -1;
    Clip* clip = Target(position);
    // With nothing selected, the labels clear and every button is disabled.
    d.SetText("trimClip", clip ? clip->GetLabel() : "Select a clip in the movie to trim it.");
    d.SetText("trimIn", clip ? Timecode::Format(clip->GetTrimStart()) : "");
    d.SetText("trimOut", clip ? Timecode::Format(clip->GetTrimEnd()) : "");
    d.SetText("trimLength", clip ? Timecode::Format(clip->GetDuration()) : "");
    for (const char* name : {"trimStartBack", "trimStartForward", "trimEndBack", "trimEndForward",
                             "trimResetStart", "trimResetEnd"})
        d.SetEnabled(name, clip != nullptr);
}

void TrimmerTool::Trim(bool start, int direction) {
    int32_t position = -1;
    if (!Target(position))
        return;
    gui::Dialog* d = Window();
    // At least one frame, even without a window: with a step of 5, << In trims the start by -5.
    const Time step = std::max(1, d ? d->Value("trimStep") : 1);
    if (start)
        editor_.TrimStart(position, direction * step);
    else
        editor_.TrimEnd(position, direction * step);
}

void TrimmerTool::Reset(bool start) {
    int32_t position = -1;
    if (!Target(position))
        return;
    // Target only checks that a clip is selected; the step itself names no clip.
    EditStep step;
    step.verb = start ? EditStep::Verb::ResetStart : EditStep::Verb::ResetEnd;
    editor_.Run(step);
}

// --- TransitionTool ----------------------------------------------------------

TransitionTool::TransitionTool(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player)
    : ToolWindow(toolkit, "Transition", "transitionTool"), editor_(editor), player_(player) {}

void TransitionTool::Build(gui::Dialog& d) {
    d.AddText("transitionClip", "");
    d.NewRow();
    d.AddText("", "Kind:");
    d.AddChoice("transitionKind", {}, -1, [this](int i) { ChangeKind(i); });
    d.NewRow();
    d.AddText("", "Length (frames):");
    // The longest length is one minute of frames.
    d.AddNumber("transitionDuration", 1, static_cast<int>(Timecode::GetFramesPerSecond()) * 60, 1,
                [this](int frames) { ChangeDuration(frames); });
    d.NewRow();
    d.AddCheck("transitionReverse", "Run the other way", false,
               [this](bool on) { ChangeDirection(on); });
    d.AddStretch();
}

Clip* TransitionTool::Target(int32_t& position) {
    return FirstSelected(editor_, true, position);
}

void TransitionTool::Update(gui::Dialog& d) {
    int32_t position = -1;
    Clip* clip = Target(position);
    // Null for a selected clip whose asset is not a Transition, which the tool treats as no
    // selection.
    auto* effect = clip ? dynamic_cast<Transition*>(clip->GetAsset()) : nullptr;
    // The album's effects, and the transition's own when the album has it
    // not (a project from elsewhere).
    std::vector<std::string> names;
    // effects_ is rebuilt on each update, so row i of the choice list is the effect and number at
    // effects_[i], which ChangeKind reads back.
    effects_.clear();
    for (const RefPtr<Transition>& t : WipePresets::Numbered()) {
        effects_.emplace_back(t->GetEffect(), t->GetEffectNumber());
        names.push_back(t->GetName());
    }
    int kind = -1;
    // If several presets share the effect and number, the last one is selected.
    for (size_t i = 0; effect && i < effects_.size(); ++i)
        if (effects_[i].first == effect->GetEffect() &&
            effects_[i].second == effect->GetEffectNumber())
            kind = static_cast<int>(i);
    // An effect missing from the presets is appended as one more row, so the choice still shows
    // it.
    if (effect && kind < 0) {
        effects_.emplace_back(effect->GetEffect(), effect->GetEffectNumber());
        names.push_back(effect->GetName());
        kind = static_cast<int>(names.size()) - 1;
    }
    d.SetItems("transitionKind", names, kind);
    d.SetText("transitionClip",
              effect ? effect->GetName() + ", " + Timecode::Format(clip->GetDuration()) + " long"
                     : "Select a transition in the movie.");
    // The number box shows the duration in frames, or 1 when nothing is selected.
    d.SetValue("transitionDuration", effect ? static_cast<int>(clip->GetDuration()) : 1);
    d.SetValue("transitionReverse", effect && clip->IsReversed() ? 1 : 0);
    for (const char* name : {"transitionKind", "transitionDuration", "transitionReverse"})
        d.SetEnabled(name, effect != nullptr);
}

void TransitionTool::ChangeDuration(int frames) {
    int32_t position = -1;
    Clip* clip = Target(position);
    // An equal or invalid value runs no command; otherwise the step carries the difference, so
    // going from 15 frames to 25 gives an amount of 10.
    if (!clip || frames < 1 || frames == clip->GetDuration())
        return;
    EditStep step;
    step.verb = EditStep::Verb::TransitionDuration;
    step.amount = frames - clip->GetDuration();
    editor_.Run(step);
}

void TransitionTool::ChangeDirection(bool reversed) {
    int32_t position = -1;
    Clip* clip = Target(position);
    if (!clip || clip->IsReversed() == reversed)
        return;
    // The direction changes for the transition at the movie's position.
    Movie& movie = editor_.GetMovie();
    Time at = movie.GetPosition();
    // A position outside [start, end) is moved to the transition's start in both the player and
    // the movie.
    if (at < clip->GetStart() || at >= clip->GetEnd()) {
        player_.Seek(clip->GetStart());
        movie.SetPosition(clip->GetStart());
    }
    EditStep step;
    step.verb = EditStep::Verb::Reverse;
    step.on = reversed;
    editor_.Run(step);
}

void TransitionTool::ChangeKind(int index) {
    int32_t position = -1;
    Clip* clip = Target(position);
    // An index outside effects_, or the kind the transition already has, changes nothing.
    if (!clip || index < 0 || static_cast<size_t>(index) >= effects_.size())
        return;
    auto* effect = dynamic_cast<Transition*>(clip->GetAsset());
    if (!effect || (effect->GetEffect() == effects_[index].first &&
                    effect->GetEffectNumber() == effects_[index].second))
        return;
    // The clip that comes in through the transition: the next clip of its
    // track in the list. Once the transition is gone, the new one goes in
    // at its start.
    const int32_t track = clip->GetTrack();
    const Time duration = clip->GetDuration();
    const bool reversed = clip->IsReversed();
    Clip* incoming = nullptr;
    bool after = false;
    for (const RefPtr<Clip>& c : editor_.List().GetClips()) {
        if (c.get() == clip)
            after = true;
        else if (after && c->GetTrack() == track && !c->IsTransition()) {
            incoming = c.get();
            break;
        }
    }
    if (!incoming)
        return;
    // The reference keeps the incoming clip while the list changes, and its start after the delete
    // is where the new transition goes.
    RefPtr<Clip> keep = incoming;
    // Clicking the transition selects it so the Delete step removes it; a failing step ends the
    // change there.
    if (!editor_.Click(position, 0))
        return;
    EditStep remove;
    remove.verb = EditStep::Verb::Delete;
    if (!editor_.Run(remove))
        return;
    editor_.List().GetEnd(); // the times after the change
    EditStep insert;
    insert.verb = EditStep::Verb::InsertTransition;
    insert.effect = effects_[index].first;
    insert.effectNumber = effects_[index].second;
    insert.duration = duration;
    insert.at = keep->GetStart();
    insert.track = -1;
    if (!editor_.Run(insert))
        return;
    // The new transition stays in the tool.
    int32_t i = 0;
    for (const RefPtr<Clip>& c : editor_.List().GetClips()) {
        // The new transition is the one on the same track whose span covers keep's start, with
        // start <= it < end.
        if (c->IsTransition() && c->GetTrack() == track && c->GetEnd() > keep->GetStart() &&
            c->GetStart() <= keep->GetStart()) {
            editor_.Click(i, 0);
            // Reversal is carried over; ChangeDirection returns early if the new transition
            // already runs that way.
            if (reversed)
                ChangeDirection(true);
            break;
        }
        ++i;
    }
}

// --- VolumeTool --------------------------------------------------------------

VolumeTool::VolumeTool(gui::Toolkit& toolkit, DesktopEditor& editor)
    : ToolWindow(toolkit, "Volume", "volumeTool"), editor_(editor), tool_(this) {}

VolumeTool::~VolumeTool() {
    // The window goes with the desktop: a glide not yet let go was only
    // shown, and no command runs now.
    if (timer_)
        toolkit_.StopTimer(timer_);
    timer_ = 0;
}

std::string VolumeTool::SliderName(int32_t track) {
    // Track 3 gives volumeLevel3; FadeName gives volumeFadeIn3 or volumeFadeOut3 in the same way.
    return "volumeLevel" + std::to_string(track);
}

std::string VolumeTool::FadeName(int32_t track, bool fadeIn) {
    return (fadeIn ? "volumeFadeIn" : "volumeFadeOut") + std::to_string(track);
}

void VolumeTool::Build(gui::Dialog& d) {
    for (int32_t track : VolumeChangerTool::kTracks) {
        // Track 0 is video sound, track 3 sound effects, and any other track in kTracks music.
        d.AddHeading(track == 0 ? "Video sound" : track == 3 ? "Sound effects" : "Music");
        d.AddSlider(SliderName(track), 0, VolumeSetting::kMaxLevel, VolumeSetting::kDefaultLevel,
                    [this, track](int level) { SetLevel(track, level); });
        d.AddButton(FadeName(track, true), "Fade in", [this, track] { Fade(track, true); });
        d.AddButton(FadeName(track, false), "Fade out", [this, track] { Fade(track, false); });
        d.NewRow();
    }
    d.AddText("volumeStatus", "");
    d.AddStretch();
}

void VolumeTool::Opened() {
    // The sliders follow the level at the position while the movie plays;
    // a slider the person moves glides, and is let go once it rests.
    if (!timer_)
        timer_ = toolkit_.StartTimer(kTick, [this] {
            // A glide counts idle ticks and is let go after kRestTicks without a move; on every
            // other tick, the sliders are refreshed from the levels at the position.
            if (tool_.GetGlideTrack() >= 0 && ++idleTicks_ >= kRestTicks)
                LetGo();
            else if (Window())
                Update(*Window());
        });
}

void VolumeTool::Closed() {
    if (timer_)
        toolkit_.StopTimer(timer_);
    timer_ = 0;
    // A glide still held when the window closes is committed here.
    LetGo();
}

void VolumeTool::LetGo() {
    const int32_t track = tool_.GetGlideTrack();
    if (track < 0)
        return;
    // Releasing commits the glide; the editor's optional changed hook then reports the edit.
    tool_.ReleaseSlider(track);
    if (editor_.changed)
        editor_.changed();
}

void VolumeTool::Update(gui::Dialog&) {
    tool_.Refresh();
}

void VolumeTool::ShowLevel(int32_t track, int32_t level) {
    if (gui::Dialog* d = Window())
        d->SetValue(SliderName(track), level);
}

void VolumeTool::EnableFade(int32_t track, bool fadeIn, bool enabled) {
    if (gui::Dialog* d = Window())
        d->SetEnabled(FadeName(track, fadeIn), enabled);
}

void VolumeTool::SetLevel(int32_t track, int level) {
    // A slider moved by the person: the level glides from where it was
    // taken to where it is now, and is committed when it turns or rests.
    if (tool_.GetGlideTrack() != track) {
        LetGo();
        // When no sound plays there, the slider snaps back to that level and the status line says
        // why.
        if (!tool_.PressSlider(track, tool_.GetSliderLevel(track))) {
            if (gui::Dialog* d = Window()) {
                d->SetText("volumeStatus", "No sound plays on this track at the position.");
                d->SetValue(SliderName(track), tool_.GetSliderLevel(track));
            }
            return;
        }
    }
    // Each move restarts the rest count.
    idleTicks_ = 0;
    tool_.MoveSlider(track, level);
    tool_.Refresh();
    if (gui::Dialog* d = Window())
        d->SetText("volumeStatus", "");
}

void VolumeTool::Fade(int32_t track, bool fadeIn) {
    // A false result means no sound plays where the fade would start or end, and nothing is
    // reported as changed.
    if (!tool_.Fade(track, fadeIn)) {
        Tell(std::string("No sound plays on this track where the fade would ") +
             (fadeIn ? "start." : "end."));
        return;
    }
    if (editor_.changed)
        editor_.changed();
}

// --- FrameGrabberTool --------------------------------------------------------

FrameGrabberTool::FrameGrabberTool(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player)
    : ToolWindow(toolkit, "Frame Grabber", "frameGrabber"), editor_(editor), player_(player) {}

void FrameGrabberTool::Build(gui::Dialog& d) {
    d.AddText("grabInfo", "");
    d.NewRow();
    d.AddButton("grabFrame", "Grab Frame", [this] { Grab(); });
    d.AddButton("grabAdd", "Add to Movie", [this] { AddToMovie(); });
    d.NewRow();
    d.AddText("grabSaved", "");
    d.AddStretch();
}

void FrameGrabberTool::Update(gui::Dialog& d) {
    d.SetText("grabInfo", "Saves the frame at the player's position as a picture in " + Folder());
    d.SetText("grabSaved", lastGrab_.empty() ? "" : "Saved " + lastGrab_);
    d.SetEnabled("grabAdd", !lastGrab_.empty());
}

std::string FrameGrabberTool::Folder() {
    // The folder is the project's own folder, else the settings' grabber path, else the movie
    // folder.
    const std::string& project = editor_.GetMovie().GetPathName();
    if (!project.empty())
        return std::filesystem::path(project).parent_path().string();
    SettingsBase* settings = SettingsBase::Current();
    if (settings && !settings->GetGrabberPath().empty())
        return settings->GetGrabberPath();
    return Movie::MovieFolder();
}

std::string FrameGrabberTool::Grab() {
    // Stopping first fixes the position the frame is taken from.
    player_.Stop();
    const Time at = player_.Position();
    Clip* clip = nullptr;
    // The last video clip whose span holds the position wins.
    for (Clip* c : editor_.TrackClips(DesktopEditor::kVideoTrack, false))
        if (c->GetStart() <= at && at < c->GetEnd())
            clip = c;
    Asset* asset = clip ? clip->GetAsset() : nullptr;
    if (!asset) {
        Tell("There is no video at " + Timecode::Format(at) + " to grab.");
        return std::string();
    }
    // A reader of its own: the preview player reads the clip's file on its
    // own thread.
    RefPtr<MediaFile> video = OpenMediaFile(asset->GetFileName(), MediaFile::kindVideo, 0);
    RefPtr<Dib> picture;
    if (video && video->IsOpen())
        picture = video->GetFrameAt(clip->GetTrimStart() + (at - clip->GetStart()));
    if (!picture || picture->IsEmpty()) {
        Tell("The frame at " + Timecode::Format(at) + " cannot be read from " +
             asset->GetFileName() + ".");
        return std::string();
    }
    const std::filesystem::path folder = Folder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::path path;
    // The first free name from Grab 0001.bmp upward is used.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Grab %04d.bmp", n);
        path = folder / name;
        if (!std::filesystem::exists(path, error))
            break;
    }
    if (!picture->SaveToFile(path.string())) {
        Tell("The grabbed frame could not be saved as " + path.string() + ".");
        return std::string();
    }
    LogMessage("Desktop: frame %lld grabbed to %s\n", static_cast<long long>(at),
               path.string().c_str());
    lastGrab_ = path.string();
    // The optional saved hook receives the path.
    if (saved)
        saved(lastGrab_);
    // Shows the saved path and enables Add, if the window is shown.
    Refresh();
    return lastGrab_;
}

void FrameGrabberTool::AddToMovie() {
    if (lastGrab_.empty())
        return;
    EditStep step;
    step.verb = EditStep::Verb::InsertGrab;
    step.path = lastGrab_;
    // The grab goes on the graphic track at the player's position, with the editor's default
    // graphic length.
    step.duration = DesktopEditor::kGraphicDuration;
    step.at = player_.Position();
    step.track = DesktopEditor::kGraphicTrack;
    editor_.Run(step);
}

// --- PictureTools ------------------------------------------------------------

PictureTools::PictureTools(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player)
    : trimmer(toolkit, editor), transition(toolkit, editor, player), volume(toolkit, editor),
      grabber(toolkit, editor, player) {}

std::vector<ToolEntry> PictureTools::Entries() {
    // Each entry pairs a control name and label with the action that opens its tool.
    return {
        {"trimmerTool", "Trimmer", [this] { trimmer.Open(); }},
        {"transitionToolButton", "Transition", [this] { transition.Open(); }},
        {"volumeToolButton", "Volume", [this] { volume.Open(); }},
        {"frameGrabberTool", "Grabber", [this] { grabber.Open(); }},
    };
}

void PictureTools::Refresh() {
    // Each tool updates only if its window is shown.
    trimmer.Refresh();
    transition.Refresh();
    volume.Refresh();
    grabber.Refresh();
}

} // namespace orvik
