#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

namespace mf {
class BaseFilter;
class FilterGraph;
} // namespace mf

class ClipList;
class MovieFormat;

// What the file maker needs of the owner of a file-output graph (the player
// window in its file-output mode): build the graph for a clip list and a
// format with the given file-writer connection, run it, and tell when it has
// ended or failed.
class FileGraphOwner {
public:
    // Connects the graph's picture output (or null) and sound output (or
    // null) to the file writer; false fails the build.
    using Connector =
        std::function<bool(mf::FilterGraph& graph, mf::BaseFilter* video, mf::BaseFilter* audio)>;

    virtual ~FileGraphOwner() = default;
    // Builds the graph; false when it could not be built.
    virtual bool MakeFile(const MovieFormat& format, ClipList& list, Connector connector) = 0;
    // The file is made at least to `end` (movie frames), black past the
    // list's clips; asked before MakeFile.
    virtual void SetLeastEnd(int32_t end) { (void)end; }
    // Runs the built graph from the start; false when it would not start
    // (StartError says why).
    virtual bool StartFile() = 0;
    virtual std::string StartError() const { return {}; }
    // Set while the graph runs; cleared when its streams have all ended.
    virtual bool IsRunning() = 0;
    // The graph stopped on an error (a write that failed, a stream error).
    virtual bool Aborted() = 0;
    // Stops the graph and tears it down.
    virtual void Cleanup() = 0;
};

using FileGraphOwnerFactory = std::function<std::unique_ptr<FileGraphOwner>()>;

} // namespace orvik
