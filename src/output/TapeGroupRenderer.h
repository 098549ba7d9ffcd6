#pragma once

#include "model/CompoundAsset.h"
#include "model/MovieFormat.h"
#include "output/FileGraphOwner.h"

#include <memory>

namespace orvik {

class AviFileMaker;
class CompressorList;

// Renders a tape's group of clips into one file in the tape's picture or
// sound format, through the file maker (the movie's graph in file output).
class TapeGroupRenderer : public GroupRenderer {
public:
    TapeGroupRenderer(const MovieFormat& format, CompressorList& compressors,
                      FileGraphOwnerFactory factory);
    ~TapeGroupRenderer() override;

    bool Start(const std::string& path, ClipList& clips, Time end) override;
    bool IsRunning() override;
    bool Finish() override;
    void Stop() override;
    Time Progress() override;

private:
    MovieFormat format_;
    std::unique_ptr<AviFileMaker> maker_;
};

} // namespace orvik
