#include "services/WaveformManager.h"

#include "base/JobQueue.h"
#include "base/WorkerLatch.h"
#include "media/MediaFile.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/WaveformData.h"

namespace orvik {

WaveformManager::WaveformManager(WaveformRows& rows)
    : jobs_(std::make_unique<JobQueue>("WaveformManager", kStopTimeoutMs)), rows_(rows) {}

// A computation that does not end in time is left running on what its job
// holds; the rows are told nothing after the manager is gone.
WaveformManager::~WaveformManager() = default;

void WaveformManager::Queue(Movie& movie) {
    ClipList* list = movie.GetClipList();
    jobs_->Clear();
    if (!list)
        return;
    const double span = rows_.ViewSpanFrames();
    WaveformRows* rows = &rows_;
    // The marked clips (what the user works on) first, then the others.
    for (int pass = 0; pass < 2; ++pass) {
        for (const RefPtr<Clip>& clip : list->GetClips()) {
            if (clip->IsMarked() != (pass == 0))
                continue;
            Asset* asset = clip->GetAsset();
            if (!asset || !asset->HasWaveform())
                continue;
            RefPtr<MediaFile> file = asset->GetAudioFile();
            if (!file || !file->IsOpen())
                continue;
            Rect visible;
            int32_t rowWidth = 0;
            if (!rows_.Locate(*clip, visible, rowWidth))
                continue;
            std::shared_ptr<WaveformData> cache = clip->GetWaveform();
            if (cache->Prepare(*clip, visible, rowWidth, span) != 1)
                continue;
            JobQueue::Job job;
            // Taken with the queue's lock held, so that a Queue that comes
            // meanwhile sees the cache computing and does not queue it again.
            job.taken = [cache] { cache->SetState(WaveformData::computing); };
            job.work = [cache, file] {
                // The desktop's tests hold the computation here to see the
                // window answer while it runs.
                WorkerLatch::Pass("waveform.compute");
                cache->Compute(*file);
                cache->SetState(WaveformData::idle);
            };
            job.done = [rows, clip] { rows->RedrawClip(*clip); };
            jobs_->Add(std::move(job));
        }
    }
}

int WaveformManager::QueuedCount() const {
    return jobs_->Waiting();
}

bool WaveformManager::IsBusy() const {
    return jobs_->Busy();
}

} // namespace orvik
