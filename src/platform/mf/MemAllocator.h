#pragma once

#include "platform/mf/MediaSample.h"
#include "platform/mf/Result.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik::mf {

struct AllocatorProperties {
    int buffers = 0;
    size_t bufferSize = 0;
    size_t align = 1;
    size_t prefix = 0;
};

// A fixed number of equal buffers: the back-pressure of a connection.
// GetBuffer blocks while every buffer is out; Decommit wakes every waiter
// with kNotCommitted, and a flush (BeginFlush .. EndFlush) answers every
// waiter and every new request with kFlushing, so that a stop or a seek
// never waits on a buffer. The memory stays until the last sample given out
// comes back (the samples keep the allocator alive). Safe from any thread.
class MemAllocator : public std::enable_shared_from_this<MemAllocator> {
public:
    static std::shared_ptr<MemAllocator> Create(std::string name = "Allocator");
    ~MemAllocator();

    // Not while committed or with buffers out. `actual` gets what was set
    // (at least one buffer, alignment at least 1).
    Result SetProperties(const AllocatorProperties& request, AllocatorProperties* actual);
    AllocatorProperties Properties() const;
    Result Commit();
    Result Decommit();
    bool IsCommitted() const;

    static constexpr int kNoWait = 1;
    // A free buffer, its properties reset; blocks while none is free unless
    // `flags` has kNoWait (then kTimeout).
    Result GetBuffer(SamplePtr& out, int flags = 0);

    void BeginFlush();
    void EndFlush();

    int FreeCount() const;
    int OutstandingCount() const;
    // Threads waiting in GetBuffer now.
    int Waiters() const;
    const std::string& Name() const { return name_; }

private:
    friend class MediaSample;
    explicit MemAllocator(std::string name) : name_(std::move(name)) {}
    // The last reference of a sample of this allocator went (any thread).
    void ReleaseBuffer(MediaSample* sample);
    void FreeMemoryLocked();

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    AllocatorProperties properties_;
    bool committed_ = false;
    bool flushing_ = false;
    int waiters_ = 0;
    std::vector<uint8_t> memory_;
    std::vector<MediaSample*> all_;
    std::vector<MediaSample*> free_;
};

} // namespace orvik::mf
