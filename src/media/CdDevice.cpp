/*
 * Implements the CD audio device on top of MciDevice's commands, opening the device lazily before
 * each query. Track queries turn 0-based indexes into the device's 1-based tracks. MediaPresent
 * and GetIdentity together answer the inserted-CD probe, which this device can install in the
 * shared services.
 */
#include "media/CdDevice.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "platform/mci/CdAudio.h"

#include <cinttypes>

namespace orvik {

CdDevice::CdDevice(std::string source)
    : MciDevice(std::string(), kTypeCdAudio, std::move(source)) {}

// The probe is removed first, so the services hold no callback into this object while it stops and
// closes.
CdDevice::~CdDevice() {
    RemoveInsertedCdProbe();
    Stop();
    Close();
}

bool CdDevice::EnsureOpen() {
    return IsOpen() || Open();
}

int32_t CdDevice::GetTrackCount() {
    if (!EnsureOpen())
        return 0;
    // Status answers 0 on failure, so a drive without a disc reports 0 tracks.
    return static_cast<int32_t>(Status(Item::numberOfTracks));
}

void CdDevice::GetTrackLengths(std::vector<int32_t>& list) {
    list.clear();
    // Milliseconds are selected before any length is asked for; a track whose length query fails
    // is listed as 0.
    if (!EnsureOpen() || !SetTimeFormat(0))
        return;
    const int32_t count = GetTrackCount();
    for (int32_t track = 1; track <= count; ++track)
        list.push_back(static_cast<int32_t>(Status(Item::length, track)));
}

int32_t CdDevice::GetTrackStart(int32_t index) {
    if (!EnsureOpen() || !SetTimeFormat(0))
        return 0;
    // Gives 0 on failure, which cannot be told apart from a track that starts at 0.
    return static_cast<int32_t>(Status(Item::position, index + 1));
}

bool CdDevice::GetTrackSectors(int32_t index, int32_t& first, int32_t& count) {
    CdDisc::Track t;
    // Asks the CD player directly, so the values stay in whole sectors rather than milliseconds
    // rounded by Status.
    if (!EnsureOpen() || !Cd() || !Cd()->FindTrack(index + 1, t))
        return false;
    first = t.start;
    count = t.sectors;
    return true;
}

std::string CdDevice::GetIdentity() {
    if (!EnsureOpen())
        return std::string();
    const std::string info = GetInfo();
    if (info.empty())
        return std::string();
    char text[16];
    // The decimal identity is parsed and written in lower-case hexadecimal, keeping only its low
    // 32 bits: "255" becomes "ff".
    std::snprintf(text, sizeof text, "%" PRIx32,
                  static_cast<uint32_t>(std::strtoul(info.c_str(), nullptr, 10)));
    return text;
}

bool CdDevice::MediaPresent() {
    if (!EnsureOpen() || !Status(Item::mediaPresent))
        return false;
    // A failed type query answers 0, which is neither audio nor data, so it is logged once as type
    // 0.
    const uint32_t type = Status(Item::trackType, 1);
    if (type == kTrackAudio)
        return true;
    if (type != kTrackData) {
        std::lock_guard guard(typesLock_);
        // The set, guarded by its own lock, makes each unexpected type reach the log only once for
        // the life of the device.
        if (reportedTypes_.insert(type).second)
            LogMessage("CdDevice::MediaPresent unexpected type %d\n", static_cast<int>(type));
    }
    return false;
}

void CdDevice::InstallAsInsertedCdProbe() {
    // The probe captures the this pointer, so it must be removed before the device goes away, as
    // the destructor does.
    TheServices().insertedCdProbe = [this] {
        return MediaPresent() ? GetIdentity() : std::string();
    };
    probeInstalled_ = true;
}

void CdDevice::RemoveInsertedCdProbe() {
    // The service is cleared only if this device installed the probe; the flag is reset either
    // way.
    if (probeInstalled_)
        TheServices().insertedCdProbe = nullptr;
    probeInstalled_ = false;
}

} // namespace orvik
