/*
 * Two test filters for driving engine filters by hand. HandSource offers one output pin of a
 * single fixed media type with a fixed buffer count and size. It hands out its seeking interface
 * from both the pin and the filter, and logs every SetPositions call under a mutex. A successful
 * positioning flushes downstream through its pin. RecordingSink takes any type while accept has no
 * major type, or else only accept. It keeps each received sample's times and bytes, plus counts of
 * ends of stream and flushes, under one mutex, and wakes waiters on samples and ends of stream.
 */
#pragma once

// Filters the engine filter tests drive or read by hand: an upstream whose
// output pin answers seeking like a stock source (a successful positioning
// flushes downstream), and a sink that records what reaches it.

#include "platform/mf/BaseFilter.h"
#include "platform/mf/MediaSeeking.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvik::test {

class HandSource : public mf::BaseFilter, public mf::MediaSeeking {
public:
    struct Positioning {
        mf::RefTime start, stop;
    };

    // With the defaults the allocator is asked, through DecideBufferSize, for four buffers of 4096
    // bytes each.
    explicit HandSource(const mf::MediaType& type, int buffers = 4, size_t size = 4096)
        : BaseFilter("HandSource"), type_(type), buffers_(buffers), size_(size) {}

    int PinCount() const override { return 1; }
    mf::Pin* GetPin(int index) override { return index == 0 ? &out : nullptr; }
    // Only the exact type given at construction is accepted, so any connection carries type_.
    mf::Result CheckMediaType(mf::Pin&, const mf::MediaType& t) override {
        return t == type_ ? mf::kOk : mf::kTypeNotAccepted;
    }
    mf::Result GetMediaType(mf::Pin&, int position, mf::MediaType& t) override {
        if (position != 0)
            return mf::kFalse;
        t = type_;
        return mf::kOk;
    }
    mf::Result DecideBufferSize(mf::OutputPin&, mf::AllocatorProperties& p) override {
        p.buffers = buffers_;
        p.bufferSize = size_;
        return mf::kOk;
    }
    // The pin and the filter give the same MediaSeeking pointer, so a seek found through either
    // one reaches SetPositions below.
    void* PinQueryInterface(mf::Pin&, const mf::InterfaceId& id) override {
        return id == MediaSeeking::kIid ? static_cast<MediaSeeking*>(this) : nullptr;
    }
    void* QueryInterface(const mf::InterfaceId& id) override {
        return id == MediaSeeking::kIid ? static_cast<MediaSeeking*>(this) : nullptr;
    }

    // Seeking: records every positioning; fails them while `fail` is set.
    mf::Result GetCapabilities(uint32_t* c) override {
        *c = kAllCapabilities;
        return mf::kOk;
    }
    // The call is logged and waiters are woken before fail is checked, so failed positionings are
    // recorded too. A null start or stop is logged as -1.
    mf::Result SetPositions(mf::RefTime* current, uint32_t, mf::RefTime* stop, uint32_t) override {
        {
            std::lock_guard lock(mutex_);
            positionings_.push_back({current ? *current : -1, stop ? *stop : -1});
        }
        changed_.notify_all();
        if (fail)
            return mf::kFail;
        // Begin then end flush are delivered only on success, so downstream sees one flush pair
        // for each accepted positioning.
        out.DeliverBeginFlush();
        out.DeliverEndFlush();
        return mf::kOk;
    }
    // Current, stop and duration all report 0 whatever was positioned.
    mf::Result GetCurrentPosition(mf::RefTime* c) override {
        *c = 0;
        return mf::kOk;
    }
    mf::Result GetStopPosition(mf::RefTime* s) override {
        *s = 0;
        return mf::kOk;
    }
    mf::Result GetDuration(mf::RefTime* d) override {
        *d = 0;
        return mf::kOk;
    }
    mf::Result SetRate(double) override { return mf::kOk; }
    mf::Result GetRate(double* r) override {
        *r = 1.0;
        return mf::kOk;
    }

    std::vector<Positioning> Positionings() const {
        std::lock_guard lock(mutex_);
        return positionings_;
    }
    // The count covers every positioning since construction, since nothing clears the log. The
    // call returns false if fewer than n have arrived by the timeout.
    bool WaitForPositionings(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return positionings_.size() >= n; });
    }
    // A sample of this source's allocator with these times, `fill` in every
    // byte.
    mf::SamplePtr Sample(mf::RefTime start, mf::RefTime stop, uint8_t fill = 0) {
        mf::SamplePtr s;
        // kNoWait makes this return nullptr instead of blocking when every buffer is held. With
        // the default four, a fifth call before any release gives nullptr.
        if (mf::Failed(out.GetDeliveryBuffer(s, mf::MemAllocator::kNoWait)))
            return nullptr;
        s->SetTime(start, stop);
        // The whole buffer is filled and marked as data, so the sink records Size() bytes of fill.
        std::fill(s->Pointer(), s->Pointer() + s->Size(), fill);
        s->SetActualDataLength(s->Size());
        return s;
    }

    mf::OutputPin out{*this, "Out"};
    // While this is set, SetPositions returns kFail and delivers no flush.
    bool fail = false;

private:
    mf::MediaType type_;
    int buffers_;
    size_t size_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Positioning> positionings_;
};

// Records samples (times and bytes), ends of stream and flushes.
class RecordingSink : public mf::BaseFilter {
public:
    struct Got {
        mf::RefTime start = 0, stop = 0;
        std::vector<uint8_t> bytes;
    };

    RecordingSink() : BaseFilter("RecordingSink") {}
    int PinCount() const override { return 1; }
    mf::Pin* GetPin(int index) override { return index == 0 ? &in : nullptr; }
    mf::Result CheckMediaType(mf::Pin&, const mf::MediaType& t) override {
        // A default accept, with major type kNone, lets any type connect. Otherwise only an exact
        // match does.
        return accept.major == mf::MajorType::kNone || t == accept ? mf::kOk : mf::kTypeNotAccepted;
    }
    // With no accept set the sink proposes nothing, and the upstream's proposed types decide the
    // connection.
    mf::Result GetMediaType(mf::Pin&, int position, mf::MediaType& t) override {
        if (position != 0 || accept.major == mf::MajorType::kNone)
            return mf::kFalse;
        t = accept;
        return mf::kOk;
    }
    // Only ActualDataLength bytes are copied. Every sample gets kOk, so upstream is never told to
    // stop.
    mf::Flow Receive(mf::InputPin&, mf::MediaSample& s) override {
        Got g;
        s.GetTime(g.start, g.stop);
        g.bytes.assign(s.Pointer(), s.Pointer() + s.ActualDataLength());
        {
            std::lock_guard lock(mutex_);
            got_.push_back(std::move(g));
        }
        changed_.notify_all();
        return mf::Flow::kOk;
    }
    mf::Result EndOfStream(mf::InputPin&) override {
        {
            std::lock_guard lock(mutex_);
            ++endOfStreams_;
        }
        changed_.notify_all();
        return mf::kOk;
    }
    // Flush counters do not notify changed_, so a flush wakes no waiter.
    mf::Result BeginFlush(mf::InputPin&) override {
        std::lock_guard lock(mutex_);
        ++beginFlushes_;
        return mf::kOk;
    }
    mf::Result EndFlush(mf::InputPin&) override {
        std::lock_guard lock(mutex_);
        ++endFlushes_;
        return mf::kOk;
    }

    std::vector<Got> Samples() const {
        std::lock_guard lock(mutex_);
        return got_;
    }
    // Every counter is reset along with the samples, so later waits count only what arrives
    // afterwards.
    void Clear() {
        std::lock_guard lock(mutex_);
        got_.clear();
        endOfStreams_ = beginFlushes_ = endFlushes_ = 0;
    }
    int EndOfStreams() const {
        std::lock_guard lock(mutex_);
        return endOfStreams_;
    }
    int BeginFlushes() const {
        std::lock_guard lock(mutex_);
        return beginFlushes_;
    }
    bool WaitForEndOfStream(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return endOfStreams_ > 0; });
    }
    bool WaitForSamples(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return got_.size() >= n; });
    }

    mf::InputPin in{*this, "In"};
    mf::MediaType accept; // none: any type

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Got> got_;
    int endOfStreams_ = 0;
    int beginFlushes_ = 0;
    int endFlushes_ = 0;
};

} // namespace orvik::test
