#pragma once

#include "platform/mf/BasicAudio.h"

#include <cstdint>
#include <mutex>

namespace orvik {

class MciDevice;

// The volume control of a sound that reaches the listener outside the media
// graph, such as the CD's: volume in hundredths of a decibel mapped
// piecewise through −10000, −1200, −600, −240, 0 dB×100 onto levels 0,
// 16384, 32768, 49152, 65535 and set as a percentage.
//
// The volume filter calls it on its alarm thread while the user interface
// may use the same device: a device's volume goes to the device's own
// output (thread-safe); the sound card mixer, which belongs to the user
// interface thread, is only set for the kinds without a device (wave and
// audio input), and under this object's lock.
class MciBasicAudio : public mf::BasicAudio {
public:
    enum Kind { kCd = 0, kWave = 1, kMidi = 2, kAudioInput = 3 };

    // `device` (not owned, may be null) plays the sound of a CD or MIDI
    // kind; it must outlive this object.
    MciBasicAudio(int kind, MciDevice* device);

    mf::Result put_Volume(long volume) override;
    mf::Result get_Volume(long* volume) override;
    mf::Result put_Balance(long balance) override;
    mf::Result get_Balance(long* balance) override;

    // The mapping, for the mixer's lines.
    static int32_t VolumeToLevel(long volume);
    static long LevelToVolume(int32_t level);
    static int32_t VolumeToPercent(long volume) { return VolumeToLevel(volume) * 100 / 65535; }

private:
    // The mixer line of the kind (empty: none).
    const char* Line() const;

    std::mutex lock_;
    const int kind_;
    MciDevice* const device_;
    int32_t percent_ = -1; // last set on the device; −1 never
};

} // namespace orvik
