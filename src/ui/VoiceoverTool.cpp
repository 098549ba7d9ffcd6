/*
 * Runs the voice-over tool window: a level slider, an input meter, a Record/Stop button, and state
 * and position texts. Open builds the dialog once, makes the recorder chain on first use and
 * publishes the recorder in TheServices; a timer then drives Tick and ShowState. The chain is a
 * preview Player, a Playee over the editor's clip list, a PlayerVoiceover, the SoundInput and the
 * VoiceoverRecorder. The recorder's count-down and pauses call Wait, which runs the toolkit's
 * events while waiting_ is raised. During that time Record and Tick hold off, and a close is put
 * off through closeAfterWait_.
 */
#include "ui/SoundTools.h"

#include "base/Services.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "edit/Playee.h"
#include "edit/Player.h"
#include "edit/VoiceoverRecorder.h"
#include "edit/VolumeCommands.h"
#include "edit/VolumeHooks.h"
#include "engine/player/PlayerWnd.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/audio/SoundInput.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/StockFilters.h"
#include "ui/DesktopEditor.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvik {

namespace {

// The tool's tick (ms), and the blink of its state: shown 1400 ms of every
// 1600.
constexpr int kVoiceTickMs = 100;
// The state is shown while now % 1600 is below 1400, and blank for the remaining 200 ms.
constexpr int kVoiceBlinkMs = 1600;
constexpr int kVoiceBlinkOnMs = 1400;

// A steady clock, so Wait's deadline and the blink are not moved by changes to the wall clock.
int64_t VoiceNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The input meter: a bar as long as the level, green up to three quarters,
// then yellow and red; the count-down's digit over it while it runs.
class VoiceoverToolWindow::Meter : public gui::Pane {
public:
    // The level runs 0..1000. For width 244: inner is 240, green ends at 180, yellow at 216, red
    // at 240. Level 500 lights 120 pixels, all green; level 950 lights 228: 180 green, 36 yellow,
    // 12 red.
    void Paint(gui::Canvas& canvas, int width, int height) override {
        canvas.Fill({0, 0, width, height}, {24, 24, 24});
        const int inner = std::max(width - 4, 0);
        const int lit = inner * std::clamp(level, 0, 1000) / 1000;
        const int green = inner * 3 / 4, yellow = inner * 9 / 10;
        auto part = [&](int from, int to, gui::Color c) {
            // Each part is drawn only as far as lit reaches, and skipped when lit has not reached
            // its start.
            if (lit > from)
                canvas.Fill({2 + from, 2, std::min(lit, to) - from, height - 4}, c);
        };
        part(0, green, {40, 200, 60});
        part(green, yellow, {230, 210, 40});
        part(yellow, inner, {220, 50, 40});
        canvas.Frame({0, 0, width, height}, {120, 120, 120});
        if (!caption.empty())
            canvas.Text({0, 0, width, height}, caption, {255, 255, 255}, gui::Canvas::center);
    }
    // Set by ShowState; the caption is set by the count-down.
    int32_t level = 0;
    std::string caption;
};

VoiceoverToolWindow::VoiceoverToolWindow(SoundTools& tools)
    : tools_(tools), meter_(std::make_unique<Meter>()) {}

// Close comes first, so the timer stops and a running take is kept before the pieces go.
VoiceoverToolWindow::~VoiceoverToolWindow() {
    Close();
    // The window goes before the meter it shows.
    dialog_.reset();
    // The recorder is removed from TheServices only if it is still the one published there.
    if (recorder_) {
        if (recorder_->GetState() != VoiceoverRecorder::kOff)
            recorder_->Disarm();
        if (TheServices().voiceover == recorder_.get())
            TheServices().voiceover = nullptr;
        recorder_.reset();
    }
    voicePlayer_.reset();
    // The position callback into this window is cleared and the playee detached before player_ and
    // playee_ are destroyed.
    if (player_) {
        player_->StopPlaying();
        player_->positionShown = nullptr;
        player_->SetPlayee(static_cast<Playee*>(nullptr));
    }
    player_.reset();
    playee_.reset();
    input_.reset();
}

bool VoiceoverToolWindow::IsOpen() const {
    return dialog_ && dialog_->IsShown();
}

// Made once, in dependency order: the recorder needs voicePlayer_ and input_, and voicePlayer_
// needs player_ and playee_.
void VoiceoverToolWindow::MakeRecorder() {
    if (recorder_)
        return;
    // The preview player with the movie, its picture only while recording,
    // and the recorder over it and the sound input.
    auto window = std::make_unique<PlayerWnd>(VoiceoverPlayer::kModeDefault);
    window->SetGraphPreparer([](mf::FilterGraph& graph) {
        graph.SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
    });
    player_ = std::make_unique<Player>(std::move(window));
    gui::Toolkit& toolkit = tools_.GetToolkit();
    // Messages from the player are posted to the toolkit, so they run on the user-interface
    // thread.
    player_->SetPoster(
        [&toolkit](std::function<void()> message) { toolkit.Post(std::move(message)); });
    // Told on the player's refresh thread; the tick reads it.
    player_->positionShown = [this](Time position) { position_.store(position); };
    playee_ = std::make_unique<Playee>(Playee::kMovieId, &tools_.Editor().List());
    voicePlayer_ = std::make_unique<PlayerVoiceover>(*player_, playee_.get());
    input_ = std::make_unique<SoundInput>();
    recorder_ = std::make_unique<VoiceoverRecorder>(voicePlayer_.get(), input_.get(),
                                                    SettingsBase::Current());
    // The count-down and the pause before an automatic stop keep the
    // window's events running.
    recorder_->showCountdown = [this](const std::string& picture, int ms) {
        // Each count-down picture is kept in countdown_, and its last character becomes the
        // meter's caption. Wait then keeps events running for ms before the caption is cleared.
        countdown_.push_back(picture);
        meter_->caption = picture.substr(picture.size() - 1);
        dialog_->SetText("voiceState", "Recording starts in " + meter_->caption + "...");
        meter_->Invalidate();
        Wait(ms);
        meter_->caption.clear();
    };
    recorder_->wait = [this](int ms) { Wait(ms); };
}

void VoiceoverToolWindow::Build() {
    dialog_ = tools_.GetToolkit().CreateDialog("Voice-over", "voiceoverToolWindow");
    gui::Dialog& d = *dialog_;
    d.AddHeading("Record your voice over the movie");
    d.AddText("", "Recording level");
    // The slider starts at the current record level, and Open sets it again each time.
    d.AddSlider("voiceLevel", 0, 1000, VolumeHooks::RecordLevel().GetRecordLevel(), [this](int v) {
        // One history entry for a run of moves.
        VoiceoverVolumeCommand(v).Execute();
        tools_.Changed();
    });
    d.NewRow();
    d.AddText("", "Input");
    d.AddPane("voiceMeter", meter_.get(), 240, 22);
    d.NewRow();
    d.AddButton("voiceRecord", "Record", [this] { Record(); });
    d.AddText("voiceState", "");
    d.AddStretch();
    d.AddText("voicePosition", "");
    // Refuses to close while waiting_ is raised. The close is done later by Record or Tick when
    // they see closeAfterWait_.
    d.onClose = [this] {
        if (waiting_) {
            // Closed during the count-down or the pause: once it is over.
            closeAfterWait_ = true;
            return false;
        }
        Close();
        return true;
    };
}

void VoiceoverToolWindow::Open() {
    if (!dialog_)
        Build();
    MakeRecorder();
    // Published again on each Open, because the destructor and other code may have cleared
    // TheServices().voiceover.
    TheServices().voiceover = recorder_.get();
    recorder_->toolOpen = true;
    dialog_->SetValue("voiceLevel", VolumeHooks::RecordLevel().GetRecordLevel());
    dialog_->Show();
    // Only one timer runs; Close stops it and resets tickTimer_ to 0 so a later Open starts a new
    // one.
    if (!tickTimer_)
        tickTimer_ = tools_.GetToolkit().StartTimer(kVoiceTickMs, [this] { Tick(); });
    // An immediate tick, so the state shows without waiting a full period.
    Tick();
}

void VoiceoverToolWindow::Close() {
    if (tickTimer_)
        tools_.GetToolkit().StopTimer(tickTimer_);
    tickTimer_ = 0;
    if (recorder_) {
        // A recording running stops and its take is kept.
        const bool recorded = recorder_->GetState() == VoiceoverRecorder::kRecording;
        // The state was read before OnToolHidden and Disarm run, so a take that was running still
        // leads to tools_.Changed.
        recorder_->OnToolHidden();
        if (recorder_->GetState() != VoiceoverRecorder::kOff)
            recorder_->Disarm();
        recorder_->toolOpen = false;
        if (player_)
            player_->StopPlaying();
        if (recorded)
            tools_.Changed();
    }
    if (dialog_)
        dialog_->Close();
}

// A nested event loop that polls every 5 ms until the deadline. waiting_ is a count, so a nested
// Wait keeps it raised until the outermost one returns. Events run here may call Record, Tick or
// onClose, which check it.
void VoiceoverToolWindow::Wait(int ms) {
    ++waiting_;
    const int64_t until = VoiceNowMs() + ms;
    while (VoiceNowMs() < until) {
        tools_.GetToolkit().ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    --waiting_;
}

void VoiceoverToolWindow::Record() {
    // Ignored during a wait, so a click in the count-down cannot start a second recording.
    if (!recorder_ || waiting_)
        return;
    if (recorder_->GetState() == VoiceoverRecorder::kRecording) {
        // The stop button: the take becomes one entry of the history.
        VoiceoverStopCommand().Execute();
        player_->StopPlaying();
        tools_.Changed();
        ShowState();
        return;
    }
    // Ready and busy states ignore the button.
    if (recorder_->GetState() != VoiceoverRecorder::kOff)
        return;
    ClipList& list = tools_.Editor().List();
    // At least one scene or graphic clip is needed for the player to show.
    const bool picture =
        std::any_of(list.GetClips().begin(), list.GetClips().end(), [](const RefPtr<Clip>& c) {
            return c->GetKind() == Asset::kindScene || c->GetKind() == Asset::kindGraphic;
        });
    if (!picture) {
        tools_.Tell("The movie has no picture to play while you speak.");
        return;
    }
    const Time at = tools_.Position();
    if (VoiceoverRecorder::SoundEffectAt(at)) {
        tools_.Tell("A sound effect plays at the position: move to where the voice-over should "
                    "start.");
        return;
    }
    if (tools_.stopPlayer)
        tools_.stopPlayer();
    TheServices().voiceover = recorder_.get();
    // Points the player at the movie, rebuilds its list and seeks. position_ is seeded so the
    // first position shown while recording is the start.
    player_->SetPlayee(playee_.get());
    player_->BuildPlayedList();
    player_->SetPosition(at);
    position_.store(at);
    // Disabled for the count-down; ShowState enables it again according to the state.
    dialog_->SetEnabled("voiceRecord", false);
    // Arms, counts down and starts the movie and the recording.
    VoiceoverRecordCommand().Execute();
    // The command returns after the count-down. If the recorder is not recording then, the start
    // failed and any armed state is disarmed.
    const bool recording = recorder_->GetState() == VoiceoverRecorder::kRecording;
    if (!recording) {
        if (recorder_->GetState() != VoiceoverRecorder::kOff)
            recorder_->Disarm();
        tools_.Tell("The sound input cannot be recorded.");
    }
    tools_.Changed();
    ShowState();
    // A close asked for during the count-down is done now.
    if (closeAfterWait_) {
        closeAfterWait_ = false;
        Close();
    }
}

void VoiceoverToolWindow::Tick() {
    // Skipped while waiting; the wait's own event loop keeps the window running.
    if (!recorder_ || waiting_ || !dialog_)
        return;
    // The end of the movie or a sound effect ahead stops the recording.
    if (recorder_->Tick()) {
        player_->StopPlaying();
        tools_.Changed();
    }
    if (closeAfterWait_) {
        closeAfterWait_ = false;
        Close();
        return;
    }
    ShowState();
}

void VoiceoverToolWindow::ShowState() {
    const int state = recorder_->GetState();
    // Example: when now % 1600 is 1500, the blink is off and Ready or Recording shows blank.
    const bool blinkOn = VoiceNowMs() % kVoiceBlinkMs < kVoiceBlinkOnMs;
    std::string text;
    switch (state) {
    case VoiceoverRecorder::kReady:
    case VoiceoverRecorder::kBusy:
        text = blinkOn ? "Ready" : "";
        break;
    case VoiceoverRecorder::kRecording:
        text = blinkOn ? "Recording" : "";
        break;
    default:
        text = "Off";
        break;
    }
    dialog_->SetText("voiceState", text);
    // While recording, the position comes from the player's refresh thread; otherwise it is the
    // tool's position.
    const Time position =
        state == VoiceoverRecorder::kRecording ? position_.load() : tools_.Position();
    dialog_->SetText("voicePosition", Timecode::Format(position));
    dialog_->SetText("voiceRecord", state == VoiceoverRecorder::kRecording ? "Stop" : "Record");
    // Enabled as Stop while recording, or as Record when off and no sound effect is at the
    // position; ready and busy leave it disabled.
    dialog_->SetEnabled("voiceRecord", state == VoiceoverRecorder::kRecording ||
                                           (state == VoiceoverRecorder::kOff &&
                                            !VoiceoverRecorder::SoundEffectAt(tools_.Position())));
    const int32_t level = recorder_->GetInputLevel();
    // peakShown_ keeps the largest level seen.
    peakShown_ = std::max(peakShown_, level);
    // The meter is repainted only when the level changed.
    if (level != meter_->level) {
        meter_->level = level;
        meter_->Invalidate();
    }
}

} // namespace orvik
