/*
 * Opens the file with libavformat only to probe it. It picks the best picture stream and the best
 * sound stream, builds a media type and a duration for each, and gives each to an FfmpegStream
 * that opens the file again for itself; then the probe is closed. The streams become the filter's
 * output pins. Type checks, type listing, buffer sizing and pin interfaces all cast the pin back
 * to FfmpegStream and read its fixed type. Seeking asked of the filter goes to the first pin.
 */
#include "platform/mf/FfmpegSource.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/sys/PlatformLog.h"

namespace orvik::mf {

FfmpegSource::~FfmpegSource() {
    RemoveStreams();
}

void* FfmpegSource::QueryInterface(const InterfaceId& id) {
    if (id == FileSink::kIid)
        return static_cast<FileSink*>(this);
    // Answered only after SetFileName made pins; the first pin, the picture one when the file has
    // one, speaks for the filter.
    if (id == MediaSeeking::kIid && !streams_.empty())
        return static_cast<MediaSeeking*>(static_cast<FfmpegStream*>(streams_[0].get()));
    return SourceFilter::QueryInterface(id);
}

Result FfmpegSource::SetFileName(const std::string& path, const MediaType*) {
    // A filter that already has pins refuses a second file.
    if (!streams_.empty())
        return kWrongState;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        PlatformLog("FfmpegSource: cannot open %s\n", path.c_str());
        return kFileNotFound;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return kInvalidFileFormat;
    }
    // An unknown file length becomes 0.
    RefTime fileDuration = format->duration != AV_NOPTS_VALUE
                               ? av_rescale(format->duration, kUnitsPerSecond, AV_TIME_BASE)
                               : 0;
    int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    struct Pick {
        int index;
        const char* name;
    };
    for (Pick p : {Pick{video, "Video"}, Pick{audio, "Audio"}}) {
        MediaType type;
        // A missing stream (negative index), or one whose codec or picture size TypeOf rejects,
        // gets no pin.
        if (p.index < 0 || !FfmpegStream::TypeOf(format, p.index, type))
            continue;
        AVStream* s = format->streams[p.index];
        // The stream's own length wins; when it is unknown or not positive, the file's length is
        // used.
        RefTime duration = s->duration != AV_NOPTS_VALUE
                               ? av_rescale_q(s->duration, s->time_base, {1, 10000000})
                               : fileDuration;
        auto stream = std::make_unique<FfmpegStream>(*this, p.name, path, p.index, type,
                                                     duration > 0 ? duration : fileDuration);
        // A stream whose own reader or decoder failed to open is dropped.
        if (stream->Ready())
            AddStream(std::move(stream));
    }
    avformat_close_input(&format);
    if (streams_.empty())
        return kUnsupportedStream;
    path_ = path;
    return kOk;
}

Result FfmpegSource::GetCurFile(std::string* path) {
    *path = path_;
    return kOk;
}

Result FfmpegSource::CheckMediaType(Pin& pin, const MediaType& type) {
    // Only the exact type the pin was made with is accepted.
    return type == static_cast<FfmpegStream&>(pin).Type() ? kOk : kTypeNotAccepted;
}

Result FfmpegSource::GetMediaType(Pin& pin, int position, MediaType& type) {
    // Each pin offers one type, at position 0.
    if (position != 0)
        return kFalse;
    type = static_cast<FfmpegStream&>(pin).Type();
    return kOk;
}

Result FfmpegSource::DecideBufferSize(OutputPin& pin, AllocatorProperties& properties) {
    const MediaType& t = static_cast<FfmpegStream&>(pin).Type();
    // Four buffers. For 44100 Hz stereo 16-bit sound (blockAlign 4), each holds 44100 / 10 * 4 + 4
    // = 17644 bytes.
    properties.buffers = 4;
    // A tenth of a second of sound per buffer; a picture per buffer.
    properties.bufferSize = t.IsVideo()
                                ? t.video.header.sizeImage
                                : t.wave.samplesPerSec / 10 * t.wave.blockAlign + t.wave.blockAlign;
    return kOk;
}

void* FfmpegSource::PinQueryInterface(Pin& pin, const InterfaceId& id) {
    // Each pin seeks for itself, through its own stream.
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(&static_cast<FfmpegStream&>(pin));
    return nullptr;
}

} // namespace orvik::mf
