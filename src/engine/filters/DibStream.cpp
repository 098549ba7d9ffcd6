#include "engine/filters/DibStream.h"

#include "base/DiagnosticsLog.h"
#include "engine/filters/DibSource.h"
#include "imaging/Dib.h"

#include <algorithm>
#include <cstdlib>

namespace orvik {

using namespace mf;

DibStream::DibStream(DibSource& source) : SourceStream(source, "Dib Stream 0"), source_(source) {}

DibStream::~DibStream() {
    StopThread();
}

void DibStream::Late(RefTime late) {
    const RefTime d = source_.sampleDuration_;
    if (late > d)
        skip_ = late / d * d;
}

Result DibStream::OnThreadStart() {
    std::lock_guard lock(source_.lock_);
    position_ = source_.position_->Start();
    skip_ = 0;
    return kOk;
}

Result DibStream::FillBuffer(MediaSample& sample) {
    std::lock_guard lock(source_.lock_);
    BitmapInfoHeader header = source_.PictureHeader();
    RefTime t = position_ + skip_;
    skip_ = 0;
    for (;;) {
        const Clip* clip = source_.FindClip(t);
        if (!clip)
            return kFalse;
        // The picture the source made when it took the feed.
        auto found = source_.pictures_.find(clip);
        Dib* picture = found != source_.pictures_.end() ? found->second.get() : nullptr;
        if (!picture || Dib::ImageSizeOf(header) > sample.Size()) {
            // A clip without a picture is passed over; the titles after it
            // still play.
            LogMessage("DibStream: no picture for a clip\n");
            t = clip->GetMediaEnd();
            continue;
        }
        const RefTime start = std::max(t, clip->GetMediaStart());
        const RefTime end = source_.PlayEnd(*clip);
        // What a truncated frame time leaves before the clip's end (less
        // than one unit per frame of the clip) is no frame of its own.
        const RefTime slack =
            clip->GetMediaDuration() / std::max<RefTime>(source_.sampleDuration_, 1) + 1;
        if (end - start <= slack) {
            t = end;
            continue;
        }
        const RefTime stop = std::min(start + source_.sampleDuration_, end);
        position_ = stop;
        sample.SetTime(source_.position_->ToStreamTime(start),
                       source_.position_->ToStreamTime(stop));
        Dib target;
        target.Attach(&header, sample.Pointer());
        target.Copy(*picture);
        sample.SetSyncPoint(true);
        sample.SetActualDataLength(Dib::ImageSizeOf(header));
        return kOk;
    }
}

} // namespace orvik
