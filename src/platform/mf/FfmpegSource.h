#pragma once

#include "platform/mf/FfmpegStream.h"
#include "platform/mf/FileSink.h"
#include "platform/mf/SourceFilter.h"

#include <string>

namespace orvik::mf {

// The stock source of a file that the program's own sources cannot read:
// file source, parser and decoder in one filter over libavformat and
// libavcodec (WAV files holding MPEG audio, tags 0x50 and 0x55, included).
// SetFileName opens the file and makes an output pin for its first picture
// stream ("Video") and its first sound stream ("Audio"); each pin streams
// on its own thread with its own reader and seeks on its own.
class FfmpegSource : public SourceFilter, public FileSink {
public:
    FfmpegSource() : SourceFilter("File Source") {}
    ~FfmpegSource() override;

    void* QueryInterface(const InterfaceId& id) override;
    Result SetFileName(const std::string& path, const MediaType* type) override;
    Result GetCurFile(std::string* path) override;

    Result CheckMediaType(Pin& pin, const MediaType& type) override;
    Result GetMediaType(Pin& pin, int position, MediaType& type) override;
    Result DecideBufferSize(OutputPin& pin, AllocatorProperties& properties) override;
    void* PinQueryInterface(Pin& pin, const InterfaceId& id) override;

private:
    std::string path_;
};

} // namespace orvik::mf
