/*
 * Implements the sample: a buffer with its own reference count, whose last Release either deletes
 * a sample made by Create or hands it back to the allocator that built it. Samples from Create own
 * their bytes in ownBytes_ and have no allocator. ResetProperties runs before the allocator hands
 * a buffer out again, so a reused sample starts with no times, flags or type change.
 */
#include "platform/mf/MediaSample.h"

#include "platform/mf/MemAllocator.h"

namespace orvik::mf {

MediaSample::MediaSample(uint8_t* data, size_t size, MemAllocator* allocator)
    : data_(data), size_(size), allocator_(allocator) {}

// The null allocator makes Release delete this sample. The data pointer is taken only after the
// resize, once the vector's storage is fixed. The count starts at 0, and the SamplePtr constructor
// adds the first reference.
SamplePtr MediaSample::Create(size_t size) {
    auto* sample = new MediaSample(nullptr, size, nullptr);
    sample->ownBytes_.resize(size);
    sample->data_ = sample->ownBytes_.data();
    return SamplePtr(sample);
}

void MediaSample::Release() {
    // fetch_sub returns the count before the decrement, so only the call that takes it from 1 to 0
    // goes on.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (!allocator_) {
        delete this;
        return;
    }
    // The reference to the allocator moves out first: giving the buffer back
    // may drop the allocator's last owner, which frees this sample too, so
    // nothing of `this` is used after the hand-back.
    std::shared_ptr<MemAllocator> keep = std::move(owner_);
    allocator_->ReleaseBuffer(this);
}

Result MediaSample::SetActualDataLength(size_t length) {
    if (length > size_)
        return kInvalidArg;
    length_ = length;
    return kOk;
}

bool MediaSample::GetTime(RefTime& start, RefTime& stop) const {
    if (!hasStart_)
        return false;
    start = start_;
    stop = hasStop_ ? stop_ : start_ + 1;
    return true;
}

void MediaSample::SetTime(RefTime start, RefTime stop) {
    start_ = start;
    stop_ = stop;
    hasStart_ = hasStop_ = true;
}

void MediaSample::SetStartTime(RefTime start) {
    start_ = start;
    hasStart_ = true;
    hasStop_ = false;
}

void MediaSample::ClearTime() {
    hasStart_ = hasStop_ = false;
}

bool MediaSample::GetMediaTime(int64_t& start, int64_t& stop) const {
    if (!hasMediaTime_)
        return false;
    start = mediaStart_;
    stop = mediaStop_;
    return true;
}

void MediaSample::SetMediaTime(int64_t start, int64_t stop) {
    mediaStart_ = start;
    mediaStop_ = stop;
    hasMediaTime_ = true;
}

void MediaSample::SetMediaTypeChange(const MediaType* type) {
    typeChange_ = type ? std::make_unique<MediaType>(*type) : nullptr;
}

void MediaSample::CopyPropertiesFrom(const MediaSample& other) {
    start_ = other.start_;
    stop_ = other.stop_;
    hasStart_ = other.hasStart_;
    hasStop_ = other.hasStop_;
    mediaStart_ = other.mediaStart_;
    mediaStop_ = other.mediaStop_;
    hasMediaTime_ = other.hasMediaTime_;
    syncPoint_ = other.syncPoint_;
    preroll_ = other.preroll_;
    discontinuity_ = other.discontinuity_;
    streamId_ = other.streamId_;
    // The length is capped at this sample's own size: 6000 bytes from a larger sample into a
    // 4096-byte buffer gives 4096.
    length_ = std::min(other.length_, size_);
}

void MediaSample::ResetProperties() {
    length_ = 0;
    hasStart_ = hasStop_ = hasMediaTime_ = false;
    syncPoint_ = preroll_ = discontinuity_ = false;
    streamId_ = 0;
    typeChange_.reset();
}

} // namespace orvik::mf
