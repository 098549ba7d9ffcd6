/*
 * Caches small decoded video frames keyed by file and frame time. Get answers from the map under
 * the lock. On a first request it stores a null entry and queues a job that runs Decode on the
 * queue's thread, then stores the picture and raises the ready flag. Each job holds the shared
 * state through its own shared_ptr, so a job that ends after the cache is gone still has its state
 * to write to. The view polls TakeReady and calls Get again to pick up the new pictures.
 */
#include "ui/ThumbnailCache.h"

#include "base/DiagnosticsLog.h"
#include "base/JobQueue.h"
#include "base/Timecode.h"
#include "imaging/DibSection.h"
#include "media/DibSectionLoad.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"

#include <mutex>

namespace orvik {

using Key = std::pair<std::string, Time>;

// The pictures; the decoding jobs hold them too.
struct ThumbnailCache::Shared {
    std::mutex lock; // everything below
    // A key with a null picture: asked for (being decoded, or failed).
    std::map<Key, std::shared_ptr<const Picture>> pictures;
    bool ready = false; // pictures came since the view last asked
    int decoded = 0;
};

namespace {

std::shared_ptr<const ThumbnailCache::Picture> Decode(const Key& key) {
    RefPtr<MediaFile> file = OpenMediaFile(key.first, MediaFile::kindVideo, 0);
    if (!file || !file->IsOpen())
        return nullptr;
    RefPtr<DibSection> frame = new DibSection;
    // The frame is loaded into an 80 by 60 rectangle, and any bit depth other than 24 is refused
    // because the copy below assumes three bytes a pixel.
    if (!LoadFromMediaFile(*frame, *file, Timecode::ToSample(key.second),
                           Rect(0, 0, ThumbnailCache::kWidth, ThumbnailCache::kHeight)) ||
        frame->BitCount() != 24)
        return nullptr;
    auto picture = std::make_shared<ThumbnailCache::Picture>();
    picture->width = frame->Width();
    picture->height = frame->AbsHeight();
    picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
    for (int y = 0; y < picture->height; ++y) {
        const uint8_t* in = frame->PixelAddress(0, y);
        uint8_t* out = picture->rgb.data() + static_cast<size_t>(y) * picture->width * 3;
        // Each pixel is copied with its first and third bytes swapped, giving R, G, B order; a row
        // with no address stays zero (black), as resize filled it.
        for (int x = 0; in && x < picture->width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return picture;
}

} // namespace

ThumbnailCache::ThumbnailCache()
    : shared_(std::make_shared<Shared>()), jobs_(std::make_unique<JobQueue>("ThumbnailCache")) {}

// The jobs waiting are dropped; the one being decoded ends within its frame
// (a worker still decoding after JobQueue::kStopTimeoutMs is let go).
ThumbnailCache::~ThumbnailCache() = default;

std::shared_ptr<const ThumbnailCache::Picture> ThumbnailCache::Get(const std::string& file,
                                                                   Time frame) {
    Key key{file, frame};
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto found = shared_->pictures.find(key);
    if (found != shared_->pictures.end())
        return found->second;
    // The null entry marks the key as asked for, so repeated Gets while it decodes, or after it
    // failed, return null without queuing another job.
    shared_->pictures[key] = nullptr;
    std::shared_ptr<Shared> shared = shared_;
    JobQueue::Job job;
    job.work = [shared, key] {
        std::shared_ptr<const Picture> picture = Decode(key);
        if (!picture)
            LogMessage("ThumbnailCache: no picture of frame %d of '%s'\n", key.second,
                       key.first.c_str());
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->pictures[key] = picture;
        // Only a real picture raises ready and the count; a failed decode just leaves its null
        // entry.
        shared->ready = shared->ready || picture != nullptr;
        shared->decoded += picture != nullptr;
    };
    jobs_->Add(std::move(job));
    return nullptr;
}

bool ThumbnailCache::TakeReady() {
    std::lock_guard<std::mutex> hold(shared_->lock);
    bool ready = shared_->ready;
    shared_->ready = false;
    return ready;
}

int ThumbnailCache::Decoded() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->decoded;
}

bool ThumbnailCache::Busy() const {
    return jobs_->Busy();
}

} // namespace orvik
