#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "engine/filters/IVolume.h"
#include "engine/filters/VolumeSourcePosition.h"
#include "model/VolumeList.h"
#include "platform/mf/BaseFilter.h"
#include "platform/mf/Event.h"
#include "platform/sys/WorkerThread.h"

#include <memory>
#include <mutex>

namespace orvik {

// A control filter without pins: follows a track's volume envelope in real
// time by clock alarms and sets the volume of a renderer (or the CD filter)
// through its basic-audio control. The volume changes once per step (a
// quarter of a second of frames) while the envelope's level moves; at the
// envelope's end the filter posts its completion, once per run. Named
// "Vol%d".
//
// Threads: the alarm thread (ProcessAlarm when the alarm event is set), the
// application thread (state changes, SetVolumeList, SetBasicAudio, seeks).
// Everything below is guarded by the filter lock; the volume control is
// called and the completion posted after the lock is let go.
class VolumeFilter : public mf::BaseFilter, public IVolume {
public:
    VolumeFilter();
    ~VolumeFilter() override;

    int PinCount() const override { return 0; }
    mf::Pin* GetPin(int) override { return nullptr; }
    void* QueryInterface(const mf::InterfaceId& id) override;
    // A pinless filter that takes part in seeking: its completion counts.
    bool TakesPartInCompletion() override { return true; }

    mf::Result Run(mf::RefTime start) override;
    mf::Result Pause() override;
    mf::Result Stop() override;

    mf::Result SetBasicAudio(std::shared_ptr<mf::BasicAudio> audio) override;
    mf::Result SetVolumeList(VolumeList* list) override;

    // One step of following the envelope (the alarm thread; also the
    // application thread from SetVolumeList while running).
    void ProcessAlarm();

private:
    // Under the lock.
    Time StepForward(Time t) const;
    Time NextChange(Time t) const;
    void SetAlarmLocked(Time t);
    void CancelAlarmLocked();
    void AlarmLoop(WorkerState& state);
    // Sets the control's volume for `level` (no lock held).
    static void ApplyLevel(const std::shared_ptr<mf::BasicAudio>& audio, int32_t level);

    std::mutex lock_;
    std::shared_ptr<mf::BasicAudio> audio_;
    RefPtr<VolumeList> list_;
    mf::RefTime segmentStart_ = 0;
    int32_t currentLevel_ = 500;
    const Time step_;
    Time alarmTime_ = 0;
    uint32_t cookie_ = 0;
    std::shared_ptr<mf::ReferenceClock> alarmClock_; // the clock the cookie belongs to
    bool completed_ = false;                         // completion posted in this run
    std::shared_ptr<mf::Event> alarm_ = std::make_shared<mf::Event>(true);
    VolumeSourcePosition position_;
    WorkerThread thread_;
};

} // namespace orvik
