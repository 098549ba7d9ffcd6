#pragma once

#include "platform/archive/ArchiveStream.h"

#include <cstdint>
#include <string>

namespace orvik {

// A file on disk as an archive stream. Write and read errors throw
// FileException with the path and the system's error text.
class File : public ArchiveStream {
public:
    // createNew makes a file that must not exist yet, never through a link
    // (a name planted in its place fails the open rather than redirect it).
    enum OpenMode { readOnly, createWrite, readWrite, createNew };

    File() = default;
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path`; on failure returns false and `error` (if given) receives
    // the system's reason.
    bool Open(const std::string& path, OpenMode mode, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t GetPosition() const override;
    uint64_t GetLength() const override;
    void Seek(uint64_t position);
    // Makes the written bytes durable.
    void Sync();

    // Whole-file helpers; false with `error` on failure.
    static bool ReadAll(const std::string& path, std::string& out, std::string* error = nullptr);

protected:
    int fd_ = -1;
    std::string path_;
};

} // namespace orvik
