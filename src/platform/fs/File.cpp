/*
 * Wraps a POSIX file descriptor as an ArchiveStream. Open maps each mode to open flags and refuses
 * folders. Read and Write retry on EINTR and keep looping over partial transfers, and any other
 * system error throws FileException with the path and strerror text. ReadAll turns those
 * exceptions back into a false result.
 */
#include "platform/fs/File.h"

#include "platform/archive/ArchiveException.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

namespace {

std::string ErrorText(int e) {
    return std::strerror(e);
}

} // namespace

File::~File() {
    Close();
}

bool File::Open(const std::string& path, OpenMode mode, std::string* error) {
    // Closing first keeps a reused File from leaking its earlier descriptor.
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case readOnly:
        flags |= O_RDONLY;
        break;
    case createWrite:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case readWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    case createNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    // The 0644 mode applies only when the open creates the file.
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        if (error)
            *error = ErrorText(errno);
        return false;
    }
    struct stat st;
    // A folder opens read-only without error, so it is caught here and reported as EISDIR.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = ErrorText(EISDIR);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void File::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Returns fewer than `count` bytes only at end of file, and 0 when already there.
size_t File::Read(void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileException(path_, errno, path_ + ": " + ErrorText(errno));
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void File::Write(const void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileException(path_, errno, path_ + ": " + ErrorText(errno));
        }
        done += static_cast<size_t>(n);
    }
}

uint64_t File::GetPosition() const {
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    // A failed lseek (a closed descriptor, say) reads as position 0 rather than throwing.
    return p < 0 ? 0 : static_cast<uint64_t>(p);
}

uint64_t File::GetLength() const {
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

void File::Seek(uint64_t position) {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        throw FileException(path_, errno, path_ + ": " + ErrorText(errno));
}

void File::Sync() {
    // EINVAL (a descriptor that cannot be synced) is ignored, and a closed File does nothing.
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL)
        throw FileException(path_, errno, path_ + ": " + ErrorText(errno));
}

// Reads in 64 KiB blocks. A read error leaves `out` holding the part read before it, while a
// failed open leaves `out` untouched.
bool File::ReadAll(const std::string& path, std::string& out, std::string* error) {
    File f;
    if (!f.Open(path, readOnly, error))
        return false;
    try {
        out.clear();
        char block[65536];
        for (;;) {
            size_t n = f.Read(block, sizeof block);
            if (n == 0)
                break;
            out.append(block, n);
        }
    } catch (const FileException& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

} // namespace orvik
