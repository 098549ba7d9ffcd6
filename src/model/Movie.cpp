/*
 * Holds the movie project document: its clip list, timeline view range, file path and save state,
 * plus one process-wide current movie. Saving goes through Write, which refuses a project that
 * lost embedded media, stores media paths against the project, serializes into a SafeFile and
 * commits it. Opening reads a whole body into a separate list before any clip is replaced, then
 * resolves media against the folder it was opened from. View work goes to the attached MovieView
 * or, without one, to a shared default view. The file also fills volume envelopes, relinks missing
 * media and gives scenes of one file a single tape.
 */
#include "model/Movie.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "base/SettingsBase.h"
#include "base/Version.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/MediaPaths.h"
#include "model/MovieView.h"
#include "model/Scene.h"
#include "model/SourceTape.h"
#include "model/TapeSync.h"
#include "model/VolumeList.h"
#include "platform/archive/Archive.h"
#include "platform/fs/File.h"
#include "platform/fs/Places.h"
#include "platform/fs/SafeFile.h"
#include "platform/gui/UserInterface.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Movie, RefObject, kVersionableSchema | 1)

namespace {

// The movie Current returns; the destructor of that movie clears it, so Current does not answer a
// destroyed movie.
Movie* current = nullptr;

// A path without a folder goes into the movie folder; a relative one is
// taken from the current folder.
std::string CompletePath(const std::string& path) {
    std::string full = NormalizeSeparators(path);
    // Example: "trip.mov" goes into the movie folder, while "work/trip.mov" is made absolute from
    // the current folder and normalized; an absolute path, or a relative one whose lookup fails,
    // returns as it is.
    if (FolderOf(full).empty())
        return JoinPath(Movie::MovieFolder(), full);
    if (full[0] != '/') {
        std::error_code ec;
        std::string abs = std::filesystem::absolute(full, ec).lexically_normal().string();
        if (!ec)
            return abs;
    }
    return full;
}
// The target of View() while no view is attached, so each call there has an object to act on.
MovieView noView;

// Shows the wait cursor for as long as it lives.
struct WaitCursor {
    // As a scoped object it resets the cursor on every way out of Write and OpenFromFile,
    // exceptions included.
    WaitCursor() { UserInterface::Current().SetWaitCursor(true); }
    ~WaitCursor() { UserInterface::Current().SetWaitCursor(false); }
};

} // namespace

Movie::Movie() : clipList_(new ClipList) {}

Movie::~Movie() {
    if (current == this)
        current = nullptr;
}

Movie* Movie::Current() {
    return current;
}
void Movie::MakeCurrent() {
    current = this;
}

MovieView& Movie::View() const {
    return view_ ? *view_ : noView;
}

Time Movie::GetDuration() const {
    return clipList_->GetEnd();
}

Time Movie::GetPosition() const {
    return View().GetPosition();
}

void Movie::SetPosition(Time time) {
    View().SetPosition(time);
}

void Movie::SetModifiedFlag(bool modified) {
    // An unchanged flag returns at once, so the title update and repaint happen only on a real
    // change.
    if (modified == modified_)
        return;
    modified_ = modified;
    View().UpdateFrameTitle();
    View().RepaintMovieWindow();
}

void Movie::ValidViewRange(double& start, double& span) {
    // Example: a negative or NaN start becomes 0; a NaN or infinite span becomes kNewViewSpan, a
    // span below kMinViewSpan is raised to it, and larger spans pass unchanged.
    if (!std::isfinite(start) || start < 0)
        start = 0;
    if (!std::isfinite(span))
        span = kNewViewSpan;
    else if (span < kMinViewSpan)
        span = kMinViewSpan;
}

void Movie::SetViewRange(double start, double span) {
    ValidViewRange(start, span);
    viewStart_ = start;
    viewSpan_ = span;
}

void Movie::RestoreTimelineView() {
    View().RestoreTimelineView(viewStart_, viewSpan_);
}

std::string Movie::MovieFolder() {
    // The folder of the last movie file in the settings wins; without settings, or when that file
    // has no folder, the videos folder is used.
    if (SettingsBase* s = SettingsBase::Current()) {
        std::string last = s->GetMovieFile();
        std::string folder = FolderOf(last);
        if (!folder.empty())
            return folder;
    }
    return Places::VideosFolder();
}

std::string Movie::DefaultTitle() {
    std::string title = ResourceText(kTextUntitled);
    return title.empty() ? std::string("Untitled") : title;
}

// The second argument is ignored. An empty path clears the path and shows the default title
// without touching the settings or repainting; any other path is completed, remembered as the last
// movie file and repaints the window.
void Movie::SetPath(const std::string& path, bool) {
    if (path.empty()) {
        pathName_.clear();
        title_ = DefaultTitle();
    } else {
        std::string full = CompletePath(path);
        pathName_ = full;
        title_ = FileNameOf(full);
        if (SettingsBase* s = SettingsBase::Current())
            s->SetMovieFile(full);
        View().RepaintMovieWindow();
    }
    View().UpdateFrameTitle();
    View().MoviePathChanged(pathName_);
}

void Movie::AdoptPath(const std::string& path) {
    // An empty path passes the default title to SetPath, which completes it into the movie folder,
    // so pathName_ is not empty while hasFile_ stays false. The movie is marked modified since its
    // contents are not in that file yet.
    SetPath(path.empty() ? DefaultTitle() : path);
    hasFile_ = !path.empty() && IsReadableFile(pathName_);
    SetModifiedFlag(true);
}

void Movie::ResetMovie() {
    clipList_->RemoveAll();
    SetPosition(0);
    pathName_.clear();
    title_ = DefaultTitle();
    // Set directly rather than through SetModifiedFlag, so no repaint happens here; SetPath below
    // updates the frame title.
    modified_ = false;
    hasFile_ = false;
    savedPath_.clear();
    // The new document gets a path in the movie folder under the default title, though hasFile_
    // stays false.
    SetPath(title_);
    frameSizeWarning_ = 0;
    lostMedia_.clear();
}

void Movie::Serialize(Archive& ar) {
    // Storing works on copies because BodyFields takes references for both directions; options and
    // position come from the view.
    if (!ar.IsLoading()) {
        uint32_t options = View().GetPlayeeOptions();
        int32_t position = GetPosition();
        std::string path = pathName_;
        double start = viewStart_, span = viewSpan_;
        StoringFields v(ar);
        BodyFields(v, *clipList_, options, position, path, start, span);
        return;
    }
    // Read whole before anything of the document changes.
    RefPtr<ClipList> list = new ClipList;
    std::string path;
    double start = 0, span = 0;
    // If ReadBody throws, the clips, path and view range stay as they were, since nothing is
    // assigned before it returns.
    ReadBody(ar, *list, path, start, span);
    clipList_->RemoveAll();
    // Clips are added into the existing list object, and Relink runs once after all of them are
    // in.
    for (auto& clip : list->GetClips())
        clipList_->Add(clip.get());
    clipList_->Relink();
    ValidViewRange(start, span);
    viewStart_ = start;
    viewSpan_ = span;
    SetPath(path);
    hasFile_ = !pathName_.empty() && FileExists(pathName_);
    // Our own record of a movie (undo of an open) names its working files:
    // what that project lost when it was opened is still lost.
    auto lost = lostByPath_.find(pathName_);
    // Looked up by the path just restored, so a project with no record clears any losses of the
    // previous one.
    if (lost != lostByPath_.end())
        lostMedia_ = lost->second;
    else
        lostMedia_.clear();
}

void Movie::ReadBody(Archive& ar, ClipList& into, std::string& path, double& start, double& span) {
    uint32_t options = 0;
    int32_t position = 0;
    LoadingFields v(ar);
    BodyFields(v, into, options, position, path, start, span);
}

// One field order serves loading and storing. A read identifier or schema that differs from the
// expected word, or a non-zero embedded word, throws and ends the load.
void Movie::BodyFields(FieldVisitor& v, ClipList& clips, uint32_t& options, int32_t& position,
                       std::string& path, double& start, double& span) {
    uint32_t identifier = kIdentifier;
    v.Field("identifier", identifier, [](uint32_t read) {
        if (read != kIdentifier)
            throw ArchiveException(ArchiveException::badClass, "not a movie project");
    });
    uint32_t schema = kSchemaWord;
    v.Field("schema", schema, [](uint32_t read) {
        if (read != kSchemaWord)
            throw ArchiveException(ArchiveException::badSchema,
                                   "a movie project of another version");
    });
    v.Nested(clips);
    v.Field("options", options);   // the preview item's option word
    v.Field("position", position); // the preview position when saved
    v.Field("path", path);
    v.Field("viewStart", start);
    v.Field("viewSpan", span);
    uint32_t embedded = 0;
    v.Field("embedded", embedded, [](uint32_t read) {
        if (read != 0)
            throw ArchiveException(ArchiveException::badClass, "embedded document items");
    });
}

bool Movie::SaveToFile(const std::string& path) {
    // The movie folder is ours to make on a fresh machine.
    if (FolderOf(NormalizeSeparators(path)).empty())
        Places::EnsureFolder(MovieFolder());
    std::string full = CompletePath(path);
    // The file is both the target and the project path, so media are stored against the folder
    // where it is saved.
    if (!Write(full, full))
        return false;
    // The document's state changes only after a successful write; a failed save keeps the old
    // path, hasFile_ and modified flag.
    SetPath(full);
    hasFile_ = true;
    SetModifiedFlag(false);
    return true;
}

bool Movie::SaveCopyTo(const std::string& path) {
    // A new movie's copy names no project: the default title is no file.
    return Write(CompletePath(path), hasFile_ ? pathName_ : std::string());
}

bool Movie::Write(const std::string& full, const std::string& projectPath) {
    WaitCursor wait;
    lastError_.clear();
    // A project that could not unpack its media when it was opened would be
    // saved without them: refused, so the file that holds them stays whole.
    if (!lostMedia_.empty()) {
        lastError_ = "the project lost its embedded media when it was opened (" + LostMediaText() +
                     "); saving would drop them: make room for the working files and open the "
                     "project again";
        LogMessage("Movie::SaveToFile %s refused: %s\n", full.c_str(), lastError_.c_str());
        return false;
    }
    SafeFile file;
    std::string error;
    if (!file.Open(full, &error)) {
        LogMessage("Movie::SaveToFile can't open file\n");
        // The callers name the file: the reason alone.
        const std::string named = full + ": ";
        // Example: for /m/a.mov the error "/m/a.mov: disk full" becomes "disk full"; an error
        // without that prefix is kept whole.
        lastError_ = error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
        return false;
    }
    // Media are stored absolute, those beside or below the project spelled
    // under its folder, so that a moved project folder finds them.
    StoreMediaPaths(*clipList_, projectPath);
    UnifyTapes(*clipList_, false);
    // The saved path is the project's: the file's own place for a save, the
    // document's for a copy (an autosave), which a recovery takes back.
    std::string oldPath = pathName_;
    // Serialize stores pathName_ as the project's path, so it is swapped only around that call and
    // put back on both the success and the failure path.
    pathName_ = projectPath;
    try {
        Archive ar(file, Archive::store, this);
        ar.SetPurpose(Archive::projectSave);
        // saving_ is true only while Serialize runs and is cleared on both ways out of the try
        // block.
        saving_ = true;
        Serialize(ar);
        saving_ = false;
        ar.Close();
    } catch (const std::exception& e) {
        saving_ = false;
        pathName_ = oldPath;
        LogMessage("Movie::SaveToFile %s failed: %s\n", full.c_str(), e.what());
        lastError_ = e.what();
        return false; // the SafeFile removes the partial file
    }
    pathName_ = oldPath;
    // A failed commit still returns false with its message in lastError_; pathName_ has already
    // been restored.
    if (!file.Commit(&error)) {
        LogMessage("Movie::SaveToFile %s failed: %s\n", full.c_str(), error.c_str());
        lastError_ = error;
        return false;
    }
    return true;
}

bool Movie::OpenFromFile(const std::string& path) {
    WaitCursor wait;
    lastError_.clear();
    File file;
    std::string error;
    if (!file.Open(path, File::readOnly, &error)) {
        LogMessage("Movie::OpenFromFile can't open file\n");
        lastError_ = error;
        return false;
    }
    RefPtr<ClipList> list = new ClipList;
    std::string storedPath;
    double start = 0, span = 0;
    // Taken before anything is read; on failure the list is emptied and ReleaseOrphansSince is
    // called with it.
    uint64_t mark = RefObject::OrphanMark();
    std::vector<std::string> lost;
    try {
        Archive ar(file, Archive::load, this);
        ar.SetPurpose(Archive::otherStream);
        ReadBody(ar, *list, storedPath, start, span);
        // Taken while the archive is still open; a non-empty list makes later saves of this
        // project refuse.
        lost = ar.Losses();
    } catch (const std::exception& e) {
        LogMessage("Movie::OpenFromFile %s: %s\n", path.c_str(), e.what());
        lastError_ = e.what();
        list->RemoveAll();
        RefObject::ReleaseOrphansSince(mark);
        return false;
    }
    // The document's list changes only after a complete read, so a failed open keeps the previous
    // project whole.
    clipList_->RemoveAll();
    for (auto& clip : list->GetClips())
        clipList_->Add(clip.get());
    clipList_->Relink();
    ValidViewRange(start, span);
    viewStart_ = start;
    viewSpan_ = span;
    // The file's own place, not the path stored in it, is the document's.
    SetPath(path);
    // The path stored inside the file is kept as savedPath_ and serves below as the saved project
    // when resolving media.
    savedPath_ = storedPath;
    hasFile_ = true;
    // A project folder that was copied or moved plays the media it holds
    // from its new place.
    ResolveMediaPaths(*clipList_, storedPath, pathName_);
    UnifyTapes(*clipList_, false);
    // Set directly: resolving paths renames assets, but an opened project starts unmodified.
    modified_ = false;
    // Temporary files of saves to this project that were killed or crashed.
    SafeFile::RemoveAbandoned(pathName_);
    // Losses are also kept per path, so a later Serialize load of this project restores them; a
    // clean open forgets any earlier record for that path.
    lostMedia_ = lost;
    if (lost.empty()) {
        lostByPath_.erase(pathName_);
        return true;
    }
    lostByPath_[pathName_] = lost;
    LogMessage("Movie::OpenFromFile %s: embedded media not unpacked: %s\n", path.c_str(),
               LostMediaText().c_str());
    return true;
}

// Empty when nothing was lost, so a caller shows it only when it has text.
std::string Movie::LostMediaWarning(const std::string& path) const {
    if (lostMedia_.empty())
        return std::string();
    return path + ": the media embedded in this project could not be unpacked (" + LostMediaText() +
           "). The project is shown without them and will not be saved over; make room for "
           "the working files and open it again.";
}

// Joins the lost items with "; " and no separator at the ends; empty when nothing was lost.
std::string Movie::LostMediaText() const {
    std::string text;
    for (const std::string& what : lostMedia_)
        text += (text.empty() ? "" : "; ") + what;
    return text;
}

void Movie::NoteFrameSizeMismatch() {
    // frameSizeWarning_ goes from 0 to 1 on the first mismatch and from 1 to 2 when shown, so the
    // warning shows at most once until ResetMovie sets it back to 0.
    if (frameSizeWarning_ == 0)
        frameSizeWarning_ = 1;
}

bool Movie::ShowFrameSizeWarning() {
    if (frameSizeWarning_ != 1)
        return false;
    frameSizeWarning_ = 2;
    return true;
}

std::string Movie::FrameSizeWarningText() {
    return ResourceText(52105);
}

// Only tracks 0, 1, 3 and 4 take clips. A list spanning several tracks uses its first clip's track
// instead of the requested one; an empty list is refused and gets no reason.
bool Movie::CanPlace(const ClipList& list, Time time, int track, std::string& reason) {
    if (list.IsEmpty())
        return false;
    const Clip* first = list.GetClips().front().get();
    int t = list.HasSeveralTracks() ? first->GetTrack() : track;
    if (t != 0 && t != 1 && t != 3 && t != 4)
        return false;
    return View().CanPlace(list, time, t, reason);
}

void Movie::EnsureVolumeLists() {
    // Transitions and zero-length clips get no envelope. Each other clip gets points at its first
    // and last frame, at the track's level at those times, while points already in between stay.
    for (auto& clip : clipList_->GetClips()) {
        if (clip->IsTransition() || clip->GetDuration() == 0)
            continue;
        if (!clip->GetVolumeList()) {
            RefPtr<VolumeList> v = new VolumeList(clip->GetDuration());
            clip->SetVolumeList(v.get());
        }
        VolumeList* v = clip->GetVolumeList();
        // Example: a 100-frame clip starting at 200 needs points at 0 and 99, with levels read at
        // frames 200 and 299.
        Time last = clip->GetDuration() - 1;
        bool hasStart = false, hasEnd = false;
        if (const auto* points = v->Points())
            for (const VolumeSetting& p : *points) {
                hasStart |= p.time == 0;
                hasEnd |= p.time == last;
            }
        if (!hasStart)
            v->AddVolumeSetting(
                VolumeSetting(View().TrackLevelAt(clip->GetTrack(), clip->GetStart()), 0));
        if (!hasEnd)
            v->AddVolumeSetting(VolumeSetting(
                View().TrackLevelAt(clip->GetTrack(), clip->GetStart() + last), last));
    }
}

// Only scene and sound assets are relinked. movedTo_ keeps each name's outcome across calls, so a
// file is searched for, and the chooser asked, once per name.
void Movie::RelinkMissingMedia(const MissingFileChooser& choose) {
    for (auto& clip : clipList_->GetClips()) {
        Asset* asset = clip->GetAsset();
        if (!asset)
            continue;
        int kind = asset->GetKind();
        if (kind != Asset::kindScene && kind != Asset::kindSound)
            continue;
        std::string old = asset->GetFileName();
        if (old.empty())
            continue;
        auto moved = movedTo_.find(old);
        if (moved != movedTo_.end()) {
            // A known name is applied only when it maps somewhere else, or to itself after being
            // accepted as a replacement; an empty mapping means the file stayed missing and the
            // clip keeps its name.
            if (!moved->second.empty() && (moved->second != old || accepted_.count(old)))
                clip->SetFileName(moved->second);
            continue;
        }
        // Recorded as its own target before the existence check, so a name found in place is not
        // checked again.
        movedTo_[old] = old;
        if (FileExists(old))
            continue;
        std::string replacement = FindMissingFile(old, kind, choose);
        movedTo_[old] = replacement;
        if (!replacement.empty()) {
            // The replacement maps to itself and is marked accepted, so clips already naming it
            // are set to it as well.
            movedTo_[replacement] = replacement;
            accepted_[replacement] = true;
            clip->SetFileName(replacement);
        }
    }
}

std::string Movie::FindMissingFile(const std::string& path, int kind,
                                   const MissingFileChooser& choose) {
    // Tried in order: beside the project, then the capture folder for scenes or the last sound
    // file's folder for sounds, then the folder last chosen, then a samples folder under the data
    // folder.
    std::string title = FileNameOf(path);
    SettingsBase* s = SettingsBase::Current();
    std::vector<std::string> candidates;
    // Beside the project first: a project and its media travel together.
    if (!pathName_.empty())
        candidates.push_back(JoinPath(FolderOf(pathName_), title));
    if (s) {
        std::string folder =
            kind == Asset::kindScene ? s->GetCaptureFolder() : FolderOf(s->GetSoundFile());
        if (!folder.empty())
            candidates.push_back(JoinPath(folder, title));
    }
    if (!chosenFolder_.empty())
        candidates.push_back(JoinPath(chosenFolder_, title));
    std::string dataFolder = s ? s->GetMainPath() : Places::VideosFolder();
    std::string samples = JoinPath(dataFolder, ResourceText(52110));
    candidates.push_back(JoinPath(samples, title));
    for (const std::string& c : candidates)
        if (FileExists(c))
            return c;

    // Without a chooser the search ends with an empty result and the clip keeps its name.
    if (!choose)
        return std::string();
    MissingFile missing;
    missing.path = path;
    missing.startPath = JoinPath(samples, title);
    // A scene with settings uses their video file filter; any other kind, or no settings, uses a
    // resource text as the filter.
    missing.filter = kind == Asset::kindScene && s ? s->GetVideoFileFilter() : ResourceText(50306);
    missing.extension = ExtensionOf(path);
    std::string chosen = choose(missing);
    if (chosen.empty())
        return std::string();
    // Later searches also try this folder, so other files that lay beside the chosen one are found
    // without asking again.
    chosenFolder_ = FolderOf(chosen);
    return chosen;
}

// Scene clips naming the same file all get the first such scene's tape, whose sync is either taken
// and set back or dropped, once per file; clips with no scene or no file name are left alone.
void UnifyTapes(ClipList& list, bool loadSync) {
    std::map<std::string, RefPtr<SourceTape>> tapes;
    for (auto& clip : list.GetClips()) {
        Scene* scene = DynamicCast<Scene>(clip->GetAsset());
        if (!scene)
            continue;
        std::string name = scene->GetFileName();
        if (name.empty())
            continue;
        auto it = tapes.find(name);
        if (it != tapes.end()) {
            scene->SetTape(it->second.get());
            continue;
        }
        SourceTape* tape = scene->GetTape();
        tapes.emplace(name, tape);
        if (loadSync)
            tape->SetSync(tape->TakeSync());
        else
            tape->DropSync();
    }
}

} // namespace orvik
