#include "engine/graph/ECutManager.h"

#include "base/DiagnosticsLog.h"
#include "engine/filters/FormatKey.h"
#include "engine/graph/EGraphBuilder.h"
#include "imaging/Dib.h"
#include "media/MediaFile.h"
#include "platform/avi/FourCC.h"
#include "platform/fs/Places.h"
#include "platform/mf/StockFilters.h"

#include <cstdlib>

namespace orvik {

void ECutManager::AddFile(const std::string& file) {
    if (files_.emplace(file, kRegistered).second)
        fileOrder_.push_back(file);
}

void ECutManager::CopyFiles(const ECutManager& other) {
    files_ = other.files_;
    fileOrder_ = other.fileOrder_;
    formats_ = other.formats_;
}

void ECutManager::ResetSources() {
    for (ESequencer& s : sequencers_)
        s.Reset();
    for (EAudioSource& s : audioSources_)
        s.Reset();
    for (EVideoSource& s : videoSources_)
        s.Reset();
    for (EScaler& s : scalers_)
        s.Reset();
    for (ETimeResampler& r : resamplers_)
        r.Reset();
    sequencers_.clear();
    audioSources_.clear();
    videoSources_.clear();
    scalers_.clear();
    resamplers_.clear();
    builder_ = nullptr;
    target_ = nullptr;
    filterList_ = nullptr;
    type_.reset();
    EFilter::Reset();
}

void ECutManager::Reset() {
    ResetSources();
    files_.clear();
    fileOrder_.clear();
    formats_.clear();
}

bool ECutManager::OwnReaderHearsSound(const std::string& file) {
    // The own readers cut sound by whole blocks at fixed byte offsets: PCM,
    // float and the block codecs. Frame-by-frame codecs (MP3, AC-3, AAC in
    // an AVI) come through the stock source, which decodes them in order;
    // a file that cannot be read at all stays with the own source, which
    // plays it as silence.
    RefPtr<MediaFile> media = OpenMediaFile(file, MediaFile::kindAudio, 0);
    if (!media || !media->IsOpen())
        return true;
    if (media->IsStockFile()) {
        // A sound file or a video's sound FFmpeg reads: decoded in order by
        // the stock source.
        LogMessage("ECutManager: the sound of '%s' (%s) comes through the stock source\n",
                   file.c_str(), media->GetCodecName().c_str());
        return false;
    }
    std::optional<WaveFormat> f = media->GetWaveFormat();
    if (!f)
        return true;
    switch (f->EffectiveTag()) {
    case WaveFormat::kPcm:
    case WaveFormat::kFloat:
    case WaveFormat::kMsAdpcm:
    case WaveFormat::kALaw:
    case WaveFormat::kMuLaw:
    case WaveFormat::kImaAdpcm:
        return true;
    default:
        LogMessage("ECutManager: the sound of '%s' (tag %u) comes through the stock source\n",
                   file.c_str(), unsigned(f->EffectiveTag()));
        return false;
    }
}

bool ECutManager::IsMotionJpeg(const std::string& file) {
    RefPtr<MediaFile> media = OpenMediaFile(file, MediaFile::kindVideo, 0);
    if (!media || !media->IsOpen())
        return false;
    uint32_t code = media->GetCompression();
    return code == MakeFourCC("MJPG") || code == MakeFourCC("mjpg");
}

std::string ECutManager::FileFormatKey(const std::string& file, const mf::MediaType* type) {
    if (type && type->IsAudio())
        return FormatKey(*type);
    if (type && !type->IsVideo())
        return "BOGUS";
    RefPtr<MediaFile> media = OpenMediaFile(file, MediaFile::kindVideo, 0);
    RefPtr<Dib> frame = media && media->IsOpen() ? media->GetFrame(0) : nullptr;
    if (!frame || frame->Width() <= 0)
        return std::string();
    const uint16_t bits = static_cast<uint16_t>(frame->BitCount());
    mf::MediaType video =
        mf::MediaType::Video(bits == 32 ? mf::MediaType::kRgb32 : mf::MediaType::kRgb24,
                             frame->Width(), frame->AbsHeight(), bits, 100 * 10000);
    video.video.bitRate = 1000;
    return FormatKey(video);
}

bool ECutManager::HasFile(const std::string& file) {
    auto it = files_.find(file);
    if (it != files_.end())
        return it->second >= 0;
    std::string key = FileFormatKey(file, type_ ? &*type_ : nullptr);
    if (key.empty() && kind_ != Kind::kAudio) {
        // A file that gives no picture plays as nothing in any graph: it is
        // taken as loaded, so that it never asks for a rebuild.
        LogMessage("ECutManager: can't read '%s'\n", file.c_str());
        files_.emplace(file, kLoaded);
        return true;
    }
    auto format = formats_.find(key);
    if (format != formats_.end()) {
        files_.emplace(file, format->second);
        return true;
    }
    files_.emplace(file, kRegistered);
    return false;
}

bool ECutManager::Create(EGraphBuilder& graph, EFilter* target, bool ownSources,
                         const mf::MediaType* type, int mixerIndex, int trackId,
                         std::vector<EFilter*>* filterList) {
    ResetSources();
    builder_ = &graph;
    graph_ = &graph;
    target_ = target;
    ownSources_ = ownSources;
    if (type)
        type_ = *type;
    mixerIndex_ = mixerIndex;
    trackId_ = trackId;
    filterList_ = filterList;
    kind_ = !type                                             ? Kind::kOther
            : type->formatType == mf::FormatType::kVideoInfo  ? Kind::kVideo
            : type->formatType == mf::FormatType::kWaveFormat ? Kind::kAudio
                                                              : Kind::kOther;
    formats_.clear();

    for (const std::string& file : fileOrder_) {
        if (kind_ == Kind::kVideo && !IsReadableFile(file)) {
            // A file that cannot be read plays black at the movie's pace
            // (an own source with no reader open), so that the movie keeps
            // its length and the other roll and the titles still mix.
            LogMessage("ECutManager: can't read '%s'\n", file.c_str());
            if (formats_.emplace(std::string(), kLoaded).second)
                CreateOwnSource(std::string());
            files_[file] = kLoaded;
            continue;
        }
        const bool own =
            ownSources_ && (kind_ == Kind::kAudio ? OwnReaderHearsSound(file) : IsMotionJpeg(file));
        if (own) {
            std::string key = FileFormatKey(file, type);
            if (key.empty()) {
                LogMessage("ECutManager: can't read '%s'\n", file.c_str());
            } else if (formats_.emplace(key, kLoaded).second) {
                CreateOwnSource(key);
            }
        } else {
            CreateSequencer(file);
        }
        files_[file] = kLoaded;
    }
    if (fileOrder_.empty() && kind_ == Kind::kAudio && ownSources_ && type) {
        // A source with no clips of its own: silence for the whole movie, so
        // that the mixer always has an input.
        std::string key = FormatKey(*type);
        formats_.emplace(key, kLoaded);
        CreateOwnSource(key);
    }
    return true;
}

void ECutManager::CreateOwnSource(const std::string& formatKey) {
    if (!type_)
        return;
    if (kind_ == Kind::kAudio) {
        EAudioSource& source = audioSources_.emplace_back();
        if (source.Create(*builder_, trackId_, mixerIndex_, &*type_, midiSources_))
            ConnectToTarget(source);
    } else if (kind_ == Kind::kVideo) {
        EVideoSource& source = videoSources_.emplace_back();
        if (source.Create(*builder_, trackId_, mixerIndex_, &*type_, formatKey))
            ConnectToTarget(source);
    }
}

void ECutManager::CreateSequencer(const std::string& file) {
    LogMessage("CreateSequencer: %s\n", file.c_str());
    EFilter source = builder_->AddSourceFilter(file);
    if (!source)
        return;
    auto it = sequencers_.emplace(sequencers_.end());
    ESequencer& sequencer = *it;
    sequencer.Create(*builder_, mixerIndex_, trackId_, file);
    if (type_)
        sequencer.SetSuggestedMediaType(*type_);
    // The source's stream of this chain's kind (a file's pictures come
    // first, its sound after them).
    EPin out;
    for (int i = 0; i < source.OutputPinCount() && !out; ++i) {
        EPin pin = source.Output(i);
        std::vector<mf::MediaType> offered =
            pin ? pin.Get()->EnumMediaTypes() : std::vector<mf::MediaType>();
        if (!offered.empty() &&
            (kind_ == Kind::kAudio ? offered[0].IsAudio() : offered[0].IsVideo()))
            out = pin;
    }
    bool connected = out && builder_->Connect(out, sequencer.Input(0));
    if (!connected && out && kind_ == Kind::kVideo && type_)
        connected = ConformPictures(out, sequencer);
    if (!connected && out && kind_ == Kind::kAudio && type_) {
        // Sound of another rate or layout: the stock converter makes it the
        // movie's.
        EFilter converter;
        connected = converter.CoCreateInstance(mf::StockFilters::kAudioConverter, *builder_) &&
                    builder_->ConnectDirect(out, converter.Input(0)) &&
                    converter.ConnectDirect(sequencer, 0, &*type_);
    }
    if (connected && ConnectToTarget(sequencer))
        return;
    if (!connected)
        LogMessage("ECutManager: can't connect '%s' to sequencer\n", file.c_str());
    sequencer.Reset();
    sequencers_.erase(it);
}

bool ECutManager::ConformPictures(const EPin& out, EFilter& sequencer) {
    // A file of another size, rate or kind of picture: its pictures are
    // made RGB at the movie's size (a converter goes in before the scaler
    // where the file's are not), and the time resampler puts one on each
    // frame of the movie, chosen by time, so the sequencer gets exactly the
    // movie's type.
    const TimeBase& base = builder_->Context().timeBase;
    ETimeResampler& resampler = resamplers_.emplace_back();
    if (!resampler.Create(*builder_) || !resampler.SetFrameRate(base.rate, base.scale))
        return false;
    // The stock converter fits the file's pictures (libswscale: averaging
    // when it shrinks them); the own scaler takes RGB pictures it cannot.
    EFilter converter;
    if (converter.CoCreateInstance(mf::StockFilters::kColorSpaceConverter, *builder_) &&
        builder_->ConnectDirect(out, converter.Input(0)) &&
        converter.ConnectDirect(resampler, 0, &*type_))
        return resampler.ConnectDirect(sequencer, 0, &*type_);
    // (a converter that did not connect stays unconnected in the graph)
    EScaler& scaler = scalers_.emplace_back();
    return scaler.Create(*builder_) && builder_->Connect(out, scaler.Input(0)) &&
           scaler.ConnectDirect(resampler, 0, &*type_) &&
           resampler.ConnectDirect(sequencer, 0, &*type_);
}

bool ECutManager::ConnectToTarget(EFilter& source) {
    if (!target_ || !target_->AddPin())
        return false;
    const int last = target_->InputPinCount() - 1;
    if (!source.Connect(*target_, last))
        return false;
    if (!filter_)
        filter_ = source.FilterPtr();
    if (filterList_)
        filterList_->push_back(&source);
    return true;
}

} // namespace orvik
