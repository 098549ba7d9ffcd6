/*
 * Implements the volume control: volumes are mapped to levels and percentages through a
 * piecewise-linear table. The result goes to the device's own output for CD and MIDI kinds that
 * have a device, and to a playback line of the system mixer for the others. get_Volume maps the
 * stored or mixer percentage back to a volume, so a round trip loses a little precision.
 */
#include "media/MciBasicAudio.h"

#include "base/SettingsBase.h"
#include "media/MciDevice.h"
#include "platform/audio/SystemMixer.h"

namespace orvik {

using namespace mf;

namespace {

struct VolumePoint {
    long volume;
    int32_t level;
};
constexpr VolumePoint kTable[] = {
    {-10000, 0}, {-1200, 16384}, {-600, 32768}, {-240, 49152}, {0, 65535}};

} // namespace

MciBasicAudio::MciBasicAudio(int kind, MciDevice* device) : kind_(kind), device_(device) {}

// Interpolates linearly between neighbouring table points: -900 lies between -1200 and -600,
// giving 16384 + 300 x 16384 / 600 = 24576, which VolumeToPercent turns into 37.
int32_t MciBasicAudio::VolumeToLevel(long volume) {
    if (volume <= kTable[0].volume)
        return 0;
    if (volume >= 0)
        return 65535;
    for (size_t i = 1; i < std::size(kTable); ++i) {
        if (volume <= kTable[i].volume) {
            const VolumePoint& a = kTable[i - 1];
            const VolumePoint& b = kTable[i];
            return a.level + static_cast<int32_t>((volume - a.volume) * (b.level - a.level) /
                                                  (b.volume - a.volume));
        }
    }
    return 65535;
}

// The inverse of VolumeToLevel through the same table. 37 percent becomes level 24247 and then
// volume -1200 + 7863 x 600 / 16384 = -913, so a volume set as -900 reads back as -913.
long MciBasicAudio::LevelToVolume(int32_t level) {
    if (level <= 0)
        return kTable[0].volume;
    if (level >= 65535)
        return 0;
    for (size_t i = 1; i < std::size(kTable); ++i) {
        if (level <= kTable[i].level) {
            const VolumePoint& a = kTable[i - 1];
            const VolumePoint& b = kTable[i];
            return a.volume + static_cast<long>(static_cast<int64_t>(level - a.level) *
                                                (b.volume - a.volume) / (b.level - a.level));
        }
    }
    return 0;
}

const char* MciBasicAudio::Line() const {
    switch (kind_) {
    case kCd:
        return "CD";
    case kWave:
        return "Wave";
    case kMidi:
        return "MIDI";
    case kAudioInput: {
        // The audio input follows the current settings: a non-zero audio-input setting selects the
        // line input, otherwise the microphone.
        const SettingsBase* settings = SettingsBase::Current();
        return settings && settings->Number(SettingsBase::Key::audioInput) != 0 ? "Line" : "Mic";
    }
    default:
        return nullptr;
    }
}

Result MciBasicAudio::put_Volume(long volume) {
    const int32_t percent = VolumeToPercent(volume);
    std::lock_guard guard(lock_);
    // Kinds outside the enum are accepted and silently ignored.
    if (kind_ < kCd || kind_ > kAudioInput)
        return kOk;
    // The percentage is remembered only on the device path; setting a volume through the mixer
    // leaves percent_ as it was.
    if ((kind_ == kCd || kind_ == kMidi) && device_) {
        device_->SetOutputVolume(percent);
        percent_ = percent;
        return kOk;
    }
    SystemMixer::Get().SetVolume(SystemMixer::Destination::playback, Line(), percent, percent);
    return kOk;
}

Result MciBasicAudio::get_Volume(long* volume) {
    if (!volume)
        return kPointer;
    std::lock_guard guard(lock_);
    int32_t percent = 0;
    if ((kind_ == kCd || kind_ == kMidi) && device_) {
        // A device whose volume was never set reports full volume.
        percent = percent_ < 0 ? 100 : percent_;
    } else {
        if (kind_ < kCd || kind_ > kAudioInput)
            return kFail;
        int32_t left = 0, right = 0;
        // The audio input reads the line input, as the mixer reports it.
        const char* line = kind_ == kAudioInput ? "Line" : Line();
        if (!SystemMixer::Get().GetVolume(SystemMixer::Destination::playback, line, left, right))
            return kFail;
        // The left channel stands for both channels.
        percent = left;
    }
    *volume = LevelToVolume(percent * 65535 / 100);
    return kOk;
}

// Balance cannot be set; it always reads as centred (0).
Result MciBasicAudio::put_Balance(long) {
    return kNotImplemented;
}

Result MciBasicAudio::get_Balance(long* balance) {
    if (!balance)
        return kPointer;
    *balance = 0;
    return kOk;
}

} // namespace orvik
