/*
 * A source tape holds one captured video's path, opens its video and audio media on demand, and
 * owns an optional sync record and the list of scenes cut from the video. The scene list is stored
 * beside the video in a scene file with the same stem. WriteSceneFile archives a header, this tape
 * and the scenes. ReadSceneFile reads the same layout back, rebinds every scene to the tape read
 * from the file and moves its sync here. TakeSync reads the scene file only to extract the sync,
 * then drops the scene list.
 */
#include "model/SourceTape.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "base/Version.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Scene.h"
#include "model/TapeSync.h"
#include "platform/archive/Archive.h"
#include "platform/fs/File.h"
#include "platform/fs/Places.h"
#include "platform/fs/SafeFile.h"
#include "platform/gui/UserInterface.h"

namespace orvik {

// Archived with schema 2 of the versionable scheme.
ORVIK_IMPLEMENT_SERIAL(SourceTape, RefObject, kVersionableSchema | 2)

namespace {
// Used when no resource library is loaded (tools, tests).
constexpr const char* kFallbackSceneExtension = ".scn";
} // namespace

SourceTape::SourceTape() = default;

SourceTape::SourceTape(const std::string& fileName, int32_t tapeValue)
    : fileName_(fileName), tapeValue_(tapeValue) {}

// A copy takes the same media file handles and header word, but starts with no sync and no scene
// list.
SourceTape::SourceTape(const SourceTape& other)
    : RefObject(other), fileName_(other.fileName_), tapeValue_(other.tapeValue_),
      videoFile_(other.videoFile_), audioFile_(other.audioFile_), headerWord_(other.headerWord_) {}

SourceTape::~SourceTape() = default;

void SourceTape::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

void SourceTape::Fields(FieldVisitor& v) {
    // The archive order is the file name, then the tape value, then the sync.
    v.Field("fileName", fileName_);
    v.Field("tapeValue", tapeValue_);
    v.Object("sync", sync_, int64_t{sync_ ? 1 : 0});
}

void SourceTape::SetFileName(const std::string& path) {
    // Both handles are dropped, so the next Get call opens the file under the new name.
    fileName_ = path;
    videoFile_ = nullptr;
    audioFile_ = nullptr;
}

MediaFile* SourceTape::GetVideoFile() {
    // The video is reopened when missing or invalid; null is returned unless it ends up open.
    if (!videoFile_ || !videoFile_->IsValid())
        videoFile_ = OpenMediaFile(fileName_, 0, 0);
    return videoFile_ && videoFile_->IsOpen() ? videoFile_.get() : nullptr;
}

MediaFile* SourceTape::GetAudioFile() {
    if (!audioFile_ || !audioFile_->IsValid())
        audioFile_ = OpenMediaFile(fileName_, 1, 0);
    return audioFile_ && audioFile_->IsOpen() ? audioFile_.get() : nullptr;
}

void SourceTape::CloseMedia() {
    if (videoFile_)
        videoFile_->Close();
    if (audioFile_)
        audioFile_->Close();
    // Dropping the references after closing makes the next Get call open the files afresh.
    videoFile_ = nullptr;
    audioFile_ = nullptr;
}

void SourceTape::SetSync(std::unique_ptr<TapeSync> sync) {
    sync_ = std::move(sync);
}

std::unique_ptr<TapeSync> SourceTape::DropSync() {
    // Ownership moves to the caller, and the tape is left without a sync.
    return std::move(sync_);
}

ClipList* SourceTape::GetSceneList() const {
    return scenes_.get();
}

void SourceTape::SetSceneList(ClipList* list) {
    scenes_ = list;
}

std::string SourceTape::SceneFilePath() const {
    std::string ext = ResourceText(kTextSceneExtension);
    if (ext.empty())
        ext = kFallbackSceneExtension;
    // Everything before the extension reported by ExtensionOf is kept, so the scene file sits
    // beside the video under the same stem; a name without an extension simply gets the scene
    // extension appended.
    std::string path = NormalizeSeparators(fileName_);
    std::string oldExt = ExtensionOf(path);
    return path.substr(0, path.size() - oldExt.size()) + ext;
}

bool SourceTape::WriteSceneFile() {
    std::string path = SceneFilePath();
    // Without a scene list nothing is written, and the result is false.
    if (!scenes_) {
        LogMessage("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return false;
    }
    SafeFile file;
    // The file goes through SafeFile and is committed only after the archive has closed without
    // error.
    if (!file.Open(path)) {
        LogMessage("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return false;
    }
    // The scenes refer to a light copy of this tape, written once inside the
    // first scene; the tape in the header is this one.
    RefPtr<SourceTape> copy = new SourceTape(*this);
    for (auto& clip : scenes_->GetClips()) {
        if (Scene* scene = DynamicCast<Scene>(clip->GetAsset()))
            scene->SetTape(copy.get());
        else
            LogMessage("SourceTape::WriteSceneFile: not a Scene!\n");
    }
    try {
        Archive ar(file, Archive::store);
        // The layout is magic, version, header word, tape object and scene list; ReadSceneFile
        // expects exactly this order.
        ar.WriteDword(kSceneFileMagic);
        ar.WriteWord(kSceneFileVersion);
        ar.WriteWord(headerWord_);
        ar.WriteObject(this);
        scenes_->Serialize(ar);
        ar.Close();
    } catch (const std::exception& e) {
        LogMessage("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return false;
    }
    if (!file.Commit()) {
        LogMessage("SourceTape::WriteSceneFile %s failed\n", path.c_str());
        return false;
    }
    return true;
}

bool SourceTape::ReadSceneFile() {
    std::string path = SceneFilePath();
    File file;
    // A missing or empty file gives false with no message, and leaves the current list and sync
    // untouched.
    if (!file.Open(path, File::readOnly) || file.GetLength() == 0)
        return false;
    // The old list and sync are replaced before reading. The orphan mark lets the catch release
    // objects made by a partial load.
    scenes_ = new ClipList;
    sync_.reset();
    uint64_t mark = RefObject::OrphanMark();
    try {
        Archive ar(file, Archive::load);
        if (ar.ReadDword() != kSceneFileMagic)
            throw ArchiveException(ArchiveException::badClass, "not a scene file");
        uint16_t version = ar.ReadWord();
        // Only versions 3 and 4 are read; any other version counts as damage.
        if (version < 3 || version > 4)
            throw ArchiveException(ArchiveException::badSchema,
                                   "scene file version " + std::to_string(version));
        headerWord_ = ar.ReadWord();
        RefPtr<SourceTape> read = ar.ReadObjectOf<SourceTape>();
        if (!read)
            throw ArchiveException(ArchiveException::badClass, "a scene file without its tape");
        scenes_->Serialize(ar);

        // The read tape takes this tape's path, so the scenes open the video named here and not
        // the path stored in the file.
        read->fileName_ = fileName_;
        read->headerWord_ = headerWord_;
        // The tape value and sync come from the file.
        tapeValue_ = read->tapeValue_;
        sync_ = std::move(read->sync_);
        for (auto& clip : scenes_->GetClips()) {
            // Selection and marks are not kept from the file.
            clip->SetSelected(false);
            clip->SetMarked(false);
            if (Scene* scene = DynamicCast<Scene>(clip->GetAsset()))
                scene->SetTape(read.get());
            else
                LogMessage("SourceTape::ReadSceneFile: not a Scene!\n");
        }
    } catch (const std::exception& e) {
        // A damaged file never leaves a half-read list. The scenes are built
        // anew from the video by whoever reads the file (the album), so the
        // user is told why the scenes come back as found, not as edited.
        LogMessage("SourceTape::ReadSceneFile %s failed\n", path.c_str());
        LogMessage("SourceTape::ReadSceneFile: %s\n", e.what());
        scenes_->RemoveAll();
        RefObject::ReleaseOrphansSince(mark);
        UserInterface::Current().MessageBox(
            "The scene file " + path + " is damaged (" + e.what() + "); the scenes of " +
                FileNameOf(fileName_) + " will be found again.",
            kProductName, UserInterface::ok, UserInterface::warning);
        return false;
    }
    return true;
}

std::unique_ptr<TapeSync> SourceTape::TakeSync() {
    // The result of reading is ignored. When the file cannot be opened the existing sync is
    // returned; when it is damaged the sync was reset and null is returned. The scene list is
    // dropped in either case.
    ReadSceneFile();
    scenes_ = nullptr;
    return std::move(sync_);
}

} // namespace orvik
