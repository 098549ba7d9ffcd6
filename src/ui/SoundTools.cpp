/*
 * Holds the sound tools of the toolbox and, in full, the CD tool window. SoundTools owns the four
 * tool windows, hands the toolbox one entry per tool, relays changes to the editor and shows
 * warnings. The CD window is built on first Open; a poll timer then keeps a CdTool in step with
 * the drive and with the editor's selection, a second timer follows a preview the drive plays
 * itself, and Add turns the chosen track part into an insert step run by the editor. Close stops
 * both timers and any preview, so it must run before the window goes.
 */
#include "ui/SoundTools.h"

#include "base/Services.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "edit/CdTool.h"
#include "edit/EditScript.h"
#include "media/CdDevice.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/gui/UserInterface.h"
#include "ui/DesktopEditor.h"

#include <algorithm>
#include <cstdio>

namespace orvik {

namespace {

// How often the preview's progress is shown (ms).
constexpr int kCdPreviewTickMs = 100;
// The longest track part the numbers take (seconds; a CD holds 80 minutes).
constexpr int kCdMaxSeconds = 80 * 60;

// Minutes are not wrapped into hours: 185000 ms gives "3:05" and 4500000 ms gives "75:00".
std::string CdMinutes(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(ms / 60000),
                  static_cast<int>(ms / 1000 % 60));
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// SoundTools

SoundTools::SoundTools(gui::Toolkit& toolkit, OrvikApp& app, DesktopEditor& editor)
    : toolkit_(toolkit), app_(app), editor_(editor), cd_(std::make_unique<CdToolWindow>(*this)),
      voiceover_(std::make_unique<VoiceoverToolWindow>(*this)),
      music_(std::make_unique<MusicToolWindow>(*this)),
      audio_(std::make_unique<AudioToolWindow>(*this)) {}

SoundTools::~SoundTools() {
    // Each tool stops what it started before any of them goes.
    audio_->Close();
    music_->Close();
    voiceover_->Close();
    cd_->Close();
    // The windows are destroyed only after all of them were closed, in the same order.
    audio_.reset();
    music_.reset();
    voiceover_.reset();
    cd_.reset();
}

std::vector<ToolEntry> SoundTools::Entries() {
    // The toolbox lists the tools in this order; each entry opens its window, which builds itself
    // on first use.
    return {{"audioTool", "Audio", [this] { audio_->Open(); }},
            {"cdTool", "CD", [this] { cd_->Open(); }},
            {"voiceoverTool", "Voice", [this] { voiceover_->Open(); }},
            {"musicTool", "Music", [this] { music_->Open(); }}};
}

void SoundTools::Changed() {
    if (editor_.changed)
        editor_.changed();
}

void SoundTools::Tell(const std::string& text) {
    UserInterface::Current().MessageBox(text, kProductName, UserInterface::ok,
                                        UserInterface::warning);
}

// ---------------------------------------------------------------------------
// The CD tool

CdToolWindow::CdToolWindow(SoundTools& tools) : tools_(tools) {}

CdToolWindow::~CdToolWindow() {
    // Close stops the timers and any preview, so neither can call into a destroyed window.
    Close();
}

bool CdToolWindow::IsOpen() const {
    return dialog_ && dialog_->IsShown();
}

void CdToolWindow::Build() {
    dialog_ = tools_.GetToolkit().CreateDialog("CD Audio", "cdToolWindow");
    gui::Dialog& d = *dialog_;
    d.AddHeading("Music from an audio CD");
    d.AddText("cdState", "");
    d.NewRow();
    d.AddText("", "Title");
    d.AddChoice("cdTitles", {}, -1, [this](int index) {
        // The index is checked against the titles, so a choice with nothing selected does nothing.
        if (index < 0 || index >= static_cast<int>(tool_->Titles().size()))
            return;
        StopPreview();
        tool_->SelectTitle(tool_->Titles()[static_cast<size_t>(index)]);
        // A title or track chosen here is applied at once and reported through Changed; any
        // preview stops first.
        tool_->ApplySelectionToClip();
        ShowLists();
        tools_.Changed();
    });
    d.NewRow();
    d.AddList("cdTracks", {}, -1, [this](int index) {
        StopPreview();
        if (!tool_->SelectTrack(index))
            return;
        tool_->ApplySelectionToClip();
        ShowTrackPart();
        tools_.Changed();
    });
    d.NewRow();
    d.AddText("", "From second");
    // The fields allow up to 80 minutes whatever the track; FromSeconds and ToSeconds clamp to the
    // track's own length.
    d.AddNumber("cdFrom", 0, kCdMaxSeconds, 0, [this](int) { StopPreview(); });
    d.AddText("", "to");
    d.AddNumber("cdTo", 0, kCdMaxSeconds, 0, [this](int) { StopPreview(); });
    d.NewRow();
    d.AddButton("cdPreview", "Preview", [this] { previewing_ ? StopPreview() : Preview(); });
    d.AddProgress("cdProgress", 1000);
    d.AddButton("cdAdd", "Add to Movie", [this] { Add(); });
    d.NewRow();
    d.AddText("cdStatus", "");
    d.NewRow();
    d.AddText("cdEditing", "");
    // Closing the window stops the timers and the preview like Close, and returns true to accept
    // the close.
    d.onClose = [this] {
        Close();
        return true;
    };
    // The tool is made last, after every control it updates exists; it asks for a new CD's title
    // through AskTitle.
    tool_ = std::make_unique<CdTool>(TheServices().cdDevice, SettingsBase::Current(),
                                     [this](CdTitleDlg& dialog) { return AskTitle(dialog); });
}

void CdToolWindow::Open() {
    if (!dialog_)
        Build();
    dialog_->Show();
    // The poll timer is started only once while the window is open, and the immediate Poll shows
    // the drive's state without waiting a tick.
    if (!pollTimer_)
        pollTimer_ = tools_.GetToolkit().StartTimer(CdTool::kPollMs, [this] { Poll(); });
    Poll();
}

void CdToolWindow::Close() {
    StopPreview();
    // Forgetting the shown clip makes the next Poll after reopening show the selected CD clip
    // again.
    shownClip_ = nullptr;
    if (pollTimer_)
        tools_.GetToolkit().StopTimer(pollTimer_);
    pollTimer_ = 0;
    if (dialog_)
        dialog_->Close();
}

Clip* CdToolWindow::SelectedCdClip() {
    Clip* clip = tools_.Editor().List().GetFirstSelected(false);
    // Only the first selected clip counts, and only when its asset is a CD one.
    return clip && clip->GetAsset() && clip->GetAsset()->GetKind() == Asset::kindCd ? clip
                                                                                    : nullptr;
}

bool CdToolWindow::AskTitle(CdTitleDlg& title) {
    // The title dialog: one text, and OK only with a text.
    std::unique_ptr<gui::Dialog> ask = tools_.GetToolkit().CreateDialog("New CD", "cdTitleDialog");
    gui::Dialog* d = ask.get();
    d->AddText("", "This CD has no title yet. What is it called?");
    d->NewRow();
    d->AddField("cdTitleText", "", nullptr);
    d->NewRow();
    d->AddStretch();
    d->AddButton("cdTitleOk", "OK", [d] {
        // OK with an empty text is ignored, so the dialog ends with 1 only when a title was typed.
        if (!d->Text("cdTitleText").empty())
            d->EndModal(1);
    });
    d->AddButton("cdTitleCancel", "Cancel", [d] { d->EndModal(0); });
    // Closing the window counts as Cancel.
    d->onClose = [d] {
        d->EndModal(0);
        return true;
    };
    const bool given = d->RunModal() == 1;
    // The typed text is passed on even after Cancel; true needs both OK and a title the CdTool
    // accepts.
    title.SetText(d->Text("cdTitleText"));
    return given && title.CanAccept();
}

void CdToolWindow::Poll() {
    if (!dialog_ || !tool_)
        return;
    if (!TheServices().cdDevice) {
        dialog_->SetText("cdState", "There is no CD drive.");
        return;
    }
    const std::string before = tool_->GetLastId();
    tool_->Poll();
    if (!IsOpen())
        return; // closed while the title dialog asked
    // The lists are rebuilt only when the disc's id changed or no titles are known yet, not on
    // every tick.
    if (tool_->GetLastId() != before || tool_->Titles().empty())
        ShowLists();
    // A selected CD clip is what the tool then works on: its title and
    // track are shown, and a new choice changes it instead of adding.
    Clip* clip = SelectedCdClip();
    // Only a change of selected clip stops the preview and loads the clip into the tool, so
    // reselecting the same clip each tick does nothing.
    if (clip != shownClip_.get()) {
        shownClip_ = clip;
        if (clip) {
            StopPreview();
            tool_->ShowClip(*clip);
            ShowLists();
        }
    }
    // While a CD clip is selected the Add button is hidden, since choices then change that clip.
    dialog_->SetVisible("cdAdd", !clip);
    dialog_->SetText("cdEditing", clip ? "A new title or track changes the selected CD clip." : "");
    const int state = tool_->GetState();
    dialog_->SetText("cdState",
                     state == CdTool::kNoCd      ? "There is no audio CD in the drive."
                     : state == CdTool::kNoTitle ? "This CD has no title."
                     : tool_->IsCdSelected()
                         ? "The CD in the drive: " +
                               tool_->Titles()[static_cast<size_t>(tool_->SelectedTitle())]
                         : "");
}

void CdToolWindow::ShowLists() {
    if (tool_->Titles().empty()) {
        // The settings' CD, or the text that stands for none.
        std::string wanted;
        if (SettingsBase* settings = SettingsBase::Current())
            wanted = settings->GetCdName();
        // With no settings, the wanted name stays empty.
        tool_->SelectTitle(wanted);
    }
    dialog_->SetItems("cdTitles", tool_->Titles(), tool_->SelectedTitle());
    std::vector<std::string> rows;
    const auto& names = tool_->Tracks();
    const auto& lengths = tool_->TrackLengths();
    for (size_t i = 0; i < names.size(); ++i)
        rows.push_back(names[i] + "  (" + (i < lengths.size() ? CdMinutes(lengths[i]) : "?") + ")");
    dialog_->SetItems("cdTracks", rows, tool_->SelectedTrack());
    dialog_->SetEnabled("cdTracks", tool_->TrackListEnabled());
    ShowTrackPart();
}

void CdToolWindow::ShowTrackPart() {
    CdClipData data;
    const bool selected = tool_->SelectedData(data);
    const int seconds =
        selected ? static_cast<int>(Timecode::ToMilliseconds(data.trackLength) / 1000) : 0;
    // The numbers' ranges change with the track: set anew.
    dialog_->SetEnabled("cdFrom", selected);
    dialog_->SetEnabled("cdTo", selected);
    dialog_->SetEnabled("cdPreview", selected);
    dialog_->SetEnabled("cdAdd", selected);
    // Every change of track resets the part to the whole track, from 0 to its length, and sets the
    // limit the getters clamp to.
    limitSeconds_ = seconds;
    dialog_->SetValue("cdFrom", 0);
    dialog_->SetValue("cdTo", seconds);
    dialog_->SetText("cdStatus",
                     selected ? data.trackText + ", " + CdMinutes(seconds * 1000) + " long" : "");
}

int CdToolWindow::FromSeconds() const {
    // Clamped to the track's length, since the field itself allows up to 80 minutes.
    return std::clamp(dialog_->Value("cdFrom"), 0, limitSeconds_);
}

int CdToolWindow::ToSeconds() const {
    return std::clamp(dialog_->Value("cdTo"), 0, limitSeconds_);
}

void CdToolWindow::Preview() {
    CdDevice* device = TheServices().cdDevice;
    CdClipData data;
    if (!device || !tool_ || !tool_->SelectedData(data))
        return;
    // A part that is empty or runs backwards is refused with a message, and nothing is played.
    if (FromSeconds() >= ToSeconds()) {
        tools_.Tell("The part of the track to play ends before it starts.");
        return;
    }
    // The movie player is stopped first so it does not play over the CD.
    if (tools_.stopPlayer)
        tools_.stopPlayer();
    // The drive plays the part itself; its position shows the progress.
    const int64_t start = device->GetTrackStart(data.trackNumber);
    // The chosen seconds are added to the track's start as milliseconds.
    previewFrom_ = start + int64_t{FromSeconds()} * 1000;
    previewTo_ = start + int64_t{ToSeconds()} * 1000;
    device->SetTimeFormat(0);
    if (!device->Play(MciDevice::kFrom | MciDevice::kTo, previewFrom_, previewTo_)) {
        tools_.Tell("The CD cannot be played.");
        return;
    }
    previewing_ = true;
    dialog_->SetText("cdPreview", "Stop");
    dialog_->SetValue("cdProgress", 0);
    // The preview timer runs only while a preview plays; StopPreview stops it.
    previewTimer_ = tools_.GetToolkit().StartTimer(kCdPreviewTickMs, [this] { TickPreview(); });
}

void CdToolWindow::TickPreview() {
    CdDevice* device = TheServices().cdDevice;
    if (!previewing_ || !device)
        return;
    const int64_t at = device->Status(MciDevice::Item::position);
    const bool playing = device->Status(MciDevice::Item::mode) == MciDevice::kModePlay;
    const int64_t span = std::max<int64_t>(previewTo_ - previewFrom_, 1);
    // Progress is in thousandths of the part: from 60000 to 120000 with the drive at 90000 gives
    // 500. Positions outside the part are pinned to 0 or 1000.
    dialog_->SetValue("cdProgress", static_cast<int>(std::clamp<int64_t>(
                                        (at - previewFrom_) * 1000 / span, 0, 1000)));
    // Once the drive stops playing, at the part's end or otherwise, the preview ends.
    if (!playing)
        StopPreview();
}

void CdToolWindow::StopPreview() {
    // The timer is stopped even when no preview plays; the drive and the controls are touched only
    // when one did.
    if (previewTimer_)
        tools_.GetToolkit().StopTimer(previewTimer_);
    previewTimer_ = 0;
    if (!previewing_)
        return;
    previewing_ = false;
    if (CdDevice* device = TheServices().cdDevice)
        device->Stop();
    // A window that was never built has no dialog to reset.
    if (dialog_) {
        dialog_->SetText("cdPreview", "Preview");
        dialog_->SetValue("cdProgress", 0);
    }
}

bool CdToolWindow::Add() {
    CdClipData data;
    if (!tool_ || !tool_->SelectedData(data))
        return false;
    StopPreview();
    // The line `insert cd TRACK FIRST END at TIME`, as a script would say it.
    const int32_t fps = Timecode::GetFramesPerSecond();
    EditStep step;
    step.verb = EditStep::Verb::InsertCd;
    // The step takes the track number one higher than the tool's data holds.
    step.cdTrack = data.trackNumber + 1;
    step.from = FromSeconds() * fps;
    // Seconds become frames at the timecode's rate: 30 s at 25 fps gives 750.
    step.to = ToSeconds() * fps;
    step.at = tools_.Position();
    // The clip goes in at the movie's current position, and the editor's result is returned as is.
    return tools_.Editor().Run(step);
}

} // namespace orvik
