#pragma once

#include "platform/mf/FileSink.h"
#include "platform/mf/RendererFilter.h"

#include <mutex>
#include <string>

namespace orvik::mf {

// The end of a file-output graph: it names the file that the multiplexer
// upstream writes (the multiplexer asks for the name through FileSink when
// it opens the file) and ends the graph's run when the multiplexer's stream
// ends, after the file is closed. Byte samples it receives (a stream
// writer upstream) are appended to the file.
class FileWriter : public RendererFilter, public FileSink {
public:
    FileWriter() : RendererFilter("File writer", "in") {}

    void* QueryInterface(const InterfaceId& id) override;
    Result SetFileName(const std::string& path, const MediaType* type) override;
    Result GetCurFile(std::string* path) override;

protected:
    Result CheckInputType(const MediaType& type) override;
    Result DoRenderSample(MediaSample& sample) override;

private:
    mutable std::mutex mutex_;
    std::string path_;
};

} // namespace orvik::mf
