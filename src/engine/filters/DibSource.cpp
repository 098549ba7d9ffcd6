/*
 * Accepts only video-info video types, keeps the sample duration, and on a new feed makes each
 * graphic clip's picture at the output size before the clips are published. pictures_ changes in
 * two locked steps around TakeClipList, so the stream's fill finds the picture of each new clip
 * that has one.
 */
#include "engine/filters/DibSource.h"

#include "engine/filters/DibStream.h"
#include "imaging/Dib.h"
#include "model/GraphicAsset.h"

#include <cstdlib>
#include <vector>

namespace orvik {

using namespace mf;

DibSource::DibSource() : Answering("DibSource", std::make_unique<ASourcePosition>()) {
    stream_ = TakeStream(std::make_unique<DibStream>(*this));
}

DibSource::~DibSource() {
    DropStream();
}

Result DibSource::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    std::lock_guard lock(lock_);
    PictureBuffers(1, properties);
    return kOk;
}

Result DibSource::Notify(OutputPin&, const Quality& quality) {
    // Scaled before the lock is taken: LateAtRate reads only the seeking object.
    const RefTime late = LateAtRate(quality);
    std::lock_guard lock(lock_);
    stream_->Late(late);
    return kOk;
}

Result DibSource::SetMediaType(const MediaType& type) {
    if (!type.IsVideo() || type.formatType != FormatType::kVideoInfo)
        return kTypeNotAccepted;
    return TakeMediaType(type);
}

Result DibSource::SetSampleDuration(int64_t duration) {
    // Zero and negative durations are refused, since the stream's Late divides by this value.
    if (duration <= 0)
        return kInvalidArg;
    std::lock_guard lock(lock_);
    sampleDuration_ = duration;
    return kOk;
}

Result DibSource::SetClipList(ClipList* feed) {
    BitmapInfoHeader header;
    {
        std::lock_guard lock(lock_);
        header = PictureHeader();
    }
    std::unordered_map<const Clip*, RefPtr<Dib>> pictures;
    if (feed) {
        for (const RefPtr<Clip>& c : feed->GetClips()) {
            auto* graphic = DynamicCast<GraphicAsset>(c->GetAsset());
            // Without a positive output width no picture is made, and abs drops the sign of the
            // header's height.
            if (graphic && header.width > 0)
                pictures[c.get()] =
                    graphic->GetPicture(header.width, std::abs(header.height), header.bitCount);
        }
    }
    // The new pictures join before the new clips and the old ones leave
    // after them, so that a fill always finds the picture of its clip.
    {
        std::lock_guard lock(lock_);
        for (auto& [clip, picture] : pictures)
            pictures_[clip] = picture;
    }
    TakeClipList(feed);
    std::vector<RefPtr<Dib>> old; // let go outside the lock
    {
        std::lock_guard lock(lock_);
        for (auto it = pictures_.begin(); it != pictures_.end();) {
            // Pictures of clips not in the new feed leave. They move into old, so their last
            // references go after the lock is released.
            if (pictures.count(it->first)) {
                ++it;
            } else {
                old.push_back(std::move(it->second));
                it = pictures_.erase(it);
            }
        }
    }
    return kOk;
}

} // namespace orvik
