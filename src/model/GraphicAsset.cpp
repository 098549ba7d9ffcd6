/*
 * Produces still pictures for graphic assets. GetPicture loads the bitmap from a built-in
 * resource, a picture file or the installed title renderer, then fits it to the requested frame.
 * It caches the result in picture_ for the next request of the same size and depth. A failed load
 * yields a white picture of the requested size, so a caller gets a frame unless creating the
 * bitmap itself fails. CreatePicon reuses GetPicture at 24 bits to fill a thumbnail, and the text
 * methods build labels from the clip's track, caption and times.
 */
#include "model/GraphicAsset.h"

#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "imaging/PictureFile.h"
#include "model/Clip.h"
#include "model/MovieFormat.h"
#include "platform/archive/Archive.h"
#include "platform/fs/Places.h"

#include <algorithm>
#include <cctype>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(GraphicAsset, Asset, kVersionableSchema | 1)

namespace {}

// The renderer lives in the shared services, so every GraphicAsset uses the one installed last; an
// empty function makes titles come out white with a logged reason.
void GraphicAsset::SetTitleRenderer(TitleRenderer renderer) {
    TheServices().titleRenderer = std::move(renderer);
}

GraphicAsset::GraphicAsset(const std::string& fileName, Time duration, int32_t resourceId)
    : Asset(fileName, 0, duration), resourceId_(resourceId) {}

RefObject* GraphicAsset::Clone() const {
    return new GraphicAsset(*this);
}

void GraphicAsset::Fields(FieldVisitor& v) {
    Asset::Fields(v);
    v.Field("resourceId", resourceId_);
}

// Compares case-insensitively: the path's extension and the resource text are both lowered byte by
// byte, so "CARD.TTR" matches ".ttr". An empty resource text never matches, and a path with no
// extension is never a title.
bool GraphicAsset::IsTitleFile(const std::string& path) {
    std::string ext = ExtensionOf(path);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    std::string title = ResourceText(50298);
    std::transform(title.begin(), title.end(), title.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return !ext.empty() && (ext == ".ttr" || (!title.empty() && ext == title));
}

RefPtr<Dib> GraphicAsset::GetPicture(int width, int height, int bits) {
    // A depth of 0 is replaced before the cache check, so a request with 0 reuses a cached 24-bit
    // picture.
    if (bits == 0)
        bits = 24;
    // The cache key is only width, absolute height and bit count; a hit hands back the same Dib
    // object, now shared with the caller.
    if (picture_ && picture_->Width() == width && picture_->AbsHeight() == height &&
        picture_->BitCount() == bits)
        return picture_;
    RefPtr<Dib> loaded = new Dib;
    bool ok = false;
    bool logged = false;
    // A resource id wins over the file name: the built-in picture is loaded even when the file
    // name would count as a title.
    if (resourceId_ != 0) {
        ok = loaded->LoadResource(static_cast<uint32_t>(resourceId_)) != 0;
    } else if (!IsTitleFile(GetFileName())) {
        std::string why;
        ok = LoadPictureFile(*loaded, GetFileName(), &why) != 0;
        if (!ok)
            LogMessage("GraphicAsset::GetDib: %s: %s\n", GetFileName().c_str(), why.c_str());
    } else if (const auto& titleRenderer = TheServices().titleRenderer) {
        ok = titleRenderer(*loaded, GetFileName(), width, height, bits);
    } else {
        LogMessage("GraphicAsset::GetDib: can't load %s: no titling library\n",
                   GetFileName().c_str());
        // Marks the reason as already logged, so the general failure message below is not written
        // a second time.
        logged = true;
    }
    // A load that reports success but leaves a zero-sized bitmap is treated as a failure too.
    if (!ok || loaded->Width() <= 0 || loaded->AbsHeight() <= 0) {
        if (!logged)
            LogMessage("GraphicAsset::GetDib: can't load %s\n", GetFileName().c_str());
        RefPtr<Dib> white = new Dib;
        // The white fallback is cached like a real picture, so a failing file is not tried again
        // until another size or depth is asked for.
        if (!white->Create(width, height, bits))
            return nullptr;
        white->Set(0xFFFFFF);
        picture_ = white;
        return white;
    }
    // A picture with its own transparency (a rendered title, a 32-bit
    // picture) keeps it as it is when it is wanted at its own size.
    if (bits == 32 && loaded->BitCount() == 32 && loaded->Width() == width &&
        loaded->AbsHeight() == height) {
        picture_ = loaded;
        return loaded;
    }
    // Any other picture keeps its shape: as large as the frame allows, on
    // black (clear black around a picture with transparency on the title
    // track), never stretched. The frame's pixels are those of the movie
    // size (the board's 720-pixel frames are shown 4:3).
    RefPtr<Dib> fitted =
        FitPicture(*loaded, width, height, bits, MovieFormat::PixelAspectOf(width, height));
    if (!fitted)
        return nullptr;
    picture_ = fitted;
    return fitted;
}

// Answers 1 when the thumbnail was filled and 0 otherwise; a null or zero-width target is refused
// before any picture is loaded, and the clip and offset play no part.
int GraphicAsset::CreatePicon(Dib* picture, Clip*, Time) {
    if (!picture || picture->Width() <= 0)
        return 0;
    RefPtr<Dib> p = GetPicture(picture->Width(), picture->AbsHeight(), 24);
    if (!p)
        return 0;
    return picture->Copy(*p) ? 1 : 0;
}

std::string GraphicAsset::GetKindName(const Clip* clip) const {
    // Track 0 takes the first text of each pair; a null clip or any other track takes the second,
    // so titles and other pictures each have two names.
    bool onVideo = clip && clip->GetTrack() == 0;
    if (IsTitleFile(GetFileName()))
        return ResourceText(onVideo ? 50315 : 50316);
    return ResourceText(onVideo ? 50317 : 50318);
}

std::string GraphicAsset::GetText(const Clip* clip) const {
    if (!clip)
        return std::string();
    // Clips on track 1 are indented by four spaces; two tabs follow the caption and one the
    // duration.
    return std::string(clip->GetTrack() == 1 ? "    " : "") + clip->GetCaption() + "\t\t" +
           Timecode::Format(clip->GetDuration()) + "\t" + Timecode::Format(clip->GetStart());
}

} // namespace orvik
