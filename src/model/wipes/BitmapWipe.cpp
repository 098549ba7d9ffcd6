/*
 * Loads a wipe picture and turns it into the grey pattern of a frame. The picture comes from the
 * resource libraries when a resource number is set, else from the stored path, and failing that
 * from a file of the same name in the wipe folder. The picture is brought to a depth the scaler
 * accepts, scaled into the frame image, and inverted when it came from a file. The stored path is
 * guarded by its own mutex, because loading may rewrite it; the wipe folder is one process-wide
 * value kept in the services under a separate lock.
 */
#include "model/wipes/BitmapWipe.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "imaging/DibScale.h"
#include "platform/archive/Archive.h"
#include "platform/fs/Places.h"

#include <filesystem>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(BitmapWipe, Wipe, kVersionableSchema | 1)

namespace {

// Reads a picture file, quietly when there is none. Only plain files: a
// project may name a device or a pipe.
bool LoadPicture(Dib& picture, const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) &&
           picture.LoadFromFile(path);
}

} // namespace

// Reads the other wipe's path through GetPath so that its lock is held during the copy.
BitmapWipe::BitmapWipe(const BitmapWipe& other)
    : Wipe(other), path_(other.GetPath()), resourceNumber_(other.resourceNumber_) {}

std::string BitmapWipe::GetPath() const {
    std::lock_guard<std::mutex> hold(pathLock_);
    return path_;
}

std::string BitmapWipe::WipeFolder() {
    Services& s = TheServices();
    std::lock_guard<std::mutex> hold(s.wipeFolderLock);
    // An empty folder setting means the default folder.
    return s.wipeFolder.empty() ? JoinPath(Places::ProgramFolder(), "Wipes") : s.wipeFolder;
}

void BitmapWipe::SetWipeFolder(const std::string& folder) {
    Services& s = TheServices();
    std::lock_guard<std::mutex> hold(s.wipeFolderLock);
    s.wipeFolder = folder;
}

void BitmapWipe::OwnFields(FieldVisitor& v) {
    // The lock is held through the visit so that a correction made during loading cannot change
    // the path mid-field.
    std::lock_guard<std::mutex> hold(pathLock_);
    v.Field("path", path_);
    v.Field("resourceNumber", resourceNumber_);
}

std::string BitmapWipe::GetName() const {
    std::string name = GetEffectNumber() > 0 ? ResourceText(GetEffectNumber()) : std::string();
    if (!name.empty())
        return name;
    // A file titled "03_Stars" gives the name "Stars"; a title without "_" is used whole.
    std::string title = FileTitleWithoutExtension(GetPath());
    size_t mark = title.find('_');
    return mark == std::string::npos ? title : title.substr(mark + 1);
}

int BitmapWipe::CreateAlphaDib(Dib& image) {
    RefPtr<Dib> picture = new Dib;
    bool fromFile = false;
    // A nonzero resource number takes precedence, and the path is not consulted at all.
    if (resourceNumber_ != 0) {
        const ResourceLibraries* libs = Dib::GetResourceLibraries();
        if (!libs)
            libs = ResourceLibraries::Current();
        const uint32_t number = static_cast<uint32_t>(resourceNumber_);
        if (!libs || !libs->FindBitmap(number) || !picture->LoadResource(number)) {
            LogMessage("BitmapWipe::Can't load resource %d\n", resourceNumber_);
            return 0;
        }
    } else {
        std::string path = GetPath();
        if (!LoadPicture(*picture, path)) {
            // The project may come from another machine: the wipe folder of
            // this one may hold the same picture.
            std::string local = JoinPath(WipeFolder(), FileNameOf(path));
            // A path with no file name has nothing to look for in the wipe folder.
            if (FileNameOf(path).empty() || !LoadPicture(*picture, local)) {
                LogMessage("BitmapWipe::Can't load file %s\n", path.c_str());
                return 0;
            }
            std::lock_guard<std::mutex> hold(pathLock_);
            // The path now names the local copy, so later loads and saves use it.
            path_ = local;
        }
        fromFile = true;
    }
    // The scaler maps 4- to 24-bit pictures to grey; others go through 24 bits.
    const int bits = picture->BitCount();
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24) {
        RefPtr<Dib> wide = new Dib;
        if (!wide->Create(picture->Width(), picture->AbsHeight(), 24) || !wide->Copy(*picture)) {
            LogMessage("BitmapWipe::Can't convert the picture\n");
            return 0;
        }
        picture = wide;
    }
    DibScale scale(image, *picture, 1);
    // A negative mode means the scaler could not map the picture into the frame.
    if (scale.ModeUsed() < 0)
        return 0;
    // Only file pictures are inverted, which makes a file's dark areas change first.
    if (fromFile)
        image.Invert();
    return 1;
}

} // namespace orvik
