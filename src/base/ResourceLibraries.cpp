/*
 * Loads the four resource libraries for a language and answers text, bitmap, data and palette
 * lookups. Each lookup asks the loaded libraries in load order, so the first one holding an id
 * wins. A process-wide current pointer lets ResourceText reach the set, and the destructor clears
 * it only when it points at this object. A failed load is logged every time, but the warning
 * handler runs once per object.
 */
#include "base/ResourceLibraries.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/Version.h"

#include <cstring>

namespace orvik {

namespace {
// Not owned. Set by SetCurrent and read by ResourceText, which returns an empty string while it is
// null.
ResourceLibraries* current = nullptr;
}

ResourceLibraries::ResourceLibraries() = default;

ResourceLibraries::~ResourceLibraries() {
    if (current == this)
        current = nullptr;
}

ResourceLibraries* ResourceLibraries::Current() {
    return current;
}
void ResourceLibraries::SetCurrent(ResourceLibraries* libraries) {
    current = libraries;
}

std::string ResourceText(uint32_t id) {
    return current ? current->GetProductText(id) : std::string();
}

std::string ResourceLibraries::FileNameOf(const std::string& baseName) {
    return baseName + ResourceLibrary::kExtension;
}

bool ResourceLibraries::LoadOne(const std::string& baseName) {
    std::string fileName = FileNameOf(baseName);
    std::string path = FindResourceLibrary(fileName);
    auto lib = std::make_unique<ResourceLibrary>();
    // Stays the reason when no path is found, since Load is then never called to fill it.
    std::string error = "not found";
    if (!path.empty() && lib->Load(path, &error)) {
        libraries_.push_back(std::move(lib));
        return true;
    }
    LogMessage("ResourceLibraries: cannot load %s: %s\n", fileName.c_str(), error.c_str());
    // warned_ is never reset by Free or Load, so later failures in this object are only logged.
    if (!warned_) {
        warned_ = true;
        // The common library may be the one missing: its texts then read
        // empty and the file name alone still tells what is wrong.
        std::string text = GetProductText(kTextLibraryLoadFailed);
        std::string caption = GetProductText(kTextLibraryLoadCaption);
        if (caption.empty())
            caption = kProductName;
        std::string message = text.empty() ? fileName : text + " " + fileName;
        if (warn_)
            warn_(message, caption);
    }
    return false;
}

bool ResourceLibraries::Load(const std::string& language, int forceResolution, int screenWidth,
                             int screenHeight) {
    // A repeat call for the loaded language returns at once and ignores forceResolution and the
    // screen size, so the layout keeps its first values. An empty list, as after Free, forces a
    // reload.
    if (!libraries_.empty() && language == language_)
        return true;
    Free();
    language_ = language;
    // The language libraries load first, so their texts are found before the bitmap and screen
    // libraries. A failure stops the chain and leaves the libraries already loaded in place.
    if (!LoadOne("ResCom" + language) || !LoadOne("Res" + std::string("Qx") + language))
        return false;

    // With forceResolution 0, a 640 x 480 screen becomes 800 x 600 and gets ResCom800. A 1280 x
    // 1024 screen keeps its size and, being wider than 800, gets ResCom1024.
    int w = screenWidth, h = screenHeight;
    if (forceResolution == 1) {
        w = 800;
        h = 600;
    } else if (forceResolution == 2) {
        w = 1024;
        h = 768;
    } else if (w < 800) {
        w = 800;
        h = 600;
    }
    layoutWidth_ = w;
    layoutHeight_ = h;

    if (!LoadOne("ResComBmp"))
        return false;
    return LoadOne(w > 800 ? "ResCom1024" : "ResCom800");
}

void ResourceLibraries::Free() {
    libraries_.clear();
    language_.clear();
}

std::vector<std::string> ResourceLibraries::LoadedFiles() const {
    std::vector<std::string> out;
    for (auto& lib : libraries_)
        out.push_back(lib->Path());
    return out;
}

std::string ResourceLibraries::GetText(uint32_t id) const {
    for (auto& lib : libraries_)
        if (const std::string* t = lib->Text(id))
            return *t;
    return std::string();
}

std::string ResourceLibraries::GetProductText(uint32_t id) const {
    return SubstituteProductName(GetText(id));
}

const std::vector<uint8_t>* ResourceLibraries::Find(ResourceLibrary::Type type,
                                                    uint32_t number) const {
    for (auto& lib : libraries_)
        if (auto* p = lib->Find(type, number))
            return p;
    return nullptr;
}

const std::vector<uint8_t>* ResourceLibraries::Find(ResourceLibrary::Type type,
                                                    const std::string& name) const {
    for (auto& lib : libraries_)
        if (auto* p = lib->Find(type, name))
            return p;
    return nullptr;
}

const std::vector<uint8_t>* ResourceLibraries::FindBitmap(const std::string& name) const {
    return Find(ResourceLibrary::bitmap, name);
}

const std::vector<uint8_t>* ResourceLibraries::FindBitmap(uint32_t number) const {
    return Find(ResourceLibrary::bitmap, number);
}

const std::vector<uint8_t>* ResourceLibraries::FindData(uint32_t number) const {
    return Find(ResourceLibrary::data, number);
}

const std::vector<uint8_t>* ResourceLibraries::FindPalette() const {
    return Find(ResourceLibrary::palette, std::string("PALETTE"));
}

std::string SubstituteProductName(const std::string& text) {
    static const std::string token = "PRODUCT_TOKEN";
    std::string out = text;
    size_t pos = 0;
    // pos moves past the inserted name, so a name that itself contains the token is never replaced
    // again. An empty text comes back empty.
    while ((pos = out.find(token, pos)) != std::string::npos) {
        out.replace(pos, token.size(), kProductName);
        pos += strlen(kProductName);
    }
    return out;
}

} // namespace orvik
