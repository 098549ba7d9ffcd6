#pragma once

#include "audio/WaveRenderer.h"
#include "base/RefPtr.h"
#include "base/Time.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/MovieFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// What both make-movie targets share: the stretch of the clip list to make,
// the state of the making, the sound conforming pass (generated music, CD
// audio and MIDI made into sound files before the movie is made), the
// free-space check and the size estimates. Runs on the user-interface
// thread, driven by the target's one-second timer.
class Conformer {
public:
    enum State : int32_t { kMaking = 0, kIdle = 2, kConforming = 3 };

    Conformer() = default;
    virtual ~Conformer();
    Conformer(const Conformer&) = delete;
    Conformer& operator=(const Conformer&) = delete;

    virtual void Cancel() {}
    virtual void Show(bool /*visible*/) {}
    virtual void Go() {}
    bool EnableWhenIdle() const { return state == kIdle; }
    bool EnableWhenBusy() const { return state != kIdle; }
    bool EnableWhenMaking() const { return state == kMaking; }
    virtual void SetState(int32_t newState) { state = newState; }
    Time GetRangeLength() const { return rangeEnd - rangeStart; }
    virtual void Stop() = 0;

    // The list and stretch to make; 0 as `end` is the end of the list.
    void SetList(ClipList* clips, Time start, Time end, int32_t a = 0, int32_t b = 0);
    // One step of the conforming pass: 1 while it goes on, 0 when it has
    // ended (ConformFailed says whether it ended on a failure).
    int ConformNext();
    Clip* FindNextToConform();
    void StopConforming();
    void ReleaseList();

    // The clip plays sound that must be made into a file first.
    static bool NeedsConforming(const Clip& clip);
    // The clip's sound cannot be made into a file here: CD audio without a
    // sound file of its own while the program has no CD device.
    static bool CannotConform(const Clip& clip);
    // Whether the temporary folder has 2000 KB free and the target's folder
    // `requiredKilobytes`; otherwise `driveOut` names the folder short of room.
    static bool CheckFreeSpace(const std::string& targetPath, std::string& driveOut,
                               int64_t requiredKilobytes);
    // Free kilobytes on the file system of `path` (its folder when it does
    // not exist yet); -1 when unknown.
    static int64_t FreeKilobytes(const std::string& path);
    double EstimateConformBytes() const;
    double SumRenderedFileSizes() const;
    // The clips of the stretch whose sound cannot be made yet.
    std::vector<RefPtr<Clip>> Unconformable() const;

    bool ConformFailed() const { return conformFailed_; }
    const std::string& ConformError() const { return conformError_; }

    MovieFormat format;
    Time rangeStart = 0;
    Time rangeEnd = 0;
    Time conformTotal = 0;
    Time conformedTime = 0;
    int32_t state = kIdle;
    RefPtr<Clip> currentClip;
    RefPtr<ClipList> list;
    int32_t valueA = 0, valueB = 0;
    std::string renderFileName;
    // The sound renderer of the current conforming step (CD audio, MIDI).
    std::unique_ptr<WaveRenderer> renderer;

protected:
    // Whether a clip lies inside the stretch being made.
    bool InRange(const Clip& clip) const;

    bool conformFailed_ = false;
    std::string conformError_;
};

} // namespace orvik
