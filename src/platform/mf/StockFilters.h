#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik::mf {

class BaseFilter;

// The framework's stock filters by name: what Connect may insert between
// two pins (converters, decoders), what Render puts at the end of a stream
// (renderers) and what a caller creates by name (writers). The table is
// made once and never changes.
class StockFilters {
public:
    enum class Kind { kConverter, kRenderer, kWriter, kSource };
    struct Entry {
        const char* name;
        Kind kind;
        std::function<std::shared_ptr<BaseFilter>()> create;
    };

    static const std::vector<Entry>& All();
    // A new filter of that name, or null.
    static std::shared_ptr<BaseFilter> Create(const std::string& name);

    static constexpr const char* kColorSpaceConverter = "Color Space Converter";
    static constexpr const char* kAudioConverter = "Audio Converter";
    static constexpr const char* kVideoRenderer = "Video Renderer";
    static constexpr const char* kNullAudioRenderer = "Null Audio Renderer";
    static constexpr const char* kAudioRenderer = "Audio Renderer";
    static constexpr const char* kAviMux = "AVI Mux";
    static constexpr const char* kFileWriter = "File writer";
    static constexpr const char* kWaveWriter = "Wave Writer";
    static constexpr const char* kFileSource = "File Source";
};

} // namespace orvik::mf
