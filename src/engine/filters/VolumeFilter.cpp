/*
 * Follows a volume envelope against the graph clock. Run arms the first alarm at the segment
 * start. Each alarm reads the clock, sets the control to the envelope's level, and arms the next
 * alarm where the level next differs. At the envelope's end the alarm is disarmed and completion
 * is posted once per run. Seeks hand the segment start in through position_, and Stop restores
 * full volume.
 */
#include "engine/filters/VolumeFilter.h"

#include "engine/filters/FilterFailure.h"
#include "engine/filters/InstanceName.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "platform/mf/EventCode.h"

namespace orvik {

using namespace mf;

VolumeFilter::VolumeFilter() : VolumeFilter(Timecode::GetFramesPerSecond()) {}

// step_ is a quarter second of frames, truncated: 25 fps gives 6 and 30 gives 7.
VolumeFilter::VolumeFilter(int32_t framesPerSecond)
    : Answering(InstanceName<VolumeFilter>("Vol")), step_(framesPerSecond / 4),
      position_([this](RefTime start) {
          std::lock_guard lock(lock_);
          segmentStart_ = start;
      }),
      alarm_("VolumeFilter", [this] { ProcessAlarm(); }) {}

VolumeFilter::~VolumeFilter() {
    alarm_.Stop();
}

void* VolumeFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&position_);
    return Answering::QueryInterface(id);
}

Result VolumeFilter::Pause() {
    // The thread uses the filter: one let go after a time-out keeps it.
    alarm_.Start(weak_from_this().lock());
    alarm_.Cancel();
    return BaseFilter::Pause();
}

Result VolumeFilter::Run(RefTime start) {
    Result r = BaseFilter::Run(start);
    std::lock_guard lock(lock_);
    completed_ = false;
    // The first alarm falls due at once and applies the starting level.
    SetAlarmLocked(Timecode::FromMediaTime(segmentStart_));
    return r;
}

Result VolumeFilter::Stop() {
    // No alarm runs once the thread has ended: the level set here stays.
    alarm_.Stop();
    std::shared_ptr<BasicAudio> audio;
    {
        std::lock_guard lock(lock_);
        currentLevel_ = 500;
        audio = audio_;
    }
    ApplyLevel(audio, 500); // full volume when stopped
    return BaseFilter::Stop();
}

Result VolumeFilter::SetBasicAudio(std::shared_ptr<BasicAudio> audio) {
    std::lock_guard lock(lock_);
    audio_ = std::move(audio);
    return kOk;
}

Result VolumeFilter::SetVolumeList(VolumeList* list) {
    {
        std::lock_guard lock(lock_);
        list_ = list;
    }
    // A new list takes effect at once while running. ProcessAlarm applies the level at the current
    // time and rearms from there.
    if (State() == FilterState::kRunning)
        ProcessAlarm();
    return kOk;
}

void VolumeFilter::ApplyLevel(const std::shared_ptr<BasicAudio>& audio, int32_t level) {
    if (!audio)
        return;
    long present = 0;
    audio->get_Volume(&present);
    audio->put_Volume(LevelToVolume(level));
}

// Answers 0 once t is at or past the end, meaning no further change. Otherwise it answers t plus
// one step, clamped to the end, or the end itself when the step lands in the last segment. With
// step 6 and end 100, t=10 gives 16 and t=96 gives 100.
Time VolumeFilter::StepForward(Time t) const {
    const Time end = list_->GetDuration();
    if (t >= end)
        return 0;
    Time c = t + step_;
    if (c >= end)
        return end;
    int count = list_->GetCount();
    if (count > 0 && list_->FindSegment(c) == count - 1)
        return end;
    return c;
}

// Steps on from t until the level differs from currentLevel_ or the end (or 0) is reached, so flat
// stretches cost no alarms.
Time VolumeFilter::NextChange(Time t) const {
    for (;;) {
        Time c = StepForward(t);
        if (c == 0 || c == list_->GetDuration())
            return c;
        if (list_->GetLevelAt(c) != currentLevel_)
            return c;
        t = c;
    }
}

// The alarm offset is the envelope time as media time, less the segment start, relative to the
// run's start time. A missing clock (kNoClock) is not logged.
void VolumeFilter::SetAlarmLocked(Time t) {
    Result r =
        alarm_.Advise(SyncSource(), StartTime(), Timecode::ToMediaTime(t, 0) - segmentStart_);
    if (Failed(r) && r != kNoClock)
        LogFilterFailure(r, "VolumeFilter::SetAlarm");
}

void VolumeFilter::ProcessAlarm() {
    std::shared_ptr<BasicAudio> audio;
    int32_t level;
    bool complete = false;
    {
        std::lock_guard lock(lock_);
        // An alarm that fired just before a pause or stop does nothing: a
        // paused graph gets no new alarm.
        if (State() != FilterState::kRunning || !list_)
            return;
        RefTime now = 0;
        if (std::shared_ptr<ReferenceClock> clock = SyncSource())
            now = clock->GetTime();
        else
            LogFilterFailure(kNoClock, "VolumeFilter::ProcessAlarm");
        const Time t = Timecode::FromMediaTime(segmentStart_ + now - StartTime());
        level = list_->GetLevelAt(t);
        currentLevel_ = level;
        audio = audio_;
        const Time next = NextChange(t);
        // next is 0 only past the end: the alarm at the end applies the last level, and the
        // following one finds 0 and completes.
        if (next != 0) {
            SetAlarmLocked(next);
        } else {
            if (Result r = alarm_.Disarm(); Failed(r))
                LogFilterFailure(r, "VolumeFilter::Unadvise");
            // completed_ is cleared by Run, so the completion is posted at most once per run.
            complete = !completed_;
            completed_ = true;
        }
    }
    ApplyLevel(audio, level);
    if (complete)
        NotifyEvent(kEcComplete, 0, 0);
}

} // namespace orvik
