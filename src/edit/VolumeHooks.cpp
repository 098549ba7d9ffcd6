/*
 * Resolves the volume hooks in force from pointers in the services record, falling back to
 * file-local defaults whenever a pointer is null. The default master-volume and record-level hooks
 * cache their level in the services record, with -1 meaning nothing is cached. On the first get
 * they load it from the settings. On each set they clamp it to 0 … 1000, cache it and pass it on
 * to ApplyMasterVolume or ApplyRecordLevel, which drive the system mixer and store the setting.
 * Reset clears the installed pointers and both cached levels.
 */
#include "edit/VolumeHooks.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "platform/audio/SystemMixer.h"

#include <algorithm>

namespace orvik {

namespace {

// Namespace-scope defaults, so the references returned by Graph, MasterVolume and RecordLevel stay
// valid for the whole program.
EnvelopeGraphHooks defaultGraph;
MasterVolumeHooks defaultMaster;
RecordLevelHooks defaultRecordLevel;

// Out-of-range levels become the nearest end: 1200 gives 1000 and -5 gives 0.
int32_t ClampToLevelRange(int32_t level) {
    return std::clamp<int32_t>(level, 0, 1000);
}

} // namespace

EnvelopeGraphHooks& VolumeHooks::Graph() {
    EnvelopeGraphHooks* graph = TheServices().envelopeGraph;
    // A null pointer (nothing installed, or Install(nullptr)) selects the default.
    return graph ? *graph : defaultGraph;
}
MasterVolumeHooks& VolumeHooks::MasterVolume() {
    MasterVolumeHooks* master = TheServices().masterVolume;
    return master ? *master : defaultMaster;
}
RecordLevelHooks& VolumeHooks::RecordLevel() {
    RecordLevelHooks* recordLevel = TheServices().recordLevel;
    return recordLevel ? *recordLevel : defaultRecordLevel;
}

void VolumeHooks::Install(EnvelopeGraphHooks* hooks) {
    TheServices().envelopeGraph = hooks;
}
void VolumeHooks::Install(MasterVolumeHooks* hooks) {
    TheServices().masterVolume = hooks;
}
void VolumeHooks::Install(RecordLevelHooks* hooks) {
    TheServices().recordLevel = hooks;
}

void VolumeHooks::Reset() {
    Services& s = TheServices();
    s.envelopeGraph = nullptr;
    s.masterVolume = nullptr;
    s.recordLevel = nullptr;
    // Clearing the cached levels makes the next get read the settings again.
    MasterVolumeHooks::Forget();
    RecordLevelHooks::Forget();
}

void MasterVolumeHooks::Forget() {
    // -1 marks nothing cached; stored levels pass through ClampToLevelRange, so they are never
    // negative.
    TheServices().keptMasterVolume = -1;
}

void RecordLevelHooks::Forget() {
    TheServices().keptRecordLevel = -1;
}

int32_t MasterVolumeHooks::GetMasterVolume() const {
    int32_t& kept = TheServices().keptMasterVolume;
    // The first read clamps the stored setting, or uses 700 when there is no settings object.
    if (kept < 0) {
        SettingsBase* settings = SettingsBase::Current();
        kept = ClampToLevelRange(
            settings ? settings->Number(SettingsBase::Key::makeVideoMasterVolume) : 700);
    }
    return kept;
}

void MasterVolumeHooks::SetMasterVolume(int32_t volume) {
    int32_t& kept = TheServices().keptMasterVolume;
    kept = ClampToLevelRange(volume);
    ApplyMasterVolume(kept);
}

int32_t RecordLevelHooks::GetRecordLevel() const {
    int32_t& kept = TheServices().keptRecordLevel;
    if (kept < 0) {
        SettingsBase* settings = SettingsBase::Current();
        // The setting is held in percent, so it is scaled by 10: 80 gives 800, and 100 (no
        // settings) gives 1000.
        kept = ClampToLevelRange((settings ? settings->GetMicrophoneRecordLevel() : 100) * 10);
    }
    return kept;
}

void RecordLevelHooks::SetRecordLevel(int32_t level) {
    int32_t& kept = TheServices().keptRecordLevel;
    kept = ClampToLevelRange(level);
    ApplyRecordLevel(kept);
}

void ApplyMasterVolume(int32_t volume) {
    volume = ClampToLevelRange(volume);
    // The mixer takes percent with truncation: 755 gives 75. A failure is only logged, and the
    // setting is still stored.
    if (!SystemMixer::Get().SetMasterVolume(volume / 10))
        LogMessage("ApplyMasterVolume: no main output volume on the mixer\n");
    if (SettingsBase* settings = SettingsBase::Current())
        settings->SetNumber(SettingsBase::Key::makeVideoMasterVolume, volume);
}

void ApplyRecordLevel(int32_t level) {
    level = ClampToLevelRange(level);
    std::string line = MicrophoneLineName();
    // Both volume arguments receive the same level ÷ 10.
    if (!SystemMixer::Get().SetVolume(SystemMixer::Destination::recording, line, level / 10,
                                      level / 10))
        LogMessage("ApplyRecordLevel: no recording line '%s' on the mixer\n", line.c_str());
    if (SettingsBase* settings = SettingsBase::Current())
        settings->SetMicrophoneRecordLevel(level / 10);
}

std::string MicrophoneLineName() {
    SettingsBase* settings = SettingsBase::Current();
    std::string first = settings ? settings->GetAudioMixerMic() : std::string("Mic");
    SystemMixer& mixer = SystemMixer::Get();
    // The setting's name is tried first, then "Mike".
    if (mixer.HasLine(SystemMixer::Destination::recording, first))
        return first;
    if (mixer.HasLine(SystemMixer::Destination::recording, "Mike"))
        return "Mike";
    // When neither line exists the setting's name is still returned, so ApplyRecordLevel logs that
    // name.
    return first;
}

} // namespace orvik
