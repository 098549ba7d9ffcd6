/*
 * Loads pictures in the order graphics are found: a title through the titler service when one is
 * set, then a ".ttr" title image, then any bitmap file through Dib. OpenTitleImage is the shared
 * test: it checks the extension and the 8-byte magic and leaves the file just past it, so Load
 * reads the first bitmap next. LoadTtrAlpha reuses it to reach the second bitmap (the mask), or it
 * builds an opaque mask sized to the picture.
 */
#include "imaging/FileDib.h"
#include "imaging/PictureFile.h"

#include "base/ResourceIds.h"
#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "platform/archive/ArchiveException.h"
#include "platform/fs/File.h"
#include "platform/fs/Places.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(FileDib, Dib, 2)

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return s;
}

// Opens `path` and leaves it just after the magic of a title image of
// `kind`; false (nothing logged) when it is not one.
bool OpenTitleImage(const std::string& path, File& file, FileDib::TitleImageKind* kind) {
    *kind = FileDib::notTitleImage;
    if (Lower(ExtensionOf(path)) != ".ttr")
        return false;
    if (!file.Open(path, File::readOnly))
        return false;
    char magic[FileDib::kMagicSize];
    size_t n = 0;
    try {
        n = file.Read(magic, sizeof magic);
    } catch (const FileException&) {
        return false;
    }
    if (n != sizeof magic)
        return false;
    // Only the 8 magic bytes are compared, not the constants' terminating null, since the file
    // holds no terminator there.
    if (std::memcmp(magic, FileDib::kMagicWithAlpha, sizeof magic) == 0)
        *kind = FileDib::pictureAndAlpha;
    else if (std::memcmp(magic, FileDib::kMagicPictureOnly, sizeof magic) == 0)
        *kind = FileDib::pictureOnly;
    return *kind != FileDib::notTitleImage;
}

} // namespace

FileDib::TitleImageKind FileDib::GetTitleImageKind(const std::string& path) {
    File file;
    TitleImageKind kind;
    // The boolean result is not needed, because the kind alone says whether this is a title image.
    OpenTitleImage(path, file, &kind);
    return kind;
}

bool FileDib::IsPictureExtension(const std::string& extension) {
    std::string e = Lower(extension);
    const std::vector<std::string>& pictures = PictureFileExtensions();
    if (e == ".ttr" || std::find(pictures.begin(), pictures.end(), e) != pictures.end())
        return true;
    // Title files are pictures while the titler is there to draw them.
    std::string titles = TheServices().titleFileRenderer ? Lower(ResourceText(kTextTitleExtension))
                                                         : std::string(".xxxxx");
    // An empty extension never matches, even when the title extension text is empty.
    return !e.empty() && e == titles;
}

int FileDib::LoadFromFile(const std::string& path) {
    // Releasing first means every failing path leaves this picture empty.
    Release();
    if (path.empty() || !FileExists(path))
        return 0;
    if (const auto& renderTitle = TheServices().titleFileRenderer) {
        if (renderTitle(*this, path, 0, 0, 0))
            return 1;
    }
    File file;
    TitleImageKind kind;
    if (OpenTitleImage(path, file, &kind))
        return Load(file);
    return Dib::LoadFromFile(path);
}

int FileDib::LoadTtrAlpha(const std::string& path) {
    Release();
    File file;
    TitleImageKind kind;
    if (!OpenTitleImage(path, file, &kind))
        return 0;
    if (kind == pictureAndAlpha) {
        // The first bitmap is the picture; the mask is the second, so the picture is skipped
        // without being kept.
        if (!SkipInFile(file)) {
            LogMessage("FileDib::LoadTtrAlpha: Can't skip image DIB\n");
            return 0;
        }
        if (!Load(file))
            return 0;
        // The mask is an 8-bit bitmap; a picture of another depth is no
        // mask and would be read as bytes it does not hold.
        if (BitCount() != 8 || !IsUncompressed()) {
            LogMessage("FileDib::LoadTtrAlpha: the alpha is not an 8-bit bitmap\n");
            Release();
            return 0;
        }
        return 1;
    }
    // The picture-only image has no mask, so its picture is read only to learn the size the opaque
    // mask needs.
    RefPtr<Dib> picture = new Dib;
    if (!picture->Load(file))
        return 0;
    if (!Create(picture->Width(), picture->AbsHeight(), 8))
        return 0;
    SetColorRamp(256, Rgb(0, 0, 0), Rgb(255, 255, 255));
    // Every pixel takes index 255, which is white on the black-to-white ramp, so the mask is fully
    // opaque.
    Set(255);
    return 1;
}

} // namespace orvik
