#pragma once

#include "base/RefPtr.h"
#include "engine/filters/ASourcePosition.h"
#include "engine/filters/ICd.h"
#include "media/MciBasicAudio.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/mf/ClockAlarm.h"
#include "platform/mf/PinlessFilter.h"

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
class CdFilter : public mf::Answering<mf::PinlessFilter, ICd> {
public:
    // `device` (not owned) must outlive the filter; null plays nothing.
    explicit CdFilter(CdDevice* device);
    ~CdFilter() override;

    void* QueryInterface(const mf::InterfaceId& id) override;

    mf::Result Run(mf::RefTime start) override;
    mf::Result Pause() override;
    mf::Result Stop() override;

    mf::Result SetClipList(ClipList* feed) override;

    ASourcePosition& Position() { return position_; }
    std::shared_ptr<mf::BasicAudio> BasicAudio() { return basicAudio_; }
    bool IsPlaying() const;

    // Handles the pending alarm (the alarm thread).
    void ProcessAlarm();
    // For tests: the alarm's thread hooks.
    mf::ClockAlarm& Alarm() { return alarm_; }

private:
    // Under the lock.
    int FindClip(mf::RefTime t) const;
    bool SeekDeviceLocked(const Clip& clip, mf::RefTime pos);
    bool SetAlarmLocked(mf::RefTime movieTime, bool start);
    void EndStream();

    CdDevice* const device_;
    std::shared_ptr<MciBasicAudio> basicAudio_;
    mutable std::mutex lock_;
    RefPtr<ClipList> feed_;
    std::vector<RefPtr<Clip>> clips_; // the playable ones: CD clips of the disc in the drive
    std::vector<RefPtr<Clip>> all_;   // the feed's CD clips
    int current_ = -1;
    bool alarmStarts_ = false;
    bool playing_ = false;
    ASourcePosition position_;
    mf::ClockAlarm alarm_; // last: its thread ends before the rest goes
};

} // namespace orvik
