#include "output/TapeGroupRenderer.h"

#include "output/AviFileMaker.h"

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
    return maker_->Start(format_, clips, 0, end);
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
