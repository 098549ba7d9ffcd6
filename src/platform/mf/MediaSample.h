#pragma once

#include "platform/mf/IntrusivePtr.h"
#include "platform/mf/MediaType.h"
#include "platform/mf/RefTime.h"
#include "platform/mf/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvik::mf {

class MemAllocator;

// One buffer of media travelling down the stream: the bytes, how many of
// them hold data, the stream times [start, stop), the media times, the
// sync / preroll / discontinuity flags, a stream id and an optional change
// of media type. Its reference count is its own (atomic): the last Release
// gives the buffer back to its allocator, which may then hand it out again,
// or frees a sample made on its own.
class MediaSample {
public:
    // A sample on its own with a buffer of `size` bytes (tests, filters that
    // make a one-off buffer).
    static IntrusivePtr<MediaSample> Create(size_t size);

    void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    uint8_t* Pointer() const { return data_; }
    size_t Size() const { return size_; }
    size_t ActualDataLength() const { return length_; }
    Result SetActualDataLength(size_t length);

    // False when the sample has no time. A sample with a start and no stop
    // answers stop = start + 1.
    bool GetTime(RefTime& start, RefTime& stop) const;
    void SetTime(RefTime start, RefTime stop);
    void SetStartTime(RefTime start);
    void ClearTime();
    bool GetMediaTime(int64_t& start, int64_t& stop) const;
    void SetMediaTime(int64_t start, int64_t stop);
    void ClearMediaTime() { hasMediaTime_ = false; }

    bool IsSyncPoint() const { return syncPoint_; }
    void SetSyncPoint(bool on) { syncPoint_ = on; }
    bool IsPreroll() const { return preroll_; }
    void SetPreroll(bool on) { preroll_ = on; }
    bool IsDiscontinuity() const { return discontinuity_; }
    void SetDiscontinuity(bool on) { discontinuity_ = on; }
    uint32_t StreamId() const { return streamId_; }
    void SetStreamId(uint32_t id) { streamId_ = id; }
    // A type change travelling with this sample, or null.
    const MediaType* MediaTypeChange() const { return typeChange_.get(); }
    void SetMediaTypeChange(const MediaType* type);

    // Copies times, flags and data length (not the bytes) from `other`.
    void CopyPropertiesFrom(const MediaSample& other);

private:
    friend class MemAllocator;
    MediaSample(uint8_t* data, size_t size, MemAllocator* allocator);
    ~MediaSample() = default;
    void ResetProperties();

    std::atomic<int> count_{0};
    uint8_t* data_;
    size_t size_;
    size_t length_ = 0;
    // The allocator that owns this sample, or null for one made on its own.
    MemAllocator* allocator_;
    // While the sample is out, it keeps its allocator alive.
    std::shared_ptr<MemAllocator> owner_;
    std::vector<uint8_t> ownBytes_;
    RefTime start_ = 0;
    RefTime stop_ = 0;
    bool hasStart_ = false;
    bool hasStop_ = false;
    int64_t mediaStart_ = 0;
    int64_t mediaStop_ = 0;
    bool hasMediaTime_ = false;
    bool syncPoint_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    uint32_t streamId_ = 0;
    std::unique_ptr<MediaType> typeChange_;
};

using SamplePtr = IntrusivePtr<MediaSample>;

} // namespace orvik::mf
