#pragma once

#include "model/MovieFormat.h"
#include "platform/mf/RefTime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

namespace mf {
class AvMux;
class AviMux;
class BaseFilter;
class FilterGraph;
class WaveWriterFilter;
} // namespace mf

class CompressorList;

// What a file-output graph ends in: the picture and sound outputs of the
// movie go through the chosen compressor into a multiplexer and the file
// writer (an AVI file, or an MPEG-1 system stream or MP4 file written by the
// movie writer), or, for a sound-only output to a wave file name, into the
// wave writer alone. The file is written at `filePath` (the working file
// beside the output); the format's path only chooses the kind of file.
class FileWriterConnection {
public:
    FileWriterConnection(const MovieFormat& format, std::string filePath,
                         CompressorList& compressors);
    ~FileWriterConnection();

    // Connects the outputs (either may be null; an output the format does
    // not include is left alone). False with a line in the log when a part
    // cannot be made or connected.
    bool Connect(mf::FilterGraph& graph, mf::BaseFilter* video, mf::BaseFilter* audio);

    // While the graph runs: the movie time written so far and the bytes in
    // the file.
    mf::RefTime Position() const;
    int64_t Bytes() const;
    // After the graph completed: whether the writer closed its file cleanly.
    bool ClosedCleanly() const;
    // The reason the writer gave when it did not.
    std::string Error() const;
    // The container written: "avi", "mpeg", "mp4" or "wav" (after Connect).
    const std::string& Container() const { return container_; }
    // The sound format the file carries ("PCM", "MP2", "AAC"; empty when
    // it has no sound).
    const std::string& SoundCodec() const { return soundCodec_; }

    // The lower-case extension of a path (".avi"), empty when it has none.
    static std::string ExtensionOf(const std::string& path);

private:
    bool ConnectWave(mf::FilterGraph& graph, mf::BaseFilter& audio);
    bool ConnectAvi(mf::FilterGraph& graph, mf::BaseFilter* video, mf::BaseFilter* audio);
    bool ConnectMovieWriter(mf::FilterGraph& graph, mf::BaseFilter* video, mf::BaseFilter* audio,
                            int kind);

    MovieFormat format_;
    std::string filePath_;
    CompressorList& compressors_;
    std::string container_;
    std::string soundCodec_;
    std::shared_ptr<mf::AviMux> avi_;
    std::shared_ptr<mf::AvMux> movie_;
    std::shared_ptr<mf::WaveWriterFilter> wave_;
};

} // namespace orvik
