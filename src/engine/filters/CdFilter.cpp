#include "engine/filters/CdFilter.h"

#include "engine/filters/FilterFailure.h"
#include "engine/filters/InstanceName.h"

#include "base/DiagnosticsLog.h"
#include "media/CdDevice.h"
#include "model/Asset.h"
#include "model/CdAsset.h"
#include "platform/mci/CdAudio.h"
#include "platform/mf/EventCode.h"

namespace orvik {

using namespace mf;

namespace {

const CdAsset* CdOf(const Clip& clip) {
    Asset* asset = clip.GetAsset();
    if (!asset || asset->GetKind() != Asset::kindCd)
        return nullptr;
    return static_cast<const CdAsset*>(asset);
}

} // namespace

CdFilter::CdFilter(CdDevice* device)
    : Answering(InstanceName<CdFilter>("Cd")), device_(device),
      basicAudio_(std::make_shared<MciBasicAudio>(MciBasicAudio::kCd, device)),
      // The device plays and stops on the alarm thread.
      alarm_(
          "CdFilter", [this] { ProcessAlarm(); }, &CdAudio::ReleaseThreadState) {}

CdFilter::~CdFilter() {
    // The thread stops as every engine thread does: polled for 10 s, then
    // left to end on its own ("CdFilter: Thread shutdown timeout").
    alarm_.Stop();
}

void* CdFilter::QueryInterface(const InterfaceId& id) {
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&position_);
    if (id == mf::BasicAudio::kIid)
        return static_cast<mf::BasicAudio*>(basicAudio_.get());
    return Answering::QueryInterface(id);
}

Result CdFilter::SetClipList(ClipList* feed) {
    std::vector<RefPtr<Clip>> all;
    RefTime end = 0;
    if (feed) {
        for (const RefPtr<Clip>& c : feed->GetClips()) {
            if (CdOf(*c)) {
                all.push_back(c);
                end = std::max(end, c->GetMediaEnd());
            }
        }
    }
    {
        std::lock_guard lock(lock_);
        feed_ = feed;
        all_.swap(all);
        clips_.clear();
        current_ = -1;
    }
    position_.SetStop(end);
    return kOk;
}

bool CdFilter::IsPlaying() const {
    std::lock_guard lock(lock_);
    return playing_;
}

int CdFilter::FindClip(RefTime t) const {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i]->GetMediaEnd() > t)
            return static_cast<int>(i);
    return -1;
}

bool CdFilter::SeekDeviceLocked(const Clip& clip, RefTime pos) {
    if (pos < clip.GetMediaStart() || pos >= clip.GetMediaEnd())
        return false;
    const CdAsset* cd = CdOf(clip);
    const int64_t ms = device_->GetTrackStart(cd->GetTrackNumber()) +
                       (clip.GetMediaOffset() + pos - clip.GetMediaStart()) / 10000;
    return device_->Seek(MciDevice::kSeekTo | MciDevice::kWait, ms, 0);
}

bool CdFilter::SetAlarmLocked(RefTime movieTime, bool start) {
    alarmStarts_ = start;
    Result r = alarm_.Advise(SyncSource(), StartTime(), position_.ToStreamTime(movieTime));
    if (Failed(r))
        LogFilterFailure(r, "CdFilter::SetAlarm");
    return Succeeded(r);
}

void CdFilter::EndStream() {
    NotifyEvent(kEcComplete, 0, 0);
}

Result CdFilter::Pause() {
    // The thread uses the filter: one let go after a time-out keeps it.
    alarm_.Start(weak_from_this().lock());
    // An alarm that fired as the pause began must not play the disc again.
    alarm_.Cancel();
    {
        std::lock_guard lock(lock_);
        if (playing_ && device_)
            device_->Pause();
        playing_ = false;
    }
    return BaseFilter::Pause();
}

Result CdFilter::Run(RefTime start) {
    bool end = false;
    Result r = kOk;
    {
        std::lock_guard lock(lock_);
        // The clips of the disc now in the drive.
        clips_.clear();
        const std::string disc = device_ && device_->MediaPresent() ? device_->GetIdentity() : "";
        if (!disc.empty())
            for (const RefPtr<Clip>& c : all_)
                if (CdOf(*c)->GetCdName() == disc)
                    clips_.push_back(c);
        const RefTime from = position_.Start();
        current_ = position_.Rate() == 1.0 ? FindClip(from) : -1;
        if (current_ < 0) {
            end = true;
        } else {
            const Clip& clip = *clips_[static_cast<size_t>(current_)];
            const RefTime pos = std::max(from, clip.GetMediaStart());
            SeekDeviceLocked(clip, pos);
            r = BaseFilter::Run(start);
            SetAlarmLocked(pos, true);
        }
    }
    if (end) {
        r = BaseFilter::Run(start);
        EndStream();
    }
    return r;
}

Result CdFilter::Stop() {
    // The alarm goes (its thread with it) before the device is touched: one
    // that fired as the stop began would play the disc again.
    alarm_.Stop();
    {
        std::lock_guard lock(lock_);
        if (device_ && device_->IsOpen() &&
            device_->Status(MciDevice::Item::mode) != MciDevice::kModeStop)
            device_->Stop();
        playing_ = false;
    }
    return BaseFilter::Stop();
}

void CdFilter::ProcessAlarm() {
    bool end = false;
    {
        std::lock_guard lock(lock_);
        // An alarm that fired just before a pause or a stop does nothing.
        if (State() != FilterState::kRunning || current_ < 0 ||
            current_ >= static_cast<int>(clips_.size()))
            return;
        const Clip& clip = *clips_[static_cast<size_t>(current_)];
        if (alarmStarts_) {
            device_->Play(0, 0, 0);
            playing_ = true;
            SetAlarmLocked(clip.GetMediaEnd(), false);
        } else {
            device_->Stop();
            playing_ = false;
            // The next clip of the disc after this one.
            if (current_ + 1 < static_cast<int>(clips_.size())) {
                ++current_;
                const Clip& next = *clips_[static_cast<size_t>(current_)];
                SeekDeviceLocked(next, next.GetMediaStart());
                SetAlarmLocked(next.GetMediaStart(), true);
            } else {
                current_ = -1;
                end = true;
            }
        }
    }
    if (end)
        EndStream();
}

} // namespace orvik
