// Reads arbitrary bytes as a menu template of a resource library.
#include "platform/resources/MenuTemplate.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvik::MenuTemplate bar;
    std::string error;
    if (orvik::MenuTemplate::Parse(std::string_view(reinterpret_cast<const char*>(data), size), bar,
                                   &error)) {
        bar.Find("file");
        bar.CountCommand(1);
    }
    return 0;
}
