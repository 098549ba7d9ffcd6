/*
 * Binds the titling library to title files. The constructor builds and sizes the library,
 * publishes this object as the instance and installs title renderers, which the destructor removes
 * only while it is still the instance. Loading reads the file into the fields through Serialize,
 * then hands the private data to the library. Saving takes the text and private data from the
 * library, adds a thumbnail and writes the archive. Renders reload when the path differs from
 * currentPath_, then draw from the thumbnail when its size allows, or else through the library.
 * Locked entry points may nest, since the mutex is recursive.
 */
#include "services/Titler.h"

#include "base/ResourceIds.h"
#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/SettingsBase.h"
#include "base/Version.h"
#include "imaging/Dib.h"
#include "imaging/DibScale.h"
#include "imaging/FileDib.h"
#include "model/Asset.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/fs/File.h"
#include "platform/fs/SafeFile.h"

#include <atomic>
#include <cstring>

namespace orvik {

ORVIK_IMPLEMENT_DYNAMIC(Titler, PersistentObject, kVersionableSchema | 1)

namespace {

// Names the live titler for the static helpers; the destructor clears it only while it still names
// that titler.
std::atomic<Titler*> instance{nullptr};

// What a graphic clip shows for a title file: the library's title through
// the titler, or a ".ttr" title image.
bool RenderGraphicTitle(Dib& picture, const std::string& path, int width, int height, int bits) {
    // Title files go to the titler only while one exists; any other path, and a title file with no
    // titler, is loaded as an image file.
    Titler* titler = Titler::Instance();
    if (titler && Titler::IsTitleFile(path))
        return titler->RenderTitle(picture, path, width, height, bits) != 0;
    RefPtr<FileDib> file = new FileDib;
    if (!file->LoadFromFile(path))
        return false;
    picture.TakeOver(*file);
    return true;
}

// The folder part of a path, with its separator.
std::string FolderPart(const std::string& path) {
    // Both separators count, so "a\b/c" gives "a\b/"; a name with neither gives an empty folder.
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

} // namespace

Titler::Titler() {
    // The library calls back into this object (Open, Save, Name and the rest) while it composes.
    library_ =
        std::make_unique<VantaUl>(kProductName, nullptr, static_cast<VantaUlCallback*>(this));
    // Without current settings the TV size stays at its 768 x 576 defaults.
    if (SettingsBase* settings = SettingsBase::Current()) {
        tvWidth_ = settings->Number(SettingsBase::Key::mixerVideoWidth);
        tvHeight_ = settings->Number(SettingsBase::Key::mixerVideoHeight);
    }
    if (!library_->SetAspectRatio(4, 3))
        LogLibraryFailure("SetAspectRatio");
    if (!library_->SetFileExtension(ResourceText(kTextTitleExtension),
                                    ResourceText(kTextTitleDescription)))
        LogLibraryFailure("SetFileExtension");
    // The buffer is formatted before each call, so a failure's log line names the sizes that call
    // was given.
    char operation[64];
    snprintf(operation, sizeof operation, "SetTvSize (%d, %d)", 768, 576);
    // The library is first set to 768 x 576, then to the settings' size; with no settings both
    // calls pass the same size.
    if (!library_->SetTvSize(768, 576))
        LogLibraryFailure(operation);
    snprintf(operation, sizeof operation, "SetTvSize (%d, %d)", tvWidth_, tvHeight_);
    if (!library_->SetTvSize(tvWidth_, tvHeight_))
        LogLibraryFailure(operation);
    image_ = new Dib;
    // The instance is set before the renderers are installed, because RenderGraphicTitle finds the
    // titler through it; a render arriving right after installation therefore already reaches this
    // titler.
    instance = this;
    GraphicAsset::SetTitleRenderer(&RenderGraphicTitle);
    // This renderer captures this object, which is why the destructor clears it.
    TheServices().titleFileRenderer = [this](Dib& picture, const std::string& path, int width,
                                             int height, int bits) {
        return RenderTitle(picture, path, width, height, bits) != 0;
    };
}

Titler::~Titler() {
    Titler* self = this;
    // Only the titler that the instance still names removes the hooks. Destroying an older titler
    // after a newer one was made therefore leaves the newer one's renderers in place.
    if (instance.compare_exchange_strong(self, nullptr)) {
        GraphicAsset::SetTitleRenderer(nullptr);
        TheServices().titleFileRenderer = nullptr;
    }
}

Titler* Titler::Instance() {
    return instance;
}

void Titler::LogLibraryFailure(const char* operation) {
    LogMessage("Vanta::%s: %s\n", operation, library_->GetErrorString().c_str());
}

bool Titler::IsTitleFile(const std::string& path) {
    if (path.empty())
        return false;
    File file;
    if (!file.Open(path, File::readOnly))
        return false;
    uint8_t magic[4];
    // A file shorter than the magic, or one whose read throws, is reported as no title file.
    try {
        if (file.Read(magic, sizeof magic) != sizeof magic)
            return false;
    } catch (const FileException&) {
        return false;
    }
    return std::memcmp(magic, kMagic, sizeof magic) == 0;
}

std::string Titler::MakeTitleName(const std::string& text) {
    // Blanks, tabs and line breaks are trimmed at both ends; an all-blank text finds no character
    // and gives an empty name.
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    std::string name =
        first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // Characters that cannot stand in file names are mapped one by one, e.g. "A: b?*" becomes "A-
    // b _".
    for (char& c : name) {
        switch (c) {
        case ':':
        case '/':
        case '|':
        case '\\':
            c = '-';
            break;
        case '?':
            c = ' ';
            break;
        case '*':
            c = '_';
            break;
        case '"':
            c = '\'';
            break;
        default:
            break;
        }
    }
    if (name.empty())
        name = ResourceText(kTextUntitled);
    SettingsBase* settings = SettingsBase::Current();
    // With no settings, or a graphic-file setting without a separator, the name stays bare.
    std::string folder = settings ? FolderPart(settings->GetGraphicFile()) : std::string();
    return folder + name;
}

void Titler::Serialize(Archive& ar) {
    // Storing writes the fields in the order the loading branch reads them, and the thumbnail
    // follows only when hasImage_ is set.
    if (ar.IsStoring()) {
        ar.Write(kMagic, sizeof kMagic);
        ar.WriteDword(kSchema);
        ar.WriteDword(keepPath_);
        ar.WriteDword(hasImage_);
        ar.WriteText(text_);
        ar.WriteCount(static_cast<uint32_t>(privateData_.size()));
        ar.Write(privateData_.data(), privateData_.size());
        if (hasImage_)
            image_->Serialize(ar);
        return;
    }
    // Read into temporaries: a damaged file leaves the title as it was.
    uint8_t magic[4];
    ar.Read(magic, sizeof magic);
    if (std::memcmp(magic, kMagic, sizeof magic) != 0)
        throw ArchiveException(ArchiveException::badClass, "not a title file");
    if (ar.ReadDword() != kSchema)
        throw ArchiveException(ArchiveException::badSchema, "title file schema");
    uint32_t keep = ar.ReadDword();
    uint32_t hasImage = ar.ReadDword();
    // The image flag decides whether a thumbnail follows, so only 0 and 1 are accepted.
    if (hasImage > 1)
        throw ArchiveException(ArchiveException::generic, "title file image flag");
    std::string text = ar.ReadText();
    uint32_t count = ar.ReadCount();
    ar.RequireBytes(count);
    std::vector<uint8_t> data(count);
    ar.Read(data.data(), count);
    // A fresh Dib is made even without a thumbnail, so after a load image_ never keeps the
    // previous title's picture.
    RefPtr<Dib> image = new Dib;
    if (hasImage) {
        image->Serialize(ar);
        // The thumbnail carries the title's alpha in its fourth byte.
        if (image->BitCount() != 32 || image->Width() <= 0)
            throw ArchiveException(ArchiveException::generic, "title thumbnail is not 32-bit");
    }
    // The fields change only here, after every read has succeeded.
    keepPath_ = keep;
    hasImage_ = hasImage;
    text_ = std::move(text);
    privateData_ = std::move(data);
    image_ = image;
}

std::string Titler::TextOfFile(const std::string& path) {
    // Follows the loading branch of Serialize up to the text and stops before the private data and
    // thumbnail; it takes no lock and needs neither the library nor a titler.
    File file;
    if (path.empty() || !file.Open(path, File::readOnly))
        return std::string();
    try {
        Archive ar(file, Archive::load);
        uint8_t magic[4];
        ar.Read(magic, sizeof magic);
        if (std::memcmp(magic, kMagic, sizeof magic) != 0 || ar.ReadDword() != kSchema)
            return std::string();
        ar.ReadDword(); // keep the path
        // The same image-flag check as Serialize, so a file that Serialize would refuse gives no
        // text here either.
        if (ar.ReadDword() > 1)
            return std::string();
        return ar.ReadText();
    } catch (const ArchiveException&) {
    } catch (const FileException&) {
    }
    return std::string();
}

int Titler::LoadTitle(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The path is cleared first, so after any failure below, the next render of any path reloads
    // it.
    currentPath_.clear();
    File file;
    if (path.empty() || !file.Open(path, File::readOnly)) {
        LogMessage("Titler::LoadFromFile can't open file\n");
        return 0;
    }
    // What the library holds now, given back when it refuses the new title.
    std::string oldText = text_;
    std::vector<uint8_t> oldData = privateData_;
    RefPtr<Dib> oldImage = image_;
    uint32_t oldHasImage = hasImage_, oldKeepPath = keepPath_;
    try {
        uint8_t magic[4];
        // A raw magic check returns 0 without logging. The file is then rewound, because Serialize
        // reads the magic itself.
        if (file.Read(magic, sizeof magic) != sizeof magic ||
            std::memcmp(magic, kMagic, sizeof magic) != 0)
            return 0;
        file.Seek(0);
        Archive ar(file, Archive::load);
        // Serialize changes the fields only after the whole file has read cleanly, so on an
        // exception they still hold the library's title.
        Serialize(ar);
    } catch (const ArchiveException& e) {
        LogMessage("Titler::LoadFromFile: %s\n", e.what());
        return 0;
    } catch (const FileException& e) {
        LogMessage("Titler::LoadFromFile: %s\n", e.what());
        return 0;
    }
    currentPath_ = path;
    library_->SetFilename(std::string());
    // An empty vector is passed as null with size 0.
    if (!library_->SetPrivateData(privateData_.empty() ? nullptr : privateData_.data(),
                                  privateData_.size())) {
        LogLibraryFailure("SetPrivateData");
        // The library did not take this title: the fields go back to the
        // title it still holds, and a later render of this file must not
        // take that title for this file's.
        text_ = std::move(oldText);
        privateData_ = std::move(oldData);
        image_ = oldImage;
        hasImage_ = oldHasImage;
        keepPath_ = oldKeepPath;
        currentPath_.clear();
        return 0;
    }
    return 1;
}

int Titler::SaveTitle(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The library is the source of truth when saving: its private data and text replace the fields
    // before they are written.
    const uint8_t* data = library_->GetPrivateData();
    uint32_t size = library_->GetPrivateDataSize();
    privateData_.assign(data, data + size);
    text_ = library_->GetTextString();
    // hasImage_ is cleared first, so RenderLocked skips the old thumbnail and draws through the
    // library. A thumbnail is written only when both that render and the copy into a fresh 32-bit
    // Dib succeed. Otherwise the file has none and image_ keeps its old picture.
    hasImage_ = 0;
    RefPtr<Dib> thumbnail = new Dib;
    if (RenderLocked(*thumbnail, imageWidth_, imageHeight_, 32)) {
        RefPtr<Dib> image = new Dib;
        if (image->Create(imageWidth_, imageHeight_, 32) && image->Copy(*thumbnail)) {
            image_ = image;
            hasImage_ = 1;
        }
    }
    SafeFile file;
    std::string error;
    if (path.empty() || !file.Open(path, &error)) {
        LogMessage("Titler::SaveTitle can't create file: %s\n", error.c_str());
        return 0;
    }
    // The file is committed only after the archive closed without a FileException; such an
    // exception aborts it.
    try {
        Archive ar(file, Archive::store);
        Serialize(ar);
        ar.Close();
    } catch (const FileException& e) {
        LogMessage("Titler::SaveTitle: %s\n", e.what());
        file.Abort();
        return 0;
    }
    if (!file.Commit(&error)) {
        LogMessage("Titler::SaveTitle can't save file: %s\n", error.c_str());
        return 0;
    }
    // currentPath_ changes only after a committed save, so renders of this path then use these
    // fields without reloading.
    currentPath_ = path;
    return 1;
}

void Titler::SetCurrentPath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    currentPath_ = path;
    // The library is given the same name, so it and currentPath_ name the same file.
    library_->SetFilename(path);
}

int Titler::LibraryRender(Dib& dib, int width, int height, bool alpha) {
    const uint8_t* packed = library_->Render(width, height);
    // A null result from the library is logged and gives 0.
    if (!packed) {
        LogLibraryFailure("Render");
        return 0;
    }
    RefPtr<Dib> rendered = new Dib;
    // The library's buffer is read as a bitmap header followed by its pixels and wrapped in a
    // temporary Dib. With `alpha` its alpha is extracted into dib, otherwise the picture is
    // copied.
    rendered->Attach(reinterpret_cast<BitmapInfoHeader*>(const_cast<uint8_t*>(packed)), nullptr);
    int ok = alpha ? dib.ExtractAlpha(*rendered) : dib.Copy(*rendered);
    rendered->Release();
    return ok ? 1 : 0;
}

int Titler::RenderLocked(Dib& dib, int width, int height, int bitCount) {
    // A zero width or height means the TV size and a zero depth means 24 bits, e.g. (0, 0, 0) with
    // no settings gives 768 x 576 at 24 bits.
    if (width == 0)
        width = tvWidth_;
    if (height == 0)
        height = tvHeight_;
    if (bitCount == 0)
        bitCount = 24;
    if (!dib.Create(width, height, bitCount))
        return 0;
    if (hasImage_ && image_ && !image_->IsEmpty()) {
        if (image_->Width() == width && image_->AbsHeight() == height)
            return dib.Copy(*image_) ? 1 : 0;
        // The thumbnail is scaled up to at most twice its size. For a 160 x 120 thumbnail, 320 x
        // 240 passes (160 >= 160, 120 >= 120), while 768 x 576 fails (160 < 384) and goes to the
        // library.
        if (image_->Width() >= width / 2 && image_->AbsHeight() >= height / 2) {
            // Scaled at the thumbnail's depth, then converted.
            RefPtr<Dib> scaled = new Dib;
            if (!scaled->Create(width, height, image_->BitCount()))
                return 0;
            DibScale(*scaled, *image_, 1);
            return dib.Copy(*scaled) ? 1 : 0;
        }
    }
    return LibraryRender(dib, width, height, false);
}

int Titler::RenderAlphaLocked(Dib& dib, int width, int height) {
    if (width == 0)
        width = tvWidth_;
    if (height == 0)
        height = tvHeight_;
    if (!dib.Create(width, height, 8))
        return 0;
    // The 8-bit mask gets a 256-step ramp from black to white, so each alpha value indexes its own
    // gray.
    dib.SetColorRamp(256, Rgb(0, 0, 0), Rgb(255, 255, 255));
    if (hasImage_ && image_ && !image_->IsEmpty()) {
        if (image_->Width() == width && image_->AbsHeight() == height)
            return dib.ExtractAlpha(*image_) ? 1 : 0;
        // The mask is taken from the thumbnail only when the thumbnail is at least the requested
        // size. For example, 80 x 60 is scaled from 160 x 120, while 320 x 240 goes to the
        // library.
        if (image_->Width() >= width && image_->AbsHeight() >= height) {
            RefPtr<Dib> alpha = new Dib;
            // The thumbnail's alpha is first extracted at the thumbnail's own size, then scaled
            // into dib.
            if (!alpha->Create(image_->Width(), image_->AbsHeight(), 8) ||
                !alpha->ExtractAlpha(*image_))
                return 0;
            DibScale(dib, *alpha, 1);
            return 1;
        }
    }
    return LibraryRender(dib, width, height, true);
}

int Titler::RenderTitle(Dib& dib, const std::string& path, int width, int height, int bitCount) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A path other than the loaded one is loaded under the lock. A failed load gives 0 and leaves
    // currentPath_ empty, so the next call tries again.
    if (path != currentPath_ && !LoadTitle(path))
        return 0;
    return RenderLocked(dib, width, height, bitCount);
}

int Titler::RenderTitleAlpha(Dib& dib, const std::string& path, int width, int height) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (path != currentPath_ && !LoadTitle(path))
        return 0;
    return RenderAlphaLocked(dib, width, height);
}

void Titler::SetBackgroundSource(int32_t track, Time time) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    backgroundTrack_ = track;
    backgroundTime_ = time;
}

void Titler::SetFrameSource(FrameSource source) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    frameSource_ = std::move(source);
}

void Titler::SetLibraryBackground() {
    Clip* clip = nullptr;
    Movie* movie = Movie::Current();
    // Only a title on track 1 gets a background: the first non-transition clip on track 0 whose
    // span holds backgroundTime_ (start inclusive, end exclusive).
    if (backgroundTrack_ == 1 && movie && movie->GetClipList()) {
        for (auto& c : movie->GetClipList()->GetClips()) {
            if (c->GetTrack() == 0 && !c->IsTransition() && c->GetStart() <= backgroundTime_ &&
                backgroundTime_ < c->GetEnd()) {
                clip = c.get();
                break;
            }
        }
    }
    if (clip && clip->GetAsset()) {
        RefPtr<Dib> frame = new Dib;
        Time offset = backgroundTime_ - clip->GetStart();
        // The frame is made at the thumbnail size and set to 0 before the frame source, or the
        // asset's thumbnail picture, draws into it.
        bool ok = frame->Create(imageWidth_, imageHeight_, 24);
        if (ok) {
            frame->Set(0);
            ok = frameSource_ ? frameSource_(*frame, *clip, offset)
                              : clip->GetAsset()->CreatePicon(frame.get(), clip, offset) != 0;
        }
        // Only a non-empty 24-bit result is handed over, as header and pixels in one block; every
        // other case falls through to an empty background.
        if (ok && frame->BitCount() == 24 && !frame->IsEmpty()) {
            size_t size = static_cast<size_t>(frame->HeaderSize()) + frame->ImageSize();
            if (!library_->SetBackground(reinterpret_cast<const uint8_t*>(frame->Header()), size))
                LogLibraryFailure("SetBackground");
            return;
        }
    }
    library_->SetBackground(nullptr, 0);
}

std::string Titler::ComposeAndSave() {
    // Cleared before composing, so afterwards it tells whether the library's Save callback ran
    // during this composition.
    savedByLibrary_ = false;
    int composed = library_->Compose();
    // A zero result from Compose makes no working file and gives an empty path.
    if (!composed)
        return std::string();
    AssetManager* assets = AssetManager::Instance();
    if (!assets) {
        LogMessage("Titler::Compose: no working-file folder\n");
        return std::string();
    }
    // The working file takes the title file extension.
    std::string path =
        assets->NewWorkingFileName(assets->Folder(), "title" + ResourceText(kTextTitleExtension));
    // The composed title is saved from the library's state, so an empty path is returned when that
    // save fails.
    return SaveTitle(path) ? path : std::string();
}

std::string Titler::NewTitle() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The background comes from the last SetBackgroundSource and is set before the library
    // composes.
    SetLibraryBackground();
    text_.clear();
    privateData_.clear();
    hasImage_ = 0;
    // A fresh Dib replaces the thumbnail, so nothing of the previous title can be rendered from
    // it.
    image_ = new Dib;
    if (!library_->SetPrivateData(nullptr, 0))
        LogLibraryFailure("SetPrivateData");
    // Clearing the path makes the next render of any file reload it.
    SetCurrentPath(std::string());
    return ComposeAndSave();
}

std::string Titler::EditTitle(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    SetLibraryBackground();
    // A file that cannot be loaded ends the edit before the library composes anything.
    if (!LoadTitle(path))
        return std::string();
    return ComposeAndSave();
}

std::string Titler::GetText() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return text_;
}

std::string Titler::GetCurrentPath() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return currentPath_;
}

std::string Titler::GetSavedName() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return savedName_;
}

bool Titler::SavedByLibrary() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return savedByLibrary_;
}

bool Titler::HasImage() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return hasImage_ != 0;
}

// Every query is answered with 1.
int Titler::Query(int) {
    return 1;
}

int Titler::Grab() {
    // Grabbing is logged and refused with 0.
    LogMessage("Titler::Grab invoked\n");
    return 0;
}

int Titler::Open(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // On success the path becomes both currentPath_ and the library's file name; a failed load
    // leaves currentPath_ empty.
    int result = LoadTitle(path);
    if (result)
        SetCurrentPath(path);
    return result;
}

int Titler::Save(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A save by the library records the path as the saved name and sets savedByLibrary_, which
    // ComposeAndSave cleared before composing.
    int result = SaveTitle(path);
    if (result) {
        SetCurrentPath(path);
        savedName_ = path;
        savedByLibrary_ = true;
    }
    return result;
}

std::string Titler::Name() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    savedName_ = currentPath_;
    std::string text = library_->GetTextString();
    // The saved name defaults to the current path. With no path, or a keep-path flag of 0, it is
    // built from the library's text instead, e.g. "  Q&A?  " gives "Q&A " after the graphic
    // folder.
    if (currentPath_.empty() || keepPath_ == 0) {
        // An empty text still names the title "Untitled".
        std::string name = MakeTitleName(text);
        if (!name.empty())
            savedName_ = name;
    }
    return savedName_;
}

bool Titler::DibIsLibraryTitle(const std::string& path) {
    // A title file counts as a library title only while a titler exists.
    return Instance() && IsTitleFile(path);
}

int Titler::DibLoadTitle(Dib& dib, const std::string& path, int width, int height, int bitCount) {
    Titler* titler = Instance();
    if (!titler) {
        LogMessage("Dib::LoadTitle: no titler\n");
        return 0;
    }
    return titler->RenderTitle(dib, path, width, height, bitCount);
}

int Titler::DibLoadTitleAlpha(Dib& dib, const std::string& path, int width, int height) {
    Titler* titler = Instance();
    if (!titler) {
        LogMessage("Dib::LoadTitleAlpha: no titler\n");
        return 0;
    }
    return titler->RenderTitleAlpha(dib, path, width, height);
}

bool Titler::DibIsTitle(const std::string& path) {
    // Either a library title or any title image kind that FileDib recognises.
    return DibIsLibraryTitle(path) || FileDib::GetTitleImageKind(path) != FileDib::notTitleImage;
}

int Titler::DibLoadAlpha(Dib& dib, const std::string& path) {
    // Library titles give their mask at the TV size (0, 0); other files are read through
    // LoadTtrAlpha.
    if (DibIsLibraryTitle(path))
        return Instance()->RenderTitleAlpha(dib, path, 0, 0);
    RefPtr<FileDib> file = new FileDib;
    if (!file->LoadTtrAlpha(path))
        return 0;
    dib.TakeOver(*file);
    return 1;
}

} // namespace orvik
