/*
 * Hand-driven filters for the graph tests. PushFilter offers one fixed media type on its public
 * out pin and makes no data itself, so a test calls the Deliver methods on that pin directly.
 * CountingSource owns one CountingStream, whose thread, run by the SourceStream base, fills
 * numbered and time-stamped samples until a count or a chosen failure; the filter's type and
 * buffer callbacks cast the pin back to that stream to read its type. IncrementFilter changes
 * samples in place, PinlessSeeker takes part in seeking and completion with no pins, and Rgb24
 * builds the small video type most tests use.
 */
#pragma once

// Small filters the framework tests drive by hand.

#include "platform/mf/BaseFilter.h"
#include "platform/mf/MediaSeeking.h"
#include "platform/mf/SourceFilter.h"
#include "platform/mf/TransInPlaceFilter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace orvik::mf::test {

// An output pin offering one type; the test delivers on it by hand.
class PushFilter : public BaseFilter {
public:
    // buffers only sets how many buffers the allocator is asked for.
    explicit PushFilter(const MediaType& type, int buffers = 2)
        : BaseFilter("Push"), type_(type), buffers_(buffers) {}
    int PinCount() const override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &out : nullptr; }
    // Only the exact type given at construction is accepted, which lets graph tests force a
    // converter in or make a direct connect fail.
    Result CheckMediaType(Pin&, const MediaType& t) override {
        return t == type_ ? kOk : kTypeNotAccepted;
    }
    Result GetMediaType(Pin&, int position, MediaType& t) override {
        if (position != 0)
            return kFalse;
        t = type_;
        return kOk;
    }
    Result DecideBufferSize(OutputPin&, AllocatorProperties& p) override {
        p.buffers = buffers_;
        // A type with sampleSize 0 gets 4096-byte buffers, so the allocator is never asked for
        // zero bytes.
        p.bufferSize = type_.sampleSize ? type_.sampleSize : 4096;
        return kOk;
    }
    OutputPin out{*this, "Out"};

private:
    MediaType type_;
    int buffers_;
};

// A source stream that makes `count` samples of one frame each, then ends;
// with `failAt` >= 0 its fill fails at that sample instead.
class CountingStream : public SourceStream {
public:
    CountingStream(BaseFilter& f, const MediaType& type, int count, int failAt)
        : SourceStream(f, "Out"), type(type), count_(count), failAt_(failAt) {}
    ~CountingStream() override { StopThread(); }
    MediaType type;

protected:
    Result FillBuffer(MediaSample& s) override {
        // The failure check comes before the end check, so failAt 0 fails at the first sample,
        // while a failAt at or past count is never reached and the stream simply ends.
        if (made_ == failAt_)
            return kFail;
        // kFalse after count samples ends the stream, which the graph reports as completion.
        if (made_ >= count_)
            return kFalse;
        RefTime d = 400000;
        // Sample n spans [n * 400000, (n + 1) * 400000), one frame at 25 per second; sample 3
        // covers 1200000 to 1600000.
        s.SetTime(made_ * d, (made_ + 1) * d);
        // Every byte holds the sample's number, cut to a byte, so a receiver can tell which sample
        // it got.
        std::fill(s.Pointer(), s.Pointer() + s.Size(), static_cast<uint8_t>(made_));
        s.SetActualDataLength(s.Size());
        ++made_;
        return kOk;
    }
    Result OnThreadStart() override {
        // Each start of the thread, as after Stop and Run, begins again at sample 0.
        made_ = 0;
        return kOk;
    }

private:
    int count_, failAt_;
    int made_ = 0;
};

class CountingSource : public SourceFilter {
public:
    CountingSource(const MediaType& type, int count, int failAt = -1) : SourceFilter("Counting") {
        AddStream(std::make_unique<CountingStream>(*this, type, count, failAt));
    }
    ~CountingSource() override { RemoveStreams(); }
    Result CheckMediaType(Pin& p, const MediaType& t) override {
        // The cast holds because this filter's only pin is the CountingStream added in the
        // constructor.
        return t == static_cast<CountingStream&>(p).type ? kOk : kTypeNotAccepted;
    }
    Result GetMediaType(Pin& p, int position, MediaType& t) override {
        if (position != 0)
            return kFalse;
        t = static_cast<CountingStream&>(p).type;
        return kOk;
    }
    Result DecideBufferSize(OutputPin& p, AllocatorProperties& props) override {
        props.buffers = 2;
        // Each buffer is one sample of the stream's type, and FillBuffer fills the whole buffer.
        props.bufferSize = static_cast<CountingStream&>(p).type.sampleSize;
        return kOk;
    }
};

// Adds `delta` to every byte, in place.
class IncrementFilter : public TransInPlaceFilter {
public:
    explicit IncrementFilter(uint8_t delta = 1) : TransInPlaceFilter("Increment"), delta_(delta) {}

protected:
    // Only the first ActualDataLength bytes change; the byte sum wraps, so 255 plus 1 gives 0.
    Result Transform(MediaSample& s) override {
        for (size_t i = 0; i < s.ActualDataLength(); ++i)
            s.Pointer()[i] = static_cast<uint8_t>(s.Pointer()[i] + delta_);
        return kOk;
    }

private:
    uint8_t delta_;
};

// A pinless filter that takes part in seeking and completion (as the
// engine's volume filter does); it records the positions it is given.
class PinlessSeeker : public BaseFilter, public MediaSeeking {
public:
    PinlessSeeker() : BaseFilter("Pinless") {}
    int PinCount() const override { return 0; }
    Pin* GetPin(int) override { return nullptr; }
    // Returning true makes the graph wait for this filter's own kEcComplete, sent through
    // NotifyEvent, though it has no pin to end.
    bool TakesPartInCompletion() override { return true; }
    void* QueryInterface(const InterfaceId& id) override {
        return id == MediaSeeking::kIid ? static_cast<MediaSeeking*>(this) : nullptr;
    }
    Result GetCapabilities(uint32_t* c) override {
        *c = kAllCapabilities;
        return kOk;
    }
    // Records only the current position, or -1 when none is given; the stop and the flags are
    // ignored.
    Result SetPositions(RefTime* current, uint32_t, RefTime*, uint32_t) override {
        std::lock_guard lock(mutex_);
        positions.push_back(current ? *current : -1);
        return kOk;
    }
    Result GetCurrentPosition(RefTime* c) override {
        *c = 0;
        return kOk;
    }
    Result GetStopPosition(RefTime* s) override {
        *s = 0;
        return kOk;
    }
    Result GetDuration(RefTime* d) override {
        *d = 0;
        return kOk;
    }
    Result SetRate(double) override { return kOk; }
    Result GetRate(double* r) override {
        *r = 1;
        return kOk;
    }
    // Guards positions while SetPositions appends to it.
    std::mutex mutex_;
    std::vector<RefTime> positions;
};

// 8 by 4 pictures of 24 bits, each lasting 400000 units, one frame at 25 per second.
inline MediaType Rgb24(int w = 8, int h = 4) {
    return MediaType::Video(MediaType::kRgb24, w, h, 24, 400000);
}

} // namespace orvik::mf::test
