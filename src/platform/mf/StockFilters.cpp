/*
 * Lists the filters the graph can create by name, with each entry's kind and a factory, and builds
 * one by name.
 */
#include "platform/mf/StockFilters.h"

#include "platform/mf/AudioConverter.h"
#include "platform/mf/AviMux.h"
#include "platform/mf/ColorSpaceConverter.h"
#include "platform/mf/FfmpegSource.h"
#include "platform/mf/FileWriter.h"
#include "platform/mf/NullAudioRenderer.h"
#include "platform/mf/NullVideoRenderer.h"
#include "platform/mf/SdlAudioRenderer.h"
#include "platform/mf/WaveWriterFilter.h"

namespace orvik::mf {

const std::vector<StockFilters::Entry>& StockFilters::All() {
    // Built once, never changed: converters in the order Connect tries them.
    static const std::vector<Entry> entries = {
        {kColorSpaceConverter, Kind::kConverter,
         [] { return std::make_shared<ColorSpaceConverter>(); }},
        {kAudioConverter, Kind::kConverter, [] { return std::make_shared<AudioConverter>(); }},
        {kVideoRenderer, Kind::kRenderer, [] { return std::make_shared<NullVideoRenderer>(); }},
        {kNullAudioRenderer, Kind::kRenderer, [] { return std::make_shared<NullAudioRenderer>(); }},
        {kAudioRenderer, Kind::kRenderer, [] { return std::make_shared<SdlAudioRenderer>(); }},
        {kAviMux, Kind::kWriter, [] { return std::make_shared<AviMux>(); }},
        {kFileWriter, Kind::kWriter, [] { return std::make_shared<FileWriter>(); }},
        {kWaveWriter, Kind::kWriter, [] { return std::make_shared<WaveWriterFilter>(); }},
        {kFileSource, Kind::kSource, [] { return std::make_shared<FfmpegSource>(); }},
    };
    return entries;
}

std::shared_ptr<BaseFilter> StockFilters::Create(const std::string& name) {
    // Linear search; the first entry with the name wins, and each call makes a new filter.
    for (const auto& e : All())
        if (name == e.name)
            return e.create();
    // An unknown name answers nullptr, which the caller must check.
    return nullptr;
}

} // namespace orvik::mf
