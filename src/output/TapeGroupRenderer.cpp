#include "output/TapeGroupRenderer.h"

#include "output/AviFileMaker.h"

#include "base/Timecode.h"

#include <algorithm>

namespace orvik {

TapeGroupRenderer::TapeGroupRenderer(const MovieFormat& format, CompressorList& compressors,
                                     FileGraphOwnerFactory factory)
    : format_(format), maker_(std::make_unique<AviFileMaker>(compressors, std::move(factory))) {}

TapeGroupRenderer::~TapeGroupRenderer() {
    maker_->Stop();
}

bool TapeGroupRenderer::Start(const std::string& path, ClipList& clips, Time end) {
    format_.path = path;
    // The board plays the group for its time in the movie, from a file of
    // whole pictures at its own rate. When the movie runs at another rate
    // (29.97 on a 30 board), the group's pictures end at the nearest of the
    // board's and may fall short of that time, and the board refuses the
    // list. One more movie frame, past the group's clips, covers it; the
    // board never reaches it.
    int64_t rate = 0, scale = 1;
    Timecode::GetVideoRate(rate, scale);
    const bool sameRate =
        int64_t(format_.rate) * scale == rate * int64_t(std::max(1, format_.scale));
    return maker_->Start(format_, clips, 0, sameRate ? end : end + 1);
}

bool TapeGroupRenderer::IsRunning() {
    return maker_->Poll() == AviFileMaker::Outcome::kRunning;
}

bool TapeGroupRenderer::Finish() {
    return maker_->Poll() == AviFileMaker::Outcome::kDone;
}

void TapeGroupRenderer::Stop() {
    maker_->Stop();
}

Time TapeGroupRenderer::Progress() {
    return std::max<Time>(0, maker_->GetFileGraphPosition());
}

} // namespace orvik
