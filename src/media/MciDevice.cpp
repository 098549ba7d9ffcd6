/*
 * Implements the device over either a MidiAudio player or a CdAudio drive, chosen once by Open and
 * owned until Close. Every command takes the device's lock, checks that an id is assigned and
 * forwards to whichever player exists. Failures go through Failure, which logs and yields false,
 * so Status answers 0. Seek, Pause and Stop report completion to the notify target only after the
 * lock is released, and OnMciNotify records when a notification arrived.
 */
#include "media/MciDevice.h"

#include "base/DiagnosticsLog.h"
#include "platform/mci/CdAudio.h"
#include "platform/mci/MidiAudio.h"

#include <atomic>
#include <chrono>

namespace orvik {

namespace {

// Ids start at 1 and only grow, so 0 can mean closed and a reopened device gets a new id.
std::atomic<uint32_t> nextDeviceId{1};

// Log text for the known error codes; any other code gives empty text, so only the failure line is
// written.
const char* ErrorText(int code) {
    switch (code) {
    case MciDevice::kErrorNoDevice:
        return "The device cannot be opened.";
    case MciDevice::kErrorNotReady:
        return "The device is not ready: is there a disc in the drive?";
    case MciDevice::kErrorOutOfRange:
        return "The position is outside the media.";
    case MciDevice::kErrorBadFormat:
        return "The time format is not known.";
    case MciDevice::kErrorUnsupported:
        return "The device cannot do this.";
    default:
        return "";
    }
}

// Not ready outranks every other state, and playing outranks paused.
uint32_t ModeValue(bool ready, bool playing, bool paused) {
    if (!ready)
        return MciDevice::kModeNotReady;
    return playing ? MciDevice::kModePlay : paused ? MciDevice::kModePause : MciDevice::kModeStop;
}

} // namespace

MciDevice::MciDevice(std::string element, int32_t deviceType, std::string cdSource)
    : element_(std::move(element)), deviceType_(deviceType), cdSource_(std::move(cdSource)) {}

MciDevice::~MciDevice() {
    Close();
}

// The error text is cut to 80 characters before logging; the result is always false, which Status
// turns into 0.
bool MciDevice::Failure(const char* command, int code) {
    LogMessage("MciDevice::%s failure %d\n", command, code);
    const std::string text = std::string(ErrorText(code)).substr(0, 80);
    if (!text.empty())
        LogMessage("%s\n", text.c_str());
    return false;
}

// A non-empty element always means a MIDI file, whatever the device type; a failed MIDI open
// leaves the device closed and without an id.
bool MciDevice::Open() {
    std::lock_guard guard(lock_);
    // Already open: nothing is reopened and the id stays the same.
    if (deviceId_)
        return true;
    if (!element_.empty()) {
        auto midi = std::make_unique<MidiAudio>(element_);
        std::string error;
        if (!midi->Open(&error))
            return Failure("Open", kErrorNoDevice);
        midi_ = std::move(midi);
    } else if (deviceType_ == kTypeCdAudio) {
        cd_ = std::make_unique<CdAudio>(cdSource_);
        // The refresh result is ignored: the CD device opens with or without a disc, and later
        // calls find out which.
        cd_->Refresh();
    } else if (deviceType_ == 0) {
        LogMessage("MciDevice:: need file name or device id!\n");
        return false;
    } else {
        return Failure("Open", kErrorNoDevice);
    }
    // Only a successful open takes an id.
    deviceId_ = nextDeviceId++;
    return true;
}

// The players are moved out under the lock and destroyed when the function returns, after the lock
// is released; closing a closed device succeeds.
bool MciDevice::Close() {
    std::unique_ptr<CdAudio> cd;
    std::unique_ptr<MidiAudio> midi;
    {
        std::lock_guard guard(lock_);
        if (!deviceId_)
            return true;
        cd = std::move(cd_);
        midi = std::move(midi_);
        deviceId_ = 0;
        mode_ = 0;
    }
    // Stops what plays as they go.
    return true;
}

bool MciDevice::IsOpen() const {
    std::lock_guard guard(lock_);
    return deviceId_ != 0;
}

uint32_t MciDevice::GetDeviceId() const {
    std::lock_guard guard(lock_);
    return deviceId_;
}

// Called only with lock_ already held, so it takes no lock itself.
bool MciDevice::CheckOpen() {
    return deviceId_ != 0;
}

// With no lock held: the target may call back into the device.
void MciDevice::Notify(uint32_t flags) {
    // Nothing is sent unless the command carried kNotify; the target and id are copied under the
    // lock and called after it.
    if (!(flags & kNotify))
        return;
    NotifyTarget target;
    uint32_t id = 0;
    {
        std::lock_guard guard(lock_);
        target = notifyTarget_;
        id = deviceId_;
    }
    if (target && id)
        target(id);
}

// flags is not used. The MIDI branch answers from the player, and the CD branch answers media
// presence and mode even without a disc. Every other CD item needs a disc.
uint32_t MciDevice::Status(Item item, int32_t track, uint32_t flags) {
    std::lock_guard guard(lock_);
    if (!CheckOpen())
        return 0;
    (void)flags;
    if (midi_) {
        switch (item) {
        case Item::length:
            return static_cast<uint32_t>(midi_->LengthMs());
        case Item::position:
            return static_cast<uint32_t>(midi_->PositionMs());
        case Item::numberOfTracks:
        case Item::mediaPresent:
        case Item::ready:
            return 1;
        case Item::mode: {
            MidiAudio::Mode m = midi_->GetMode();
            return ModeValue(m != MidiAudio::Mode::notReady, m == MidiAudio::Mode::playing,
                             m == MidiAudio::Mode::paused);
        }
        case Item::trackType:
            // Failure returns false, so a MIDI device answers 0 for the track type.
            return Failure("Status", kErrorUnsupported);
        }
        return 0;
    }
    // Refreshing reads the drive again, so an inserted or removed disc shows up here.
    if (item == Item::mediaPresent)
        return cd_->Refresh() ? 1 : 0;
    if (item == Item::mode) {
        CdAudio::Mode m = cd_->GetMode();
        return ModeValue(m != CdAudio::Mode::notReady, m == CdAudio::Mode::playing,
                         m == CdAudio::Mode::paused);
    }
    if (!cd_->HasDisc())
        return Failure("Status", kErrorNotReady);
    CdDisc::Track t;
    // A track of -1 means the whole disc; any other number must name an existing 1-based track.
    if (track != -1 && !cd_->FindTrack(track, t))
        return Failure("Status", kErrorOutOfRange);
    switch (item) {
    case Item::length:
        // A track's length and start are converted from sectors to milliseconds; whole-disc values
        // come from the drive.
        return static_cast<uint32_t>(track != -1 ? CdAudio::SectorToMs(t.sectors)
                                                 : cd_->LengthMs());
    case Item::position:
        return static_cast<uint32_t>(track != -1 ? CdAudio::SectorToMs(t.start)
                                                 : cd_->PositionMs());
    case Item::numberOfTracks:
        return static_cast<uint32_t>(cd_->Tracks().size());
    case Item::ready:
        return 1;
    case Item::trackType:
        if (track == -1)
            return Failure("Status", kErrorUnsupported);
        // Track types other than audio and data answer kTrackOther.
        return t.type == CdDisc::TrackType::audio  ? kTrackAudio
               : t.type == CdDisc::TrackType::data ? kTrackData
                                                   : kTrackOther;
    default:
        return 0;
    }
}

// Only a CD device with a disc has an identity, returned as its number in decimal; CdDevice
// rewrites it in hexadecimal.
std::string MciDevice::GetInfo(uint32_t flags) {
    std::lock_guard guard(lock_);
    (void)flags;
    if (!CheckOpen())
        return std::string();
    if (!cd_) {
        Failure("GetInfo", kErrorUnsupported);
        return std::string();
    }
    if (!cd_->HasDisc()) {
        Failure("GetInfo", kErrorNotReady);
        return std::string();
    }
    return std::to_string(cd_->Identity());
}

bool MciDevice::SetTimeFormat(int32_t format) {
    std::lock_guard guard(lock_);
    if (!CheckOpen())
        return false;
    // Milliseconds (0) are the only format; any other format is a logged failure and nothing
    // changes.
    if (format != 0)
        return Failure("SetTimeFormat", kErrorBadFormat);
    return true;
}

bool MciDevice::Seek(uint32_t flags, int64_t position, int32_t format) {
    // A format of -1 keeps the current format. SetTimeFormat takes the lock on its own, before the
    // block below takes it.
    if (format != -1 && !SetTimeFormat(format))
        return false;
    {
        std::lock_guard guard(lock_);
        if (!CheckOpen())
            return false;
        // kSeekToStart overrides `position`.
        int64_t to = (flags & kSeekToStart) ? 0 : position;
        bool ok = cd_ ? cd_->Seek(to) : midi_->Seek(to);
        // Without a disc a CD failure counts as not ready; any other failure, MIDI included, is
        // logged as out of range.
        if (!ok)
            return Failure("Seek", cd_ && !cd_->HasDisc() ? kErrorNotReady : kErrorOutOfRange);
    }
    Notify(flags);
    return true;
}

bool MciDevice::Play(uint32_t flags, int64_t from, int64_t to) {
    std::lock_guard guard(lock_);
    if (!CheckOpen())
        return false;
    // A bound whose flag is missing is passed on as -1 instead of the given value.
    int64_t a = (flags & kFrom) ? from : -1;
    int64_t b = (flags & kTo) ? to : -1;
    bool ok = cd_ ? cd_->Play(a, b) : midi_->Play(a, b);
    if (!ok)
        return Failure("Play", cd_ && !cd_->HasDisc() ? kErrorNotReady : kErrorOutOfRange);
    return true;
}

bool MciDevice::Pause(uint32_t flags) {
    {
        std::lock_guard guard(lock_);
        if (!CheckOpen())
            return false;
        if (!(cd_ ? cd_->Pause() : midi_->Pause()))
            return Failure("Pause", kErrorNotReady);
    }
    Notify(flags);
    return true;
}

bool MciDevice::Stop(uint32_t flags) {
    {
        std::lock_guard guard(lock_);
        if (!CheckOpen())
            return false;
        if (!(cd_ ? cd_->Stop() : midi_->Stop()))
            return Failure("Stop", kErrorNotReady);
    }
    Notify(flags);
    return true;
}

// The volume goes to whichever player is open; a closed device ignores it.
void MciDevice::SetOutputVolume(int percent) {
    std::lock_guard guard(lock_);
    if (cd_)
        cd_->SetVolume(percent);
    else if (midi_)
        midi_->SetVolume(percent);
}

// Only a CD device reads sectors; a MIDI device or a closed device answers false.
bool MciDevice::ReadAudioSectors(int32_t first, uint32_t count, void* out) {
    std::lock_guard guard(lock_);
    return CheckOpen() && cd_ && cd_->ReadAudio(first, count, out);
}

void MciDevice::SetNotifyTarget(NotifyTarget target) {
    std::lock_guard guard(lock_);
    notifyTarget_ = std::move(target);
}

// A notification for another id is logged, but its time is still recorded.
void MciDevice::OnMciNotify(uint32_t deviceId) {
    std::lock_guard guard(lock_);
    if (deviceId != deviceId_)
        LogMessage("MciDevice::OnMciNotify wrong device_id\n");
    // Steady-clock milliseconds, comparable only with other steady-clock readings; GetLastNotify
    // gives 0 until the first notification arrives.
    lastNotify_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
}

int64_t MciDevice::GetLastNotify() const {
    std::lock_guard guard(lock_);
    return lastNotify_;
}

} // namespace orvik
