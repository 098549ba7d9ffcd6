/*
 * PlayerVoiceover adapts the preview Player to the interface the recorder needs. VoiceoverRecorder
 * moves from off to ready (Arm, which opens the renderer's file) to recording (StartRecording),
 * and back to off through Disarm, passing through kBusy during each change. The record command
 * arms and starts the recorder. Tick or OnToolHidden execute a stop command, whose Prepare stops
 * the renderer and captures the file, start and length, and whose Do adds the take as a track-3
 * clip and disarms. Both commands reach the recorder through TheServices().voiceover.
 */
#include "edit/VoiceoverRecorder.h"

#include "audio/WaveMeter.h"
#include "audio/WaveRenderer.h"
#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "edit/Player.h"
#include "engine/player/PlayerWnd.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/WaveAsset.h"
#include "platform/archive/Archive.h"
#include "platform/audio/SystemMixer.h"

#include <algorithm>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(VoiceoverRecordCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(VoiceoverStopCommand, ClipListCommand, kVersionableSchema | 1)

void PlayerVoiceover::ShowMovie() {
    // The playee is switched only when the movie is not already the one playing.
    if (movie_ && player_.GetPlayee() != movie_)
        player_.SetPlayee(movie_);
}

int PlayerVoiceover::GetMode() const {
    PlayerWnd* window = player_.Window();
    // Without a player window, the default mode is reported.
    return window ? window->Mode() : kModeDefault;
}

void PlayerVoiceover::SetMode(int mode) {
    if (PlayerWnd* window = player_.Window())
        window->SetMode(mode);
}

Time PlayerVoiceover::GetPosition() const {
    return player_.GetPosition();
}

bool PlayerVoiceover::IsPlaying() const {
    return player_.GetTransportState() != Player::stopped;
}

void PlayerVoiceover::Play() {
    player_.Start();
}

VoiceoverRecorder::VoiceoverRecorder(VoiceoverPlayer* player, SoundInput* input,
                                     SettingsBase* settings)
    : player_(player), input_(input), settings_(settings),
      meter_(std::make_unique<WaveMeter>(input)) {
    // The stored level, 0 to 100, is scaled to 0 to 1000; without settings the level starts at
    // 1000.
    recordLevel_ = (settings ? settings->GetMicrophoneRecordLevel() : 100) * 10;
}

VoiceoverRecorder::~VoiceoverRecorder() {
    // The service entry is cleared only if it still points at this recorder.
    if (TheServices().voiceover == this)
        TheServices().voiceover = nullptr;
    renderer_.reset();
}

bool VoiceoverRecorder::Arm() {
    state_ = kBusy;
    if (player_) {
        player_->ShowMovie();
        player_->SetMode(VoiceoverPlayer::kModeReady);
    }
    if (!renderer_)
        renderer_ = std::make_unique<WaveRenderer>(input_, settings_);
    AssetManager* manager = AssetManager::Instance();
    // Without an asset manager the file name is empty.
    fileName_ = manager ? manager->NewWorkingFileName(manager->Folder(), "voiceover.wav") : "";
    renderer_->SetFileName(fileName_);
    WaveFormat format;
    format.tag = WaveFormat::kPcm;
    format.channels = static_cast<uint16_t>(
        settings_ ? settings_->Number(SettingsBase::Key::voiceoverChannels) : 2);
    format.samplesPerSec = static_cast<uint32_t>(
        settings_ ? settings_->Number(SettingsBase::Key::voiceoverRate) : 44100);
    format.bitsPerSample =
        static_cast<uint16_t>(settings_ ? settings_->Number(SettingsBase::Key::voiceoverBits) : 16);
    // With 2 channels of 16 bits, a block is 2 × 16 / 8 = 4 bytes, and at 44100 samples per second
    // that is 176400 bytes per second.
    format.blockAlign = static_cast<uint16_t>(format.channels * format.bitsPerSample / 8);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    renderer_->SetFormat(format);
    renderer_->PrepareMicrophone();
    // Arming needs a player and a renderer that opened its file; otherwise Disarm leaves the state
    // off.
    if (player_ && renderer_->Open()) {
        state_ = kReady;
        meter_->On();
        return true;
    }
    Disarm();
    return false;
}

void VoiceoverRecorder::Disarm() {
    state_ = kBusy;
    SystemMixer& mixer = SystemMixer::Get();
    // Sets the playback "Mic" volume to 0 on both sides.
    mixer.SetVolume(SystemMixer::Destination::playback, "Mic", 0, 0);
    if (player_)
        player_->SetMode(VoiceoverPlayer::kModeDefault);
    // Stops the recording and gives the main volume back.
    renderer_.reset();
    state_ = kOff;
}

void VoiceoverRecorder::StartRecording() {
    state_ = kBusy;
    // If these checks fail, the call returns with the state left at kBusy.
    if (!player_ || !renderer_ || player_->GetMode() != VoiceoverPlayer::kModeReady)
        return;
    player_->SetMode(VoiceoverPlayer::kModeRecording);
    renderer_->Start();
    // The start position is read after the renderer starts, and the stop command places the clip
    // there.
    startPosition_ = player_->GetPosition();
    wasPlaying_ = player_->IsPlaying();
    // Only starts the movie if it was not already playing.
    if (!wasPlaying_)
        player_->Play();
    state_ = kRecording;
}

void VoiceoverRecorder::SetRecordLevel(int32_t level) {
    // The mixer and the settings take a tenth of the level: 735 sets the microphone to 73.
    recordLevel_ = std::clamp(level, 0, 1000);
    SystemMixer::Get().SetVolume(SystemMixer::Destination::recording, "Mic", recordLevel_ / 10,
                                 recordLevel_ / 10);
    if (settings_)
        settings_->SetMicrophoneRecordLevel(recordLevel_ / 10);
}

int32_t VoiceoverRecorder::GetInputLevel() const {
    // Scales a 16-bit peak to 0 to 1000: a peak of 16384 gives 500.
    return meter_->IsOn() ? meter_->Peak() * 1000 / 32767 : 0;
}

bool VoiceoverRecorder::SoundEffectAt(Time time) {
    Movie* movie = Movie::Current();
    ClipList* list = movie ? movie->GetClipList() : nullptr;
    if (!list)
        return false;
    for (const RefPtr<Clip>& c : list->GetClips())
        if (c->GetTrack() == 3 && c->GetStart() <= time && time < c->GetEnd())
            return true;
    return false;
}

bool VoiceoverRecorder::Tick() {
    if (state_ != kRecording || !player_)
        return false;
    const Time pos = player_->GetPosition();
    Movie* movie = Movie::Current();
    const Time end = movie ? movie->GetDuration() : 0;
    // Recording continues while the position is before the last frame and no sound effect plays
    // there. With an end of 1000, position 999 stops it; with no movie the end is 0, so any
    // position from -1 on stops it.
    if (pos < end - 1 && !SoundEffectAt(pos))
        return false;
    if (wait)
        wait(500);
    VoiceoverStopCommand stop;
    stop.Execute();
    return true;
}

void VoiceoverRecorder::OnToolHidden() {
    if (state_ == kRecording) {
        VoiceoverStopCommand stop;
        stop.Execute();
    }
}

void VoiceoverRecordCommand::Do(Archive& undoData) {
    VoiceoverRecorder* recorder = TheServices().voiceover;
    // The state is remembered before arming, so the undo data written below can restore it.
    RememberState();
    if (recorder && recorder->Arm()) {
        if (recorder->toolOpen && recorder->showCountdown) {
            // The three pictures take 2.5 seconds before recording starts.
            recorder->showCountdown("TOOL_VOICEOVER_3", 1000);
            recorder->showCountdown("TOOL_VOICEOVER_2", 1000);
            recorder->showCountdown("TOOL_VOICEOVER_1", 500);
        }
        recorder->StartRecording();
    } else {
        LogMessage("VoiceoverRecordCommand::Do: the recorder cannot record\n");
    }
    // Written even though nothing in the movie changed: undo reads it.
    SaveRestoreState(undoData);
}

void VoiceoverRecordCommand::Redo(Archive& undoData) {
    // A redo only writes the restore state again; the recorder is not touched.
    RememberState();
    SaveRestoreState(undoData);
}

void VoiceoverRecordCommand::Undo(Archive& undoData) {
    // The recorder is disarmed before the clip list state is restored.
    if (VoiceoverRecorder* recorder = TheServices().voiceover)
        recorder->Disarm();
    ClipListCommand::Undo(undoData);
}

void VoiceoverStopCommand::Fields(FieldVisitor& v) {
    v.Field("fileName", fileName);
    v.Field("start", start);
    v.Field("length", length);
}

void VoiceoverStopCommand::Prepare() {
    VoiceoverRecorder* recorder = TheServices().voiceover;
    VoiceoverPlayer* player = recorder ? recorder->GetPlayer() : nullptr;
    // Returning here leaves length at 0, so Do adds no clip.
    if (!player || player->GetMode() != VoiceoverPlayer::kModeRecording || !recorder->GetRenderer())
        return;
    // The position is read before the renderer stops, so it marks where the take ends.
    const Time p = player->GetPosition();
    if (!recorder->GetRenderer()->Stop())
        return;
    RefPtr<WaveAsset> asset = new WaveAsset(recorder->GetFileName());
    fileName = recorder->GetFileName();
    start = recorder->GetStartPosition();
    // Length is the frames played plus one, capped by the file's duration: start 100 and position
    // 349 give 250, or 240 if the file lasts only 240 frames.
    length = std::min<Time>(p - start + 1, asset->GetDuration());
    if (length < 0)
        length = 0;
    LogMessage("VoiceoverStopCommand: recorded %d frames from %d, played to %d\n",
               static_cast<int>(asset->GetDuration()), static_cast<int>(start),
               static_cast<int>(p));
}

void VoiceoverStopCommand::Do(Archive& undoData) {
    RememberState();
    // No clip is made without a length, a file name or a movie list.
    if (length > 0 && !fileName.empty() && GetMovieList()) {
        RefPtr<WaveAsset> asset = new WaveAsset(fileName);
        // The take is the program's own working file: kept while a clip or
        // the history uses it, and written into the project when it is saved.
        asset->SetWorkingFileName(fileName);
        RefPtr<Clip> clip = new Clip(asset.get(), start, 3);
        // The file's duration caps the clip again, and only a positive duration is inserted.
        clip->SetDuration(std::min<Time>(length, asset->GetDuration()));
        if (clip->GetDuration() > 0)
            InsertClip(clip.get(), true);
    }
    SaveRestoreState(undoData);
    // Disarms only a recorder that is not already off.
    if (VoiceoverRecorder* recorder = TheServices().voiceover)
        if (recorder->GetState() != VoiceoverRecorder::kOff)
            recorder->Disarm();
}

} // namespace orvik
