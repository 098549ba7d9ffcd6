#include "engine/filters/VideoStream.h"

#include "base/FrameTime.h"
#include "engine/filters/VideoSource.h"
#include "imaging/Dib.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "media/MediaTrouble.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvik {

using namespace mf;

VideoStream::VideoStream(VideoSource& source, int number)
    : SourceStream(source, "VideoStream" + std::to_string(number)), source_(source) {}

VideoStream::~VideoStream() {
    StopThread();
}

void VideoStream::Late(RefTime late) {
    if (frameDuration_ <= 0 || late <= frameDuration_)
        return;
    position_ += late / frameDuration_ * frameDuration_;
    if (late > 3 * frameDuration_)
        skip_ = true;
}

int64_t VideoStream::FrameAt(RefTime offset, RefTime frameTime) const {
    if (rate_ <= 0)
        return FrameTime::FrameAt(offset, kUnitsPerSecond, frameTime);
    return FrameTime::FrameAt(offset, rate_, scale_);
}

RefTime VideoStream::FrameStart(int64_t index, RefTime frameTime) const {
    if (rate_ <= 0)
        return index * frameTime;
    return FrameTime::StartOf(index, rate_, scale_);
}

Result VideoStream::OnThreadStart() {
    std::lock_guard lock(source_.lock_);
    position_ = source_.position_->Start();
    skip_ = false;
    return kOk;
}

Result VideoStream::FillBuffer(MediaSample& sample) {
    std::lock_guard lock(source_.lock_);
    BitmapInfoHeader header = source_.PictureHeader();
    // The movie's frame time stands in while no file with a rate is open:
    // a missing file plays black frames at the movie's pace.
    RefTime movieFrame = source_.type_.FrameDuration();
    if (movieFrame <= 0)
        movieFrame = kUnitsPerSecond / 25;
    RefTime pos = position_;
    const Clip* clip = nullptr;
    RefTime start = 0, end = 0, in = 0, frameTime = movieFrame;
    int64_t frameIndex = 0;
    RefPtr<Dib> frame;
    for (;;) {
        clip = source_.FindClip(pos);
        if (!clip)
            return kFalse;
        start = clip->GetMediaStart();
        end = source_.PlayEnd(*clip);
        in = clip->GetMediaOffset();
        if (pos < start)
            pos = start; // gaps are jumped: no black frames are made for them
        std::string name = clip->GetFileName();
        if (!reader_ || name != readerName_) {
            reader_ = OpenMediaFile(name, MediaFile::kindVideo, 0);
            readerName_ = name;
            rate_ = 0;
            scale_ = 1;
            if (reader_->IsOpen() && !reader_->GetRateFraction(rate_, scale_)) {
                // A reader without an exact fraction: its rate in millionths.
                const double rate = reader_->GetRate();
                rate_ = rate > 0 ? static_cast<int64_t>(std::llround(rate * 1000000)) : 0;
                scale_ = 1000000;
            }
            if (rate_ <= 0 || scale_ <= 0)
                rate_ = 0, scale_ = 1;
            frameDuration_ = rate_ > 0 ? FrameTime::StartOf(1, rate_, scale_) : 0;
        }
        reader_->SetPlayHint(source_.playHint_);
        reader_->SetOutputMode(source_.outputMode_);
        reader_->SetPlainChroma(source_.plainChroma_);
        frameTime = frameDuration_ > 0 ? frameDuration_ : movieFrame;
        frameIndex = FrameAt(in + (pos - start), frameTime);
        if (skip_ && reader_->IsOpen()) {
            skip_ = false;
            int64_t actual = frameIndex;
            if (Dib::ImageSizeOf(header) <= sample.Size())
                frame = reader_->GetNearestFrame(actual, &header, sample.Pointer());
            pos = FrameStart(actual, frameTime) + start - in;
            frameIndex = actual;
            if (pos >= end) {
                frame = nullptr;
                position_ = pos;
                continue;
            }
        }
        break;
    }
    // A frame lasts until the exact start of the next one (of the third
    // one in the coarse play hint): the truncated frame time alone would
    // leave room for one frame too many before a clip's end.
    const int64_t next = frameIndex + (source_.playHint_ == 2 ? 1 : 3);
    RefTime stop = std::min(std::max(FrameStart(next, frameTime) + start - in, pos + 1), end);
    position_ = stop;
    sample.SetTime(source_.position_->ToStreamTime(pos), source_.position_->ToStreamTime(stop));
    sample.SetSyncPoint(true);

    size_t bytes = std::min<size_t>(Dib::ImageSizeOf(header), sample.Size());
    if (!frame && reader_->IsOpen() && Dib::ImageSizeOf(header) <= sample.Size()) {
        frame = reader_->GetFrame(frameIndex, &header, sample.Pointer());
        // A file that opened but fails this picture (damaged since it was
        // added) is told, not only shown black.
        if (!frame)
            MediaTrouble::Picture(reader_->GetFileName(), frameIndex, reader_->GetFrameError());
    }
    if (!frame)
        std::memset(sample.Pointer(), 0, bytes);
    sample.SetActualDataLength(bytes);
    return kOk;
}

} // namespace orvik
