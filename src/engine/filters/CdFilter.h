#pragma once

#include "base/RefPtr.h"
#include "engine/filters/ASourcePosition.h"
#include "engine/filters/ICd.h"
#include "media/MciBasicAudio.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/mf/BaseFilter.h"
#include "platform/mf/Event.h"
#include "platform/sys/WorkerThread.h"

#include <memory>
#include <mutex>
#include <vector>

namespace orvik {

class CdDevice;

// A filter without pins that plays the feed's CD clips through the CD
// device, started and stopped by clock alarms in step with the graph. Only
// clips of the disc now in the drive play, in feed order; with none (or at a
// rate other than 1) the stream ends at once. Named "Cd%d".
//
// Its volume (the basic-audio interface) is the device's output, so a
// volume filter can follow the track's envelope; seeking is its
// ASourcePosition.
//
// Threads: the alarm thread handles each alarm under the filter lock; the
// application thread changes state and the feed. The device is shared with
// the user interface and locks itself. Events are sent with no lock held.
class CdFilter : public mf::BaseFilter, public ICd {
public:
    // `device` (not owned) must outlive the filter; null plays nothing.
    explicit CdFilter(CdDevice* device);
    ~CdFilter() override;

    int PinCount() const override { return 0; }
    mf::Pin* GetPin(int) override { return nullptr; }
    void* QueryInterface(const mf::InterfaceId& id) override;
    bool TakesPartInCompletion() override { return true; }

    mf::Result Run(mf::RefTime start) override;
    mf::Result Pause() override;
    mf::Result Stop() override;

    mf::Result SetClipList(ClipList* feed) override;

    ASourcePosition& Position() { return position_; }
    std::shared_ptr<mf::BasicAudio> BasicAudio() { return basicAudio_; }
    bool IsPlaying() const;

    // Handles the pending alarm (the alarm thread).
    void ProcessAlarm();

private:
    // Under the lock.
    int FindClip(mf::RefTime t) const;
    bool SeekDeviceLocked(const Clip& clip, mf::RefTime pos);
    bool SetAlarmLocked(mf::RefTime movieTime, bool start);
    void CancelAlarmLocked();
    void AlarmLoop(WorkerState& state);
    void EndStream();

    CdDevice* const device_;
    std::shared_ptr<MciBasicAudio> basicAudio_;
    mutable std::mutex lock_;
    RefPtr<ClipList> feed_;
    std::vector<RefPtr<Clip>> clips_; // the playable ones: CD clips of the disc in the drive
    std::vector<RefPtr<Clip>> all_;   // the feed's CD clips
    int current_ = -1;
    uint32_t cookie_ = 0;
    std::shared_ptr<mf::ReferenceClock> alarmClock_;
    bool alarmStarts_ = false;
    bool playing_ = false;
    std::shared_ptr<mf::Event> alarm_ = std::make_shared<mf::Event>(true);
    ASourcePosition position_;
    WorkerThread thread_;
};

} // namespace orvik
