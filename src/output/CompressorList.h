#pragma once

#include "base/RefPtr.h"
#include "model/IVideoCompressorList.h"
#include "output/Compressor.h"

#include <string>
#include <vector>

namespace orvik {

// The video compressors the file output offers: the installed compressors
// in the order the system lists them, then the MPEG-1 system stream kinds
// and, last, the MP4 kind for sharing. One per application; it answers the
// movie formats' questions once registered (Register).
class CompressorList : public IVideoCompressorList {
public:
    CompressorList() = default;
    ~CompressorList() override;

    // Fills the list once; every other operation calls it first.
    void Fill();
    const std::vector<RefPtr<Compressor>>& Items();
    // The names in list order (what a combo box shows).
    std::vector<std::string> Names();
    // The first compressor whose name equals `name` byte for byte, or null.
    Compressor* FindByName(const std::string& name);
    // The first compressor whose name passes the board-codec test, or null.
    Compressor* FindBoardMjpeg();
    // The name contains "MJPEG" or "M-JPEG" and "KVR" or "QX" (in upper case).
    static bool IsBoardCodecName(const std::string& name);

    // IVideoCompressorList
    bool HasCompressor(const std::string& name) const override;
    std::string BoardCompressorName() const override;

    // Makes this list the one movie formats ask (and forgets it again when
    // it is destroyed while registered).
    void Register();
    void Unregister();

private:
    bool filled_ = false;
    std::vector<RefPtr<Compressor>> items_;
};

} // namespace orvik
