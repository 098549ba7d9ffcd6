/*
 * Implements an in-memory stream file. A malloc'd block grows on demand, a logical size marks the
 * data's end, and a single position serves both reading and writing and may lie past the size.
 */
#include "platform/archive/MemFile.h"

#include "platform/archive/ArchiveException.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvik {

MemFile::MemFile(size_t growBytes) : growBytes_(growBytes ? growBytes : 1024) {}

// Starts with a copy of the given bytes, the position at 0.
MemFile::MemFile(const void* data, size_t size) : growBytes_(1024) {
    if (size > 0) {
        GrowFile(size);
        memcpy(buffer_, data, size);
        fileSize_ = size;
    }
}

MemFile::~MemFile() {
    if (buffer_)
        Free(buffer_);
}

uint8_t* MemFile::Alloc(size_t bytes) {
    return static_cast<uint8_t*>(malloc(bytes));
}

uint8_t* MemFile::Realloc(uint8_t* block, size_t bytes) {
    return static_cast<uint8_t*>(realloc(block, bytes));
}

void MemFile::Free(uint8_t* block) {
    free(block);
}

void MemFile::GrowFile(size_t newLength) {
    if (newLength <= bufferSize_)
        return;
    size_t newSize = bufferSize_;
    while (newSize < newLength) {
        // Each step is the larger of half the current block and growBytes_. With 1024, growing
        // from 0 to 3000 gives 1024, 2048, then 3072; growing from 4096 to 5000 gives 6144.
        size_t step = newSize / 2 > growBytes_ ? newSize / 2 : growBytes_;
        newSize += step;
    }
    uint8_t* p = buffer_ ? Realloc(buffer_, newSize) : Alloc(newSize);
    // On failure the old block and sizes stay as they were.
    if (p == nullptr)
        throw FileException("", ENOMEM, "out of memory");
    buffer_ = p;
    bufferSize_ = newSize;
}

size_t MemFile::Read(void* out, size_t count) {
    // Reading at or past the size returns 0, which Archive::FillBuffer takes as the end of the
    // stream.
    if (position_ >= fileSize_)
        return 0;
    size_t n = fileSize_ - position_;
    if (count < n)
        n = count;
    memcpy(out, buffer_ + position_, n);
    position_ += n;
    return n;
}

void MemFile::Write(const void* in, size_t count) {
    if (count == 0)
        return;
    if (position_ + count > bufferSize_)
        GrowFile(position_ + count);
    memcpy(buffer_ + position_, in, count);
    position_ += count;
    if (position_ > fileSize_)
        fileSize_ = position_;
}

int64_t MemFile::Seek(int64_t offset, SeekFrom from) {
    int64_t base = from == begin     ? 0
                   : from == current ? static_cast<int64_t>(position_)
                                     : static_cast<int64_t>(fileSize_);
    int64_t p = base + offset;
    // A negative result is refused with -1 and leaves the position unchanged; a position past the
    // size is allowed.
    if (p < 0)
        return -1;
    position_ = static_cast<size_t>(p);
    return p;
}

void MemFile::SetLength(size_t length) {
    if (length > bufferSize_)
        GrowFile(length);
    // Bytes added by lengthening are zeroed.
    if (length > fileSize_)
        memset(buffer_ + fileSize_, 0, length - fileSize_);
    fileSize_ = length;
    // Shortening pulls the position back to the new end.
    if (position_ > fileSize_)
        position_ = fileSize_;
}

} // namespace orvik
