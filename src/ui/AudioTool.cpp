/*
 * The Audio window of the sound tools shows, for each volume track, a slider with Fade in and Fade
 * out buttons, then a line about the selected sound clip and a master volume slider. Build makes
 * the dialog and hands VolumeChangerTool an AudioToolPanel, through which the tool sets slider
 * values and enables fade buttons. Open starts a 100 ms timer whose Refresh updates the tool and
 * commits a slider glide. A glide starts with PressSlider on a track's first move, follows with
 * MoveSlider, and ends with ReleaseSlider after four quiet ticks, on a move of another track, or
 * in Close; each commit is reported through tools_.Changed().
 */
#include "ui/SoundTools.h"

#include "edit/VolumeChangerTool.h"
#include "edit/VolumeCommands.h"
#include "edit/VolumeHooks.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/VolumeList.h"
#include "ui/DesktopEditor.h"

#include <filesystem>

namespace orvik {

namespace {

// The tool's refresh (ms), and how many quiet refreshes end a slider's
// glide (the form tells moves, not the release of the mouse).
constexpr int kAudioRefreshMs = 100;
// Each slider move sets idleTicks_ back to 0, so at 100 ms a tick a glide is committed about 400
// ms after the last move.
constexpr int kAudioQuietTicks = 4;

// The dialog and the panel must use the same widget names, so both build them here; for example,
// track 2 gives "audioTrack2".
std::string AudioSliderName(int32_t track) {
    return "audioTrack" + std::to_string(track);
}

// For example, (1, false) gives "audioFadeOut1".
std::string AudioFadeName(int32_t track, bool fadeIn) {
    return (fadeIn ? "audioFadeIn" : "audioFadeOut") + std::to_string(track);
}

} // namespace

// The volume tool's controls are this window's sliders and buttons.
class AudioToolPanel : public VolumeToolPanel {
public:
    explicit AudioToolPanel(gui::Dialog& dialog) : dialog_(dialog) {}
    void ShowLevel(int32_t track, int32_t level) override {
        dialog_.SetValue(AudioSliderName(track), level);
    }
    void EnableFade(int32_t track, bool fadeIn, bool enabled) override {
        dialog_.SetEnabled(AudioFadeName(track, fadeIn), enabled);
    }

private:
    gui::Dialog& dialog_;
};

AudioToolWindow::AudioToolWindow(SoundTools& tools) : tools_(tools) {}

// Close comes first, so a pending glide is released through volume_ while it still exists. volume_
// goes before panel_ because the tool holds the panel's raw pointer.
AudioToolWindow::~AudioToolWindow() {
    Close();
    volume_.reset();
    panel_.reset();
}

bool AudioToolWindow::IsOpen() const {
    return dialog_ && dialog_->IsShown();
}

void AudioToolWindow::Build() {
    dialog_ = tools_.GetToolkit().CreateDialog("Audio", "audioToolWindow");
    gui::Dialog& d = *dialog_;
    d.AddHeading("Volume of the sound tracks at the position");
    // The names are picked by row in the order of VolumeChangerTool::kTracks, so that list must
    // hold no more than these three tracks.
    static const char* const kNames[] = {"Video sound", "Sound effects", "Music"};
    int row = 0;
    for (int32_t track : VolumeChangerTool::kTracks) {
        d.NewRow();
        d.AddText("", kNames[row++]);
        // The slider starts at 500, which the clip line calls the unchanged level.
        d.AddSlider(AudioSliderName(track), 0, 1000, 500,
                    [this, track](int v) { SliderMoved(track, v); });
        d.AddButton(AudioFadeName(track, true), "Fade in", [this, track] {
            volume_->Fade(track, true);
            tools_.Changed();
            Refresh();
        });
        d.AddButton(AudioFadeName(track, false), "Fade out", [this, track] {
            volume_->Fade(track, false);
            tools_.Changed();
            Refresh();
        });
    }
    d.NewRow();
    d.AddHeading("Selected sound clip");
    d.AddText("audioClip", "");
    d.NewRow();
    d.AddHeading("Master volume");
    d.AddSlider("audioMaster", 0, 1000, VolumeHooks::MasterVolume().GetMasterVolume(),
                [this](int v) {
                    // A run of moves is one entry of the history.
                    MasterVolumeCommand(v).Execute();
                    tools_.Changed();
                });
    // Closing from the window's frame also goes through Close, which stops the timer and commits a
    // glide; returning true lets the window close.
    d.onClose = [this] {
        Close();
        return true;
    };
    // The panel is made before the tool because the tool keeps a raw pointer to it.
    panel_ = std::make_unique<AudioToolPanel>(d);
    volume_ = std::make_unique<VolumeChangerTool>(panel_.get());
}

void AudioToolWindow::Open() {
    if (!dialog_)
        Build();
    // The master volume is read again on each Open, so a reopened window shows the current value
    // and not the slider's last one.
    dialog_->SetValue("audioMaster", VolumeHooks::MasterVolume().GetMasterVolume());
    dialog_->Show();
    // Close sets timer_ back to 0, so each reopen starts exactly one timer.
    if (!timer_)
        timer_ = tools_.GetToolkit().StartTimer(kAudioRefreshMs, [this] { Refresh(); });
    Refresh();
}

void AudioToolWindow::Close() {
    if (timer_)
        tools_.GetToolkit().StopTimer(timer_);
    timer_ = 0;
    if (volume_ && volume_->GetGlideTrack() >= 0) {
        // What the glide changed is kept.
        volume_->ReleaseSlider(volume_->GetGlideTrack());
        tools_.Changed();
    }
    if (dialog_)
        dialog_->Close();
}

void AudioToolWindow::SliderMoved(int32_t track, int level) {
    idleTicks_ = 0;
    // Moving another track first releases the old glide, so at most one track glides at a time.
    // When PressSlider fails, no glide starts and the move is dropped.
    if (volume_->GetGlideTrack() != track) {
        if (volume_->GetGlideTrack() >= 0)
            volume_->ReleaseSlider(volume_->GetGlideTrack());
        if (!volume_->PressSlider(track, level))
            return; // no sound clip plays at the position
    }
    volume_->MoveSlider(track, level);
    volume_->Refresh();
}

void AudioToolWindow::Refresh() {
    if (!dialog_ || !volume_)
        return;
    if (volume_->GetGlideTrack() >= 0 && ++idleTicks_ >= kAudioQuietTicks) {
        // The slider rests: the glide is committed.
        volume_->ReleaseSlider(volume_->GetGlideTrack());
        tools_.Changed();
    }
    volume_->Refresh();
    // The selected sound clip and its level at the position.
    Clip* clip = tools_.Editor().List().GetFirstSelected(false);
    std::string text = "No sound clip is selected.";
    // Without a clip or an asset the kind is plain, so the default text stays.
    const int kind = clip && clip->GetAsset() ? clip->GetKind() : Asset::kindPlain;
    if (kind == Asset::kindSound || kind == Asset::kindCd || kind == Asset::kindMidi ||
        kind == Asset::kindScene || kind == Asset::kindMusic) {
        // The time is taken relative to the clip and clamped into [0, duration-1]. For a clip
        // starting at 100 with duration 40, position 50 reads at 0 and position 200 reads at 39; a
        // clip of duration 0 reads at 0.
        const Time at = std::clamp<Time>(tools_.Position() - clip->GetStart(), 0,
                                         std::max<Time>(clip->GetDuration() - 1, 0));
        // A clip without a volume list counts as 500, the unchanged level.
        const int32_t level = clip->GetVolumeList() ? clip->GetVolumeList()->GetLevelAt(at) : 500;
        text = std::filesystem::path(clip->GetAsset()->GetFileName()).filename().string() +
               " on track " + std::to_string(clip->GetTrack()) + ": level " +
               std::to_string(level) + " of 1000 (500 is unchanged)";
    }
    dialog_->SetText("audioClip", text);
}

} // namespace orvik
