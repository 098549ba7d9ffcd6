/*
 * Shares one mixer connection through a weak reference in the services record: Open hands out the
 * live one or builds a new one. The constructor logs the mixer and records the playback lines, the
 * microphone switches, the main volume and the recording lines, each with whether the read
 * succeeded. It then takes the microphone off the speakers. The destructor writes back only what
 * was read. SelectInput changes the routing while the connection is held.
 */
#include "capture/AudioMixerConnection.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "capture/Capturer.h"
#include "platform/audio/SystemMixer.h"

namespace orvik {

namespace {

using Dest = SystemMixer::Destination;

const int32_t kRecordingLines[] = {Capturer::lineMic, Capturer::lineCd, Capturer::lineIn};

} // namespace

std::shared_ptr<AudioMixerConnection> AudioMixerConnection::Open() {
    Services& s = TheServices();
    // Only a weak reference is kept, so the connection is destroyed, and the mixer restored, when
    // the last user drops it.
    if (auto held = std::static_pointer_cast<AudioMixerConnection>(s.audioMixerConnection.lock()))
        return held;
    // The constructor is private, so the object is built with new rather than std::make_shared.
    std::shared_ptr<AudioMixerConnection> opened(new AudioMixerConnection());
    s.audioMixerConnection = opened;
    return opened;
}

AudioMixerConnection::AudioMixerConnection() {
    SystemMixer& mixer = SystemMixer::Get();
    LogMessage("AudioMixer: %s, driver version 0x%0x\n", mixer.GetName().c_str(),
               mixer.GetDriverVersion());
    for (int32_t i = Capturer::lineCd; i <= Capturer::lineWave; ++i) {
        Line& l = saved_.playback[i];
        std::string name = Capturer::LineName(i, false);
        // The has flags record whether each read succeeded; the destructor restores only those.
        l.hasVolume = mixer.GetVolume(Dest::playback, name, l.left, l.right);
        l.hasFlag = mixer.GetMute(name, l.flag);
    }
    const std::string mic = Capturer::LineName(Capturer::lineMic, false);
    saved_.hasBoost = mixer.GetSwitch(mic, "Boost", saved_.boost);
    saved_.hasMonitor = mixer.GetSwitch(mic, "Monitor", saved_.monitor);
    saved_.hasMaster = mixer.GetMasterVolume(saved_.master);
    for (int32_t i : kRecordingLines) {
        Line& l = saved_.recording[i];
        std::string name = Capturer::LineName(i, true);
        l.hasVolume = mixer.GetVolume(Dest::recording, name, l.left, l.right);
        l.hasFlag = mixer.GetRecordSelect(name, l.flag);
    }
    // The microphone is heard through the recording, not the speakers.
    mixer.SetMute(mic, true);
    mixer.SetVolume(Dest::playback, mic, 0, 0);
    // The monitor switch is on only when the current capture input is the microphone.
    mixer.SetSwitch(mic, "Monitor", Capturer::InputLine() == Capturer::lineMic);
}

AudioMixerConnection::~AudioMixerConnection() {
    SystemMixer& mixer = SystemMixer::Get();
    // Recording lines are put back first, then playback lines, the switches and the main volume.
    for (int32_t i : kRecordingLines) {
        const Line& l = saved_.recording[i];
        std::string name = Capturer::LineName(i, true);
        if (l.hasVolume)
            mixer.SetVolume(Dest::recording, name, l.left, l.right);
        if (l.hasFlag)
            mixer.SetRecordSelect(name, l.flag);
    }
    for (int32_t i = Capturer::lineCd; i <= Capturer::lineWave; ++i) {
        const Line& l = saved_.playback[i];
        std::string name = Capturer::LineName(i, false);
        if (l.hasVolume)
            mixer.SetVolume(Dest::playback, name, l.left, l.right);
        if (l.hasFlag)
            mixer.SetMute(name, l.flag);
    }
    const std::string mic = Capturer::LineName(Capturer::lineMic, false);
    if (saved_.hasBoost)
        mixer.SetSwitch(mic, "Boost", saved_.boost);
    if (saved_.hasMonitor)
        mixer.SetSwitch(mic, "Monitor", saved_.monitor);
    if (saved_.hasMaster)
        mixer.SetMasterVolume(saved_.master);
}

void AudioMixerConnection::SelectInput(int32_t line) {
    SystemMixer& mixer = SystemMixer::Get();
    const bool mic = line == Capturer::lineMic;
    const int32_t other = mic ? Capturer::lineIn : Capturer::lineMic;
    mixer.SetMute(Capturer::LineName(other, false), true);
    mixer.SetSwitch(Capturer::LineName(Capturer::lineMic, false), "Monitor", mic);
    mixer.SetRecordSelect(Capturer::LineName(line, true), true);
}

} // namespace orvik
