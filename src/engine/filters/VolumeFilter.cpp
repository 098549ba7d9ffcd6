#include "engine/filters/VolumeFilter.h"

#include "engine/filters/FilterFailure.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "platform/mf/EventCode.h"

#include <atomic>

namespace orvik {

using namespace mf;

namespace {

std::atomic<int> volumeFilterInstances{0};

} // namespace

VolumeFilter::VolumeFilter() : VolumeFilter(Timecode::GetFramesPerSecond()) {}

VolumeFilter::VolumeFilter(int32_t framesPerSecond)
    : BaseFilter("Vol" + std::to_string(++volumeFilterInstances)), step_(framesPerSecond / 4),
      position_([this](RefTime start) {
          std::lock_guard lock(lock_);
          segmentStart_ = start;
      }),
      thread_("VolumeFilter") {}

VolumeFilter::~VolumeFilter() {
    thread_.RequestStop();
    alarm_->Set();
    thread_.Join();
}

void* VolumeFilter::QueryInterface(const InterfaceId& id) {
    if (id == IVolume::kIid)
        return static_cast<IVolume*>(this);
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&position_);
    return BaseFilter::QueryInterface(id);
}

void VolumeFilter::AlarmLoop(WorkerState& state) {
    // The alarm thread: waits on the alarm event with no lock held.
    // The event is reset before the stop state is looked at: a stop that
    // sets it after that is seen at the next wait, one that came before is
    // seen now. Reset after the look, it could swallow the stop's wake-up.
    for (;;) {
        alarm_->Wait();
        alarm_->Reset();
        if (state.StopRequested())
            return;
        ProcessAlarm();
    }
}

Result VolumeFilter::Pause() {
    if (State() == FilterState::kStopped) {
        // The thread uses the filter: one let go after a time-out keeps it.
        std::shared_ptr<void> keep = weak_from_this().lock();
        alarm_->Reset();
        thread_.Start([this](WorkerState& state) { AlarmLoop(state); }, std::move(keep));
    }
    Result r = BaseFilter::Pause();
    std::lock_guard lock(lock_);
    CancelAlarmLocked();
    return r;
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
    std::shared_ptr<BasicAudio> audio;
    {
        std::lock_guard lock(lock_);
        CancelAlarmLocked();
        currentLevel_ = 500;
        audio = audio_;
    }
    thread_.RequestStop();
    alarm_->Set();
    thread_.Join();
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

void VolumeFilter::CancelAlarmLocked() {
    if (cookie_ && alarmClock_) {
        Result r = alarmClock_->Unadvise(cookie_);
        if (Failed(r))
            LogFilterFailure(r, "VolumeFilter::Unadvise");
    }
    cookie_ = 0;
    alarmClock_.reset();
}

void VolumeFilter::SetAlarmLocked(Time t) {
    // The alarm pending so far goes first: two alarms would both run.
    CancelAlarmLocked();
    alarmTime_ = t;
    std::shared_ptr<ReferenceClock> clock = SyncSource();
    if (!clock)
        return;
    Result r = clock->AdviseTime(StartTime(), Timecode::ToMediaTime(t, 0) - segmentStart_, alarm_,
                                 &cookie_);
    if (Failed(r)) {
        LogFilterFailure(r, "VolumeFilter::SetAlarm");
        cookie_ = 0;
        return;
    }
    alarmClock_ = clock;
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
        if (next != 0) {
            SetAlarmLocked(next);
        } else {
            CancelAlarmLocked();
            alarmTime_ = 0;
            complete = !completed_;
            completed_ = true;
        }
    }
    ApplyLevel(audio, level);
    if (complete)
        NotifyEvent(kEcComplete, 0, 0);
}

} // namespace orvik
