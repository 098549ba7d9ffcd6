#pragma once

#include "platform/mf/MediaType.h"
#include "platform/mf/Result.h"
#include "platform/mf/Unknown.h"

#include <string>

namespace orvik::mf {

// A filter that writes a file: the file's name (and an optional type).
class FileSink : public Unknown {
public:
    static constexpr InterfaceId kIid{"IFileSinkFilter"};

    virtual Result SetFileName(const std::string& path, const MediaType* type) = 0;
    virtual Result GetCurFile(std::string* path) = 0;

    void* QueryInterface(const InterfaceId& id) override {
        return id == kIid ? static_cast<FileSink*>(this) : nullptr;
    }
};

} // namespace orvik::mf
