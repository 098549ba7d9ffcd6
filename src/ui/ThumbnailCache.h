#pragma once

#include "base/Time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

// Small pictures of video frames for the storyboard's and the album's cells, decoded on a
// thread of their own (each from its own reader of the file) and kept by
// file and frame. A picture asked for that is not there yet is put on the
// thread's list; the view learns of new pictures by asking (TakeReady) from
// a timer of its own, so the thread never calls into the windows. The
// thread stops when the cache goes.
class ThumbnailCache {
public:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;

    struct Picture {
        std::vector<uint8_t> rgb; // top-down rows of R, G, B
        int width = 0;
        int height = 0;
    };

    ThumbnailCache();
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // Frame `frame` (movie time counted from the file's first frame) of the
    // video of `file`; null while it is being decoded or when it cannot be.
    // User-interface thread.
    std::shared_ptr<const Picture> Get(const std::string& file, Time frame);
    // Whether pictures wait to be decoded.
    bool Busy() const;
    // Whether pictures were decoded since the last call.
    bool TakeReady();
    // How many pictures were decoded so far.
    int Decoded() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    // The decoding thread (it goes first).
    std::unique_ptr<class JobQueue> jobs_;
};

} // namespace orvik
