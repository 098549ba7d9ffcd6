/*
 * Builds the compressor list lazily, once, and answers name lookups over it, including the board
 * motion-JPEG test. Every lookup goes through Items or Fill, so the first question fills the list.
 * Register hands the list to MovieFormat, and destruction withdraws it only when it is still the
 * registered one.
 */
#include "output/CompressorList.h"

#include "model/MovieFormat.h"
#include "platform/codec/VideoCompressor.h"

#include <algorithm>
#include <cctype>

namespace orvik {

CompressorList::~CompressorList() {
    Unregister();
}

void CompressorList::Fill() {
    if (filled_)
        return;
    // The flag is set before enumerating, so a fill that finds nothing is not tried again.
    filled_ = true;
    VideoCompressor::Info info;
    // Enumeration stops at the first index GetInfo refuses. Each entry is opened to read its full
    // info, and one that fails to open or has no name is skipped.
    for (size_t i = 0; VideoCompressor::GetInfo(i, info); ++i) {
        std::unique_ptr<VideoCompressor> c = VideoCompressor::Open(info.fccType, info.fccHandler);
        if (!c)
            continue;
        const VideoCompressor::Info& got = c->GetInfo();
        if (got.name.empty())
            continue;
        items_.push_back(RefPtr<Compressor>(
            new VfwCompressor(got.name, got.configurable ? 1 : 0, got.fccType, got.fccHandler)));
    }
    // The three built-in kinds follow the installed ones in this order, even when none is
    // installed.
    items_.push_back(RefPtr<Compressor>(new MpegSystemCompressor()));
    items_.push_back(RefPtr<Compressor>(new MpegEditCompressor()));
    items_.push_back(RefPtr<Compressor>(new Mp4Compressor()));
}

const std::vector<RefPtr<Compressor>>& CompressorList::Items() {
    Fill();
    return items_;
}

std::vector<std::string> CompressorList::Names() {
    std::vector<std::string> names;
    for (const auto& c : Items())
        names.push_back(c->GetName());
    return names;
}

Compressor* CompressorList::FindByName(const std::string& name) {
    for (const auto& c : Items())
        if (c->GetName() == name)
            return c.get();
    return nullptr;
}

bool CompressorList::IsBoardCodecName(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    // Example: "Kvr M-Jpeg" upper-cases to "KVR M-JPEG", which holds both M-JPEG and KVR, so it
    // passes; "MJPEG Codec" has no board mark and fails.
    bool mjpeg =
        upper.find("MJPEG") != std::string::npos || upper.find("M-JPEG") != std::string::npos;
    bool board = upper.find("KVR") != std::string::npos || upper.find("QX") != std::string::npos;
    return mjpeg && board;
}

Compressor* CompressorList::FindBoardMjpeg() {
    for (const auto& c : Items())
        if (IsBoardCodecName(c->GetName()))
            return c.get();
    return nullptr;
}

bool CompressorList::HasCompressor(const std::string& name) const {
    // Filling changes the list, so this const query casts constness away to fill first.
    const_cast<CompressorList*>(this)->Fill();
    for (const auto& c : items_)
        if (c->GetName() == name)
            return true;
    return false;
}

std::string CompressorList::BoardCompressorName() const {
    Compressor* c = const_cast<CompressorList*>(this)->FindBoardMjpeg();
    return c ? c->GetName() : std::string();
}

void CompressorList::Register() {
    MovieFormat::SetCompressorList(this);
}

void CompressorList::Unregister() {
    // The check keeps the destruction of one list from clearing another list's registration.
    if (MovieFormat::GetCompressorList() == this)
        MovieFormat::SetCompressorList(nullptr);
}

} // namespace orvik
