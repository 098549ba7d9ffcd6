#pragma once

#include "base/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

namespace gui {
class Toolkit;
}

// Small pictures of video frames for the storyboard's cells, decoded on a
// thread of their own (each from its own reader of the file) and kept by
// file and frame. A picture asked for that is not there yet is put on the
// thread's list; when it is ready, `ready` is told on the user-interface
// thread through the toolkit's event loop. The thread stops, and nothing it
// would still tell is told, when the cache goes.
class ThumbnailCache {
public:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;

    struct Picture {
        std::vector<uint8_t> rgb; // top-down rows of R, G, B
        int width = 0;
        int height = 0;
    };

    ThumbnailCache(gui::Toolkit& toolkit, std::function<void()> ready);
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // Frame `frame` (movie time counted from the file's first frame) of the
    // video of `file`; null while it is being decoded or when it cannot be.
    // User-interface thread.
    std::shared_ptr<const Picture> Get(const std::string& file, Time frame);
    // Whether pictures wait to be decoded.
    bool Busy() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace orvik
