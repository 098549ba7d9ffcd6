/*
 * Implements the buffer pool. Commit carves every buffer from one block, buffers are handed out
 * from a free list under one mutex, and a buffer comes back through ReleaseBuffer when its
 * sample's count reaches zero. Decommit and BeginFlush wake blocked GetBuffer callers. The block
 * is freed once the pool is decommitted and every sample is back, by whichever of Decommit or the
 * last ReleaseBuffer sees that state.
 */
#include "platform/mf/MemAllocator.h"

#include <algorithm>

namespace orvik::mf {

std::shared_ptr<MemAllocator> MemAllocator::Create(std::string name) {
    return std::shared_ptr<MemAllocator>(new MemAllocator(std::move(name)));
}

MemAllocator::~MemAllocator() {
    // Every sample is back: the samples hold the allocator while out.
    for (MediaSample* s : all_)
        delete s;
}

Result MemAllocator::SetProperties(const AllocatorProperties& request,
                                   AllocatorProperties* actual) {
    std::lock_guard lock(mutex_);
    if (committed_)
        return kAlreadyCommitted;
    if (free_.size() != all_.size())
        return kBuffersOutstanding;
    if (request.buffers < 0)
        return kInvalidArg;
    properties_ = request;
    properties_.buffers = std::max(1, request.buffers);
    properties_.align = std::max<size_t>(1, request.align);
    if (actual)
        *actual = properties_;
    return kOk;
}

AllocatorProperties MemAllocator::Properties() const {
    std::lock_guard lock(mutex_);
    return properties_;
}

Result MemAllocator::Commit() {
    std::lock_guard lock(mutex_);
    if (properties_.bufferSize == 0)
        return kSizeNotSet;
    if (committed_)
        return kOk;
    // A recommit after a Decommit with samples still out reuses those samples, since only
    // FreeMemoryLocked empties all_.
    if (all_.empty()) {
        size_t align = properties_.align;
        // Each slot is prefix plus buffer, rounded up to the alignment. One extra unit lets the
        // first slot shift to an aligned address: bufferSize 1000, prefix 0 and align 16 give
        // stride 1008, and a base 4 past a multiple of 16 gives skew 12.
        size_t stride = (properties_.bufferSize + properties_.prefix + align - 1) / align * align;
        memory_.assign(stride * properties_.buffers + align, 0);
        auto base = reinterpret_cast<uintptr_t>(memory_.data());
        size_t skew = (align - base % align) % align;
        for (int i = 0; i < properties_.buffers; ++i) {
            uint8_t* at = memory_.data() + skew + stride * i + properties_.prefix;
            all_.push_back(new MediaSample(at, properties_.bufferSize, this));
        }
        free_ = all_;
    }
    committed_ = true;
    // Committing clears an open flush, so a new run does not answer kFlushing.
    flushing_ = false;
    return kOk;
}

Result MemAllocator::Decommit() {
    {
        std::lock_guard lock(mutex_);
        if (!committed_)
            return kOk;
        committed_ = false;
        if (free_.size() == all_.size())
            FreeMemoryLocked();
    }
    available_.notify_all();
    return kOk;
}

bool MemAllocator::IsCommitted() const {
    std::lock_guard lock(mutex_);
    return committed_;
}

Result MemAllocator::GetBuffer(SamplePtr& out, int flags) {
    out.reset();
    std::unique_lock lock(mutex_);
    // Each wake rechecks every state, so a Decommit or flush while waiting returns its error, and
    // a spurious wake waits again.
    for (;;) {
        if (!committed_)
            return kNotCommitted;
        if (flushing_)
            return kFlushing;
        if (!free_.empty())
            break;
        if (flags & kNoWait)
            return kTimeout;
        ++waiters_;
        available_.wait(lock);
        --waiters_;
    }
    MediaSample* sample = free_.back();
    free_.pop_back();
    sample->ResetProperties();
    // While it is out, the sample keeps the allocator alive; shared_from_this needs the allocator
    // to come from Create.
    sample->owner_ = shared_from_this();
    out = SamplePtr(sample);
    return kOk;
}

void MemAllocator::BeginFlush() {
    {
        std::lock_guard lock(mutex_);
        flushing_ = true;
    }
    available_.notify_all();
}

void MemAllocator::EndFlush() {
    std::lock_guard lock(mutex_);
    flushing_ = false;
}

int MemAllocator::FreeCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(free_.size());
}

int MemAllocator::Waiters() const {
    std::lock_guard lock(mutex_);
    return waiters_;
}

int MemAllocator::OutstandingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(all_.size() - free_.size());
}

void MemAllocator::ReleaseBuffer(MediaSample* sample) {
    {
        std::lock_guard lock(mutex_);
        sample->typeChange_.reset();
        free_.push_back(sample);
        if (!committed_ && free_.size() == all_.size())
            FreeMemoryLocked();
    }
    available_.notify_one();
}

void MemAllocator::FreeMemoryLocked() {
    for (MediaSample* s : all_)
        delete s;
    all_.clear();
    free_.clear();
    memory_.clear();
    memory_.shrink_to_fit();
}

} // namespace orvik::mf
