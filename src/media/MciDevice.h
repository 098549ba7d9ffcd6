#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class CdAudio;
class MidiAudio;

// A device of the media control interface: the CD audio device (opened by
// its type number) or a MIDI file played through the MIDI device (opened by
// its file name). Every command goes through one result check: a failure
// writes "MciDevice::<command> failure <code>" and the error's text to the
// diagnostics log and answers 0.
//
// Safe on any thread: the user interface and the CD filter's alarm thread
// share one device, so its state is guarded by its own lock (and the
// platform's device by its own).
class MciDevice {
public:
    static constexpr int32_t kTypeCdAudio = 516;

    // Flags of the commands.
    static constexpr uint32_t kNotify = 0x1;
    static constexpr uint32_t kWait = 0x2;
    static constexpr uint32_t kFrom = 0x4;
    static constexpr uint32_t kTo = 0x8;
    static constexpr uint32_t kSeekToStart = 0x100;
    static constexpr uint32_t kSeekTo = 0x8;

    // What Status answers.
    enum class Item { length, position, numberOfTracks, mode, mediaPresent, ready, trackType };
    // Values of Item::mode and Item::trackType.
    static constexpr uint32_t kModeNotReady = 524;
    static constexpr uint32_t kModeStop = 525;
    static constexpr uint32_t kModePlay = 526;
    static constexpr uint32_t kModePause = 529;
    static constexpr uint32_t kTrackAudio = 1088;
    static constexpr uint32_t kTrackData = 1089;
    static constexpr uint32_t kTrackOther = 1090;

    // Error codes written to the log.
    static constexpr int kErrorNoDevice = 263;
    static constexpr int kErrorNotReady = 276;
    static constexpr int kErrorOutOfRange = 282;
    static constexpr int kErrorBadFormat = 285;
    static constexpr int kErrorUnsupported = 274;

    // Where completion notifications go (the notify window): the device id.
    using NotifyTarget = std::function<void(uint32_t deviceId)>;

    // `element`: a file to open (a MIDI file), or empty to open by
    // `deviceType`. `cdSource` names the disc image or drive the CD audio
    // device reads (empty: the system's default drive).
    MciDevice(std::string element, int32_t deviceType, std::string cdSource = std::string());
    virtual ~MciDevice();
    MciDevice(const MciDevice&) = delete;
    MciDevice& operator=(const MciDevice&) = delete;

    bool Open();
    bool Close();
    bool IsOpen() const;
    uint32_t GetDeviceId() const;
    // The value of `item` (for `track` ≠ −1, of that 1-based track); 0 on
    // failure.
    uint32_t Status(Item item, int32_t track = -1, uint32_t flags = kWait);
    // The device's media identity as a decimal text; empty on failure.
    std::string GetInfo(uint32_t flags = kWait);
    // Only milliseconds (0) are known.
    bool SetTimeFormat(int32_t format);
    bool Seek(uint32_t flags, int64_t position, int32_t format = -1);
    bool Play(uint32_t flags, int64_t from, int64_t to);
    bool Pause(uint32_t flags = 0);
    bool Stop(uint32_t flags = 0);
    // The output volume of what the device plays, in percent.
    void SetOutputVolume(int percent);
    // Reads a CD's audio sectors (2352 bytes each) straight from the disc;
    // false for other devices, without a disc or outside it.
    bool ReadAudioSectors(int32_t first, uint32_t count, void* out);

    void SetNotifyTarget(NotifyTarget target);
    // A completion notification arrived for `deviceId`.
    void OnMciNotify(uint32_t deviceId);
    int64_t GetLastNotify() const;

protected:
    CdAudio* Cd() { return cd_.get(); }

private:
    bool Failure(const char* command, int code);
    bool CheckOpen();
    void Notify(uint32_t flags);

    mutable std::mutex lock_;
    const std::string element_;
    const int32_t deviceType_;
    const std::string cdSource_;
    uint32_t deviceId_ = 0;
    uint32_t mode_ = 0;
    NotifyTarget notifyTarget_;
    int64_t lastNotify_ = 0;
    std::unique_ptr<CdAudio> cd_;
    std::unique_ptr<MidiAudio> midi_;
};

} // namespace orvik
