#pragma once

#include "platform/avi/WaveWriter.h"
#include "platform/mf/FileSink.h"
#include "platform/mf/RendererFilter.h"

#include <memory>
#include <mutex>
#include <string>

namespace orvik::mf {

// Writes the PCM it receives to a WAV file through WaveWriter: the file is
// created when the filter leaves the stopped state, with the connection's
// format (or the format given with the file name, which then is the only
// one accepted), and closed at the end of the stream, before the
// completion goes to the graph, or at Stop.
class WaveWriterFilter : public RendererFilter, public FileSink {
public:
    WaveWriterFilter() : RendererFilter("Wave Writer", "In") {}
    ~WaveWriterFilter() override;

    void* QueryInterface(const InterfaceId& id) override;
    Result SetFileName(const std::string& path, const MediaType* type) override;
    Result GetCurFile(std::string* path) override;

    Result Pause() override;
    Result Stop() override;
    bool LastCloseOk() const;
    // Why the file could not be opened, written or closed (a full disk),
    // or empty.
    std::string LastError() const;

protected:
    Result CheckInputType(const MediaType& type) override;
    Result GetPreferredType(int position, MediaType& type) override;
    Result DoRenderSample(MediaSample& sample) override;
    void OnEndOfStream() override;

private:
    void CloseLocked();

    mutable std::mutex mutex_;
    std::string path_;
    bool haveType_ = false;
    MediaType type_;
    std::unique_ptr<WaveWriter> writer_;
    bool closeOk_ = true;
    std::string error_;
};

} // namespace orvik::mf
