/*
 * Manages a WaveWriter across the renderer's states. Pause from the stopped state opens it at the
 * stored path with the connection's format, DoRenderSample appends each sample's bytes, and end of
 * stream, Stop or destruction close it. One mutex guards the path, the fixed type, the writer and
 * the error state, because setters, streaming calls and error queries can come from different
 * threads. The first failure's text is kept in error_, and later failures do not overwrite it
 * until the next open clears it.
 */
#include "platform/mf/WaveWriterFilter.h"

#include "platform/sys/PlatformLog.h"

namespace orvik::mf {

WaveWriterFilter::~WaveWriterFilter() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

void* WaveWriterFilter::QueryInterface(const InterfaceId& id) {
    if (id == FileSink::kIid)
        return static_cast<FileSink*>(this);
    return RendererFilter::QueryInterface(id);
}

Result WaveWriterFilter::SetFileName(const std::string& path, const MediaType* type) {
    if (path.empty())
        return kInvalidArg;
    // A type given here must be PCM. CheckInputType then accepts only that exact type, and
    // GetPreferredType offers it at position 0.
    if (type && !type->IsPcm())
        return kTypeNotAccepted;
    std::lock_guard lock(mutex_);
    path_ = path;
    haveType_ = type != nullptr;
    if (type)
        type_ = *type;
    return kOk;
}

Result WaveWriterFilter::GetCurFile(std::string* path) {
    std::lock_guard lock(mutex_);
    *path = path_;
    // kFalse with an empty path tells the caller that no file has been named yet.
    return path_.empty() ? kFalse : kOk;
}

Result WaveWriterFilter::CheckInputType(const MediaType& type) {
    if (!type.IsPcm())
        return kTypeNotAccepted;
    std::lock_guard lock(mutex_);
    return !haveType_ || type == type_ ? kOk : kTypeNotAccepted;
}

Result WaveWriterFilter::GetPreferredType(int position, MediaType& type) {
    std::lock_guard lock(mutex_);
    if (position != 0 || !haveType_)
        return kFalse;
    type = type_;
    return kOk;
}

Result WaveWriterFilter::Pause() {
    // Only the move out of stopped opens a file, so a pause from running keeps the open writer.
    // With an unconnected input nothing opens, and DoRenderSample then answers kWrongState.
    if (State() == FilterState::kStopped && input_.IsConnected()) {
        std::lock_guard lock(mutex_);
        writer_ = std::make_unique<WaveWriter>();
        error_.clear();
        closeOk_ = true;
        if (!writer_->Open(path_, input_.ConnectionMediaType().wave)) {
            error_ = writer_->Error();
            PlatformLog("WaveWriterFilter: cannot open \"%s\": %s\n", path_.c_str(),
                        writer_->Error().c_str());
            writer_.reset();
            // On failure the base Pause is never called.
            return kWriteFailed;
        }
    }
    return RendererFilter::Pause();
}

Result WaveWriterFilter::Stop() {
    Result r = RendererFilter::Stop();
    std::lock_guard lock(mutex_);
    CloseLocked();
    return r;
}

void WaveWriterFilter::CloseLocked() {
    if (!writer_)
        return;
    // closeOk_ keeps the result of the last close for LastCloseOk. An earlier open or write error
    // stays in error_ ahead of the close's own.
    closeOk_ = writer_->Close();
    if (!closeOk_ && error_.empty())
        error_ = writer_->Error();
    writer_.reset();
}

std::string WaveWriterFilter::LastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool WaveWriterFilter::LastCloseOk() const {
    std::lock_guard lock(mutex_);
    return closeOk_;
}

Result WaveWriterFilter::DoRenderSample(MediaSample& sample) {
    std::lock_guard lock(mutex_);
    if (!writer_)
        return kWrongState;
    if (writer_->Write(sample.Pointer(), sample.ActualDataLength()))
        return kOk;
    if (error_.empty()) {
        error_ = writer_->Error();
        PlatformLog("WaveWriterFilter: %s\n", error_.c_str());
    }
    return kWriteFailed;
}

// After this close a later Stop or destruction finds no writer and does nothing.
void WaveWriterFilter::OnEndOfStream() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

} // namespace orvik::mf
