#include "ui/ThumbnailCache.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "imaging/DibSection.h"
#include "media/DibSectionLoad.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orvik {

using Key = std::pair<std::string, Time>;

// What the thread uses; the thread holds it too.
struct ThumbnailCache::Shared {
    std::mutex lock; // everything below
    std::condition_variable wake;
    std::deque<Key> wanted;
    // A key with a null picture: asked for (being decoded, or failed).
    std::map<Key, std::shared_ptr<const Picture>> pictures;
    bool stop = false;
    bool decoding = false;
    bool ready = false; // pictures came since the view last asked
    int decoded = 0;
    std::thread thread;

    static std::shared_ptr<const Picture> Decode(const Key& key) {
        RefPtr<MediaFile> file = OpenMediaFile(key.first, MediaFile::kindVideo, 0);
        if (!file || !file->IsOpen())
            return nullptr;
        RefPtr<DibSection> frame = new DibSection;
        if (!LoadFromMediaFile(*frame, *file, Timecode::ToSample(key.second),
                               Rect(0, 0, kWidth, kHeight)) ||
            frame->BitCount() != 24)
            return nullptr;
        auto picture = std::make_shared<Picture>();
        picture->width = frame->Width();
        picture->height = frame->AbsHeight();
        picture->rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
        for (int y = 0; y < picture->height; ++y) {
            const uint8_t* in = frame->PixelAddress(0, y);
            uint8_t* out = picture->rgb.data() + static_cast<size_t>(y) * picture->width * 3;
            for (int x = 0; in && x < picture->width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        return picture;
    }

    void Loop() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return stop || !wanted.empty(); });
            if (stop)
                return;
            Key key = wanted.front();
            wanted.pop_front();
            decoding = true;
            hold.unlock();
            std::shared_ptr<const Picture> picture = Decode(key);
            if (!picture)
                LogMessage("ThumbnailCache: no picture of frame %d of '%s'\n", key.second,
                           key.first.c_str());
            hold.lock();
            decoding = false;
            pictures[key] = picture;
            ready = ready || picture != nullptr;
            decoded += picture != nullptr;
        }
    }
};

ThumbnailCache::ThumbnailCache() : shared_(std::make_shared<Shared>()) {
    std::shared_ptr<Shared> shared = shared_;
    shared_->thread = std::thread([shared] { shared->Loop(); });
}

ThumbnailCache::~ThumbnailCache() {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    // A picture is one frame: the thread ends within that decoding.
    shared_->thread.join();
}

std::shared_ptr<const ThumbnailCache::Picture> ThumbnailCache::Get(const std::string& file,
                                                                   Time frame) {
    Key key{file, frame};
    std::lock_guard<std::mutex> hold(shared_->lock);
    auto found = shared_->pictures.find(key);
    if (found != shared_->pictures.end())
        return found->second;
    shared_->pictures[key] = nullptr;
    shared_->wanted.push_back(key);
    shared_->wake.notify_all();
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
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->decoding || !shared_->wanted.empty();
}

} // namespace orvik
