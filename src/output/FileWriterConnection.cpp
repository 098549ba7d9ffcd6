/*
 * Builds the end of a file-output graph: Connect drops the outputs the format leaves out, then
 * takes one of three routes: the wave writer alone for sound-only output to a .wav path, the AVI
 * mux and file writer when no compressor is named or the named one is of the AVI kind, or the
 * movie writer for every other kind. Each route keeps the filter it made in avi_, movie_ or wave_,
 * and records the container and sound codec names. Position, Bytes, ClosedCleanly and Error ask
 * whichever filter is set, trying avi_, then movie_, then wave_; before Connect they give 0, the
 * size of any file at the path, false or an empty string.
 */
#include "output/FileWriterConnection.h"

#include "base/DiagnosticsLog.h"
#include "engine/filters/FifoFilter.h"
#include "output/CompressorList.h"
#include "platform/codec/VideoCompressor.h"
#include "platform/mf/AvMux.h"
#include "platform/mf/AviMux.h"
#include "platform/mf/FileWriter.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/VideoCompressorFilter.h"
#include "platform/mf/WaveWriterFilter.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace orvik {

namespace {

// The extension of wave files (sound-only output to one is a wave file).
constexpr const char* kWaveExtension = ".wav";

// One picture's length in RefTime units, scale/rate seconds; for example rate 25, scale 1 gives
// kUnitsPerSecond / 25. A rate or scale of zero or less counts as 1, so there is never a division
// by zero, and multiplying before dividing keeps the fraction.
mf::RefTime FrameDuration(const MovieFormat& format) {
    int64_t rate = format.rate > 0 ? format.rate : 1;
    int64_t scale = format.scale > 0 ? format.scale : 1;
    return mf::kUnitsPerSecond * scale / rate;
}

// The label only names the stage for the log line; several steps of one route share a label.
bool Check(mf::Result r, const char* operation) {
    if (mf::Succeeded(r))
        return true;
    LogMessage("FAILED %08x: %s\n  %s\n", static_cast<unsigned>(r), mf::ResultText(r), operation);
    return false;
}

// The first output pin, or null when the filter has none; every caller treats null as a failed
// connection.
mf::Pin* OutputOf(mf::BaseFilter& filter) {
    return filter.FindPin(mf::PinDirection::kOutput, 0);
}

} // namespace

FileWriterConnection::FileWriterConnection(const MovieFormat& format, std::string filePath,
                                           CompressorList& compressors)
    : format_(format), filePath_(std::move(filePath)), compressors_(compressors) {}

FileWriterConnection::~FileWriterConnection() = default;

// The dot must come after the last slash, so "/a.b/movie" has no extension, and the dot is kept:
// "/x/Clip.MP4" gives ".mp4". Lower-casing lets ".AVI" match kWaveExtension-style constants.
std::string FileWriterConnection::ExtensionOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool FileWriterConnection::Connect(mf::FilterGraph& graph, mf::BaseFilter* video,
                                   mf::BaseFilter* audio) {
    if (!format_.includeVideo)
        video = nullptr;
    if (!format_.includeAudio)
        audio = nullptr;
    if (!video && !audio) {
        LogMessage("ConnectFileWriter: nothing to write\n");
        return false;
    }
    // Only sound-only output to a .wav path takes the wave route; sound-only output to any other
    // name still goes through a compressor kind below.
    if (!video && ExtensionOf(format_.path) == kWaveExtension)
        return ConnectWave(graph, *audio);
    // With no compressor named the kind is AVI; a name the list does not know fails the whole
    // connection rather than falling back.
    int kind = Compressor::kAvi;
    if (!format_.videoCompressor.empty()) {
        Compressor* c = compressors_.FindByName(format_.videoCompressor);
        if (!c) {
            LogMessage("ConnectFileWriter: no video compressor '%s'\n",
                       format_.videoCompressor.c_str());
            return false;
        }
        kind = c->GetKind();
    }
    if (kind == Compressor::kAvi)
        return ConnectAvi(graph, video, audio);
    return ConnectMovieWriter(graph, video, audio, kind);
}

bool FileWriterConnection::ConnectWave(mf::FilterGraph& graph, mf::BaseFilter& audio) {
    container_ = "wav";
    soundCodec_ = "PCM";
    wave_ = std::make_shared<mf::WaveWriterFilter>();
    if (!Check(graph.AddFilter(wave_, "Wave Writer"), "Create WaveOut"))
        return false;
    // The wave writer is told the PCM layout up front from the format's sound rate, channels and
    // bits, narrowed to the widths WaveFormat takes.
    mf::MediaType type = mf::MediaType::Audio(WaveFormat::MakePcm(
        static_cast<uint32_t>(format_.audioRate), static_cast<uint16_t>(format_.audioChannels),
        static_cast<uint16_t>(format_.audioBits)));
    if (!Check(wave_->SetFileName(filePath_, &type), "ConnectWaveOut::SetFileName"))
        return false;
    mf::Pin* out = OutputOf(audio);
    return out && Check(graph.Connect(*out, wave_->Input()), "RenderStream (audio)");
}

bool FileWriterConnection::ConnectAvi(mf::FilterGraph& graph, mf::BaseFilter* video,
                                      mf::BaseFilter* audio) {
    container_ = "avi";
    avi_ = std::make_shared<mf::AviMux>();
    auto writer = std::make_shared<mf::FileWriter>();
    // Pin 2 of the mux goes to the file writer, while the inputs are taken from pin 0 upward by
    // `input` below.
    if (!Check(graph.AddFilter(avi_, "AVI Mux"), "SetOutputFileName") ||
        !Check(graph.AddFilter(writer, "File writer"), "SetOutputFileName") ||
        !Check(writer->SetFileName(filePath_, nullptr), "SetOutputFileName") ||
        !Check(graph.ConnectDirect(*avi_->GetPin(2), writer->Input()), "SetOutputFileName"))
        return false;
    // The frame rate is given to the mux before any stream connects.
    avi_->SetFrameRate(static_cast<uint32_t>(format_.rate), static_cast<uint32_t>(format_.scale));
    int input = 0;
    if (video) {
        mf::Pin* out = OutputOf(*video);
        if (!out)
            return false;
        if (!format_.videoCompressor.empty()) {
            std::string why;
            std::unique_ptr<VideoCompressor> codec =
                VideoCompressor::OpenByName(format_.videoCompressor, &why);
            if (!codec) {
                LogMessage("ConnectFileWriter: cannot open the video compressor '%s': %s\n",
                           format_.videoCompressor.c_str(), why.c_str());
                return false;
            }
            // The compressing runs on a thread of its own, a few pictures
            // behind the reading and mixing of the next ones: both cores work.
            auto fifo = std::make_shared<FifoFilter>();
            // The picture output now feeds the queue, and the queue's output feeds the compressor.
            if (!Check(graph.AddFilter(fifo, "Compressor queue"), "RenderStream (video)") ||
                !Check(graph.Connect(*out, *fifo->FindPin(mf::PinDirection::kInput, 0)),
                       "RenderStream (video)"))
                return false;
            out = OutputOf(*fifo);
            auto compressor = std::make_shared<mf::VideoCompressorFilter>(std::move(codec));
            compressor->SetQuality(format_.quality);
            // A data rate of 0 leaves the compressor's own rate in place; quality is always set.
            if (format_.dataRate != 0)
                compressor->SetDataRate(static_cast<uint32_t>(format_.dataRate));
            compressor->SetFrameRate(static_cast<uint32_t>(format_.rate),
                                     static_cast<uint32_t>(format_.scale));
            if (!Check(graph.AddFilter(compressor, format_.videoCompressor),
                       "RenderStream (video)") ||
                !Check(graph.Connect(*out, compressor->Input()), "RenderStream (video)") ||
                !Check(graph.ConnectDirect(compressor->Output(), *avi_->GetPin(input)),
                       "RenderStream (video)"))
                return false;
        } else if (!Check(graph.Connect(*out, *avi_->GetPin(input)), "RenderStream (video)")) {
            return false;
        }
        // Sound therefore takes pin 1 when there is a picture stream and pin 0 when there is not.
        ++input;
        // Sound interleaved with every picture.
        mf::RefTime leave = 0, preroll = 0;
        // The interleaving is changed only when the current one could be read; the preroll read is
        // written back unchanged, and a failed write is only logged, the connection still
        // succeeds.
        if (Check(avi_->get_Interleaving(&leave, &preroll),
                  "IConfigInterleaving::get_Interleaving")) {
            leave = FrameDuration(format_);
            Check(avi_->put_Interleaving(&leave, &preroll),
                  "IConfigInterleaving::put_Interleaving");
        }
    }
    if (audio) {
        mf::Pin* out = OutputOf(*audio);
        if (!out || !Check(graph.Connect(*out, *avi_->GetPin(input)), "RenderStream (audio)"))
            return false;
        // AVI sound is recorded as PCM; nothing compresses it on this route.
        soundCodec_ = "PCM";
    }
    return true;
}

bool FileWriterConnection::ConnectMovieWriter(mf::FilterGraph& graph, mf::BaseFilter* video,
                                              mf::BaseFilter* audio, int kind) {
    mf::AvMux::Settings settings;
    // kMp4 gives the MP4 container and every other kind the MPEG system stream; only kMpegEdit
    // asks for intra-only pictures.
    settings.container =
        kind == Compressor::kMp4 ? mf::AvMux::Container::kMp4 : mf::AvMux::Container::kMpegSystem;
    settings.intraOnly = kind == Compressor::kMpegEdit;
    settings.quality = format_.quality;
    // Zero or less leaves the bit rate to the quality setting; a missing picture rate becomes
    // 25/1.
    settings.videoBytesPerSecond =
        format_.dataRate > 0 ? static_cast<uint32_t>(format_.dataRate) : 0;
    settings.rate = format_.rate > 0 ? static_cast<uint32_t>(format_.rate) : 25;
    settings.scale = format_.scale > 0 ? static_cast<uint32_t>(format_.scale) : 1;
    container_ = kind == Compressor::kMp4 ? "mp4" : "mpeg";
    movie_ = std::make_shared<mf::AvMux>(settings);
    if (!Check(graph.AddFilter(movie_, "Movie File Writer"), "SetOutputFileName") ||
        !Check(movie_->SetFileName(filePath_, nullptr), "SetOutputFileName"))
        return false;
    if (video) {
        mf::Pin* out = OutputOf(*video);
        if (!out || !Check(graph.Connect(*out, movie_->VideoInput()), "RenderStream (video)"))
            return false;
    }
    if (audio) {
        mf::Pin* out = OutputOf(*audio);
        if (!out || !Check(graph.Connect(*out, movie_->AudioInput()), "RenderStream (audio)"))
            return false;
        // The sound codec follows the container: AAC in MP4, MP2 in an MPEG stream.
        soundCodec_ = kind == Compressor::kMp4 ? "AAC" : "MP2";
    }
    return true;
}

// Wave output has no position here, so it stays 0 for it, as it does before Connect.
mf::RefTime FileWriterConnection::Position() const {
    mf::RefTime t = 0;
    if (avi_)
        avi_->GetCurrentPosition(&t);
    else if (movie_)
        movie_->GetCurrentPosition(&t);
    return t;
}

// The movie writer counts its own bytes; for AVI and wave output the size is read from the file at
// filePath_, 0 while the file does not exist yet.
int64_t FileWriterConnection::Bytes() const {
    if (movie_)
        return movie_->BytesWritten();
    struct stat st {};
    return ::stat(filePath_.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

bool FileWriterConnection::ClosedCleanly() const {
    if (avi_)
        return avi_->LastCloseOk();
    if (movie_)
        return movie_->LastCloseOk();
    if (wave_)
        return wave_->LastCloseOk();
    // Nothing connected counts as not closed cleanly.
    return false;
}

std::string FileWriterConnection::Error() const {
    if (avi_)
        return avi_->LastError();
    if (movie_)
        return movie_->LastError();
    if (wave_)
        return wave_->LastError();
    return std::string();
}

} // namespace orvik
