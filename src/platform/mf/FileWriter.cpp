/*
 * Keeps the output file name set through FileSink under a mutex and appends each non-empty byte
 * sample to that file.
 */
#include "platform/mf/FileWriter.h"

#include <cstdio>

namespace orvik::mf {

void* FileWriter::QueryInterface(const InterfaceId& id) {
    if (id == FileSink::kIid)
        return static_cast<FileSink*>(this);
    // Any other interface is answered by RendererFilter.
    return RendererFilter::QueryInterface(id);
}

Result FileWriter::SetFileName(const std::string& path, const MediaType*) {
    if (path.empty())
        return kInvalidArg;
    std::lock_guard lock(mutex_);
    path_ = path;
    return kOk;
}

Result FileWriter::GetCurFile(std::string* path) {
    std::lock_guard lock(mutex_);
    *path = path_;
    // With no name set yet, an empty string comes back with kFalse.
    return path_.empty() ? kFalse : kOk;
}

Result FileWriter::CheckInputType(const MediaType& type) {
    return type.major == MajorType::kStream ? kOk : kTypeNotAccepted;
}

Result FileWriter::DoRenderSample(MediaSample& sample) {
    // The multiplexer writes its file itself and sends no bytes; a plain
    // byte stream is appended.
    if (sample.ActualDataLength() == 0)
        return kOk;
    // The name is copied under the lock so the file is opened and written without holding it.
    std::string path;
    {
        std::lock_guard lock(mutex_);
        path = path_;
    }
    // The file is reopened in binary append mode for every sample.
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return kWriteFailed;
    size_t n = std::fwrite(sample.Pointer(), 1, sample.ActualDataLength(), f);
    // Success needs both a full write and a clean close.
    bool ok = std::fclose(f) == 0 && n == sample.ActualDataLength();
    return ok ? kOk : kWriteFailed;
}

} // namespace orvik::mf
