#pragma once

#include "media/MciDevice.h"

#include <set>
#include <string>
#include <vector>

namespace orvik {

// The CD audio device. One exists per application (its owner hands it to
// the CD filter, the sound renderer and the CD tool); all times are in
// milliseconds and every operation opens the device first when needed.
// Tracks are 1-based towards the device; GetTrackStart takes a 0-based
// index, as assets and commands count tracks.
class CdDevice : public MciDevice {
public:
    // `source`: the disc image standing in for the drive ("CD image"), or
    // empty for the system's default drive.
    explicit CdDevice(std::string source = std::string());
    ~CdDevice() override;

    int32_t GetTrackCount();
    // One length per track, in track order; empty without a disc.
    void GetTrackLengths(std::vector<int32_t>& list);
    // Where track `index` + 1 starts on the disc.
    int32_t GetTrackStart(int32_t index);
    // Track `index` + 1 in whole sectors (75 a second), for reading its
    // sound exactly; false without such a track.
    bool GetTrackSectors(int32_t index, int32_t& first, int32_t& count);
    // The CD identifier: the media identity in lower-case hexadecimal, or
    // empty without a disc.
    std::string GetIdentity();
    // Whether a disc is in the drive and its first track holds sound; a
    // data disc answers false quietly, any other first track once per type.
    bool MediaPresent();

    // Answers the inserted-CD probe of CD assets from this device while it
    // lives (the owner calls these on the user-interface thread).
    void InstallAsInsertedCdProbe();
    void RemoveInsertedCdProbe();

private:
    bool EnsureOpen();

    std::mutex typesLock_;
    std::set<uint32_t> reportedTypes_;
    bool probeInstalled_ = false;
};

} // namespace orvik
