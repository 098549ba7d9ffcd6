/*
 * Reads bytes at given offsets from either a regular file opened read-only or an in-memory copy,
 * through the same ReadAt and ReadSomeAt calls. Each open first calls Close, so a source holds at
 * most one of the two at a time. The size is fixed when the source is opened and bounds every
 * read. ReadAt succeeds only when it gets every byte asked for, while ReadSomeAt returns however
 * many it got.
 */
#include "platform/avi/ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

ByteSource::~ByteSource() {
    Close();
}

bool ByteSource::OpenFile(const std::string& path, std::string* error) {
    // Closing first means a failed open leaves the source empty rather than still holding the
    // previous file.
    Close();
    // Not blocking: opening a pipe would wait for a writer. It is refused
    // below; a file reads the same either way.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // The check runs on the descriptor just opened, so it covers exactly what was opened; a
    // directory, pipe or device is refused and its descriptor closed.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The size is read once here: if the file grows later, reads still stop at this size.
    size_ = static_cast<uint64_t>(st.st_size);
    path_ = path;
    return true;
}

void ByteSource::OpenMemory(const void* data, size_t size) {
    Close();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.assign(p, p + size);
    size_ = size;
    memory_ = true;
}

void ByteSource::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    memory_ = false;
    bytes_.clear();
    // shrink_to_fit gives back the storage of a memory copy, not only its contents.
    bytes_.shrink_to_fit();
    size_ = 0;
    path_.clear();
}

bool ByteSource::ReadAt(uint64_t offset, void* buffer, size_t count) const {
    // Written as a subtraction so offset plus count cannot wrap: with size 100, offset 90 and
    // count 20 it answers false without reading.
    if (offset > size_ || count > size_ - offset)
        return false;
    return ReadSomeAt(offset, buffer, count) == count;
}

size_t ByteSource::ReadSomeAt(uint64_t offset, void* buffer, size_t count) const {
    if (offset >= size_ || count == 0)
        return 0;
    // A read past the end is cut short: with size 100, offset 90 and count 20, 10 bytes are read.
    if (count > size_ - offset)
        count = static_cast<size_t>(size_ - offset);
    if (memory_) {
        std::memcpy(buffer, bytes_.data() + offset, count);
        return count;
    }
    if (fd_ < 0)
        return 0;
    size_t done = 0;
    // pread leaves the descriptor's position alone, so const reads need no shared seek. The loop
    // retries after a signal and stops on an error or end of file, returning the bytes got so far.
    while (done < count) {
        ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace orvik
