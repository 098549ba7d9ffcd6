#pragma once

#include "platform/mci/CdDisc.h"
#include "platform/mci/PcmOutput.h"
#include "platform/mci/PlayClock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

// The CD audio device: the disc in a drive (or a disc image standing in for
// one) and its playing. Playing reads the disc's sectors into the sound
// output as the clock runs; the position follows the clock, so a machine
// without sound still plays, silently. Times are milliseconds from the start
// of the disc's program area (sector × 1000 / 75).
//
// A disc image is "inserted" while its file exists: Refresh opens the image
// when the file appears or changes and drops it when the file goes.
//
// Every operation is safe on any thread (one lock guards the disc and the
// play state; the sound library's thread takes it for each block).
class CdAudio {
public:
    using Mode = PlayClock::Mode;

    // `source`: a disc image's file, a drive's device, or empty for the
    // system's default drive.
    explicit CdAudio(std::string source);
    ~CdAudio();
    CdAudio(const CdAudio&) = delete;
    CdAudio& operator=(const CdAudio&) = delete;

    const std::string& Source() const { return source_; }

    // Looks at the drive or the image file again; true when a disc is there.
    bool Refresh(std::string* error = nullptr);
    bool HasDisc();
    // The table of contents; empty without a disc.
    std::vector<CdDisc::Track> Tracks();
    bool FindTrack(int number, CdDisc::Track& out);
    int64_t LengthMs();
    // The disc's identity (0 without a disc).
    uint32_t Identity();
    bool ReadAudio(int32_t first, uint32_t count, void* out);

    // Plays from `fromMs` (−1: from the current position) to `toMs` (−1: the
    // end of the disc). False without a disc or when `fromMs` lies outside.
    bool Play(int64_t fromMs, int64_t toMs);
    bool Pause();
    bool Stop();
    // Moves the position (stopping play).
    bool Seek(int64_t ms);
    int64_t PositionMs();
    Mode GetMode();

    // The output volume in percent (0 … 100) applied to the samples played.
    void SetVolume(int percent);
    int GetVolume();

    // The sound library keeps state for every thread that plays or stops a
    // disc; a thread of the caller's calls this before it ends.
    static void ReleaseThreadState();

    static int64_t SectorToMs(int64_t sector) { return sector * 1000 / CdDisc::kSectorsPerSecond; }
    static int64_t MsToSector(int64_t ms) { return ms * CdDisc::kSectorsPerSecond / 1000; }

private:
    using Clock = std::chrono::steady_clock;

    bool RefreshLocked(std::string* error);
    static void Feed(void* self, uint8_t* stream, int bytes);

    const std::string source_;
    std::mutex lock_;
    std::unique_ptr<CdDisc> disc_;
    // The image file's size and time when it was opened.
    int64_t imageSize_ = -1;
    int64_t imageTime_ = 0;

    PlayClock clock_;
    int64_t cursorFrame_ = 0; // next frame the sound output gets
    int64_t endFrame_ = 0;
    int volume_ = 100;
    // Last: it goes first, while what its feed reads still lives.
    PcmOutput output_{&CdAudio::Feed, this, PcmOutput::Order::littleEndian};
};

} // namespace orvik
