#pragma once

#include "base/RefObject.h"
#include "base/RefPtr.h"
#include "base/Time.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvik {

class FieldVisitor;

class Archive;
class ClipList;
class MovieView;

// The one document of the application: the movie being edited. Every clip
// of every track lives in its single clip list; a clip's track number says
// where it sits. Opening and saving read and write the project file.
class Movie : public RefObject {
    ORVIK_DECLARE_SERIAL(Movie)
public:
    // The four characters "orv " as the file's first DWORD.
    static constexpr uint32_t kIdentifier = 0x2076726F;
    static constexpr uint32_t kSchemaWord = 0x80000001;

    Movie();
    ~Movie() override;

    // The application's document, or null.
    static Movie* Current();
    void MakeCurrent();

    // The windows and player that show the movie (not owned; null for none).
    void SetView(MovieView* view) { view_ = view; }
    MovieView& View() const;

    ClipList* GetClipList() const { return clipList_.get(); }
    Time GetDuration() const;
    Time GetPosition() const;
    void SetPosition(Time time);

    const std::string& GetPathName() const { return pathName_; }
    // The file's name, or the default title of a new movie.
    std::string GetTitle() const { return title_.empty() ? DefaultTitle() : title_; }
    // Whether the movie has a file of its own (it was opened or saved), not
    // only the default title a new movie is shown by.
    bool HasFile() const { return hasFile_; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified);
    bool IsSaving() const { return saving_; }

    // The timeline's visible range as the project keeps it. A span is never
    // kept below kMinViewSpan frames nor anything but a finite number, and a
    // start never before 0: a range read from a file or set from outside is
    // mended by ValidViewRange (a broken span becomes kNewViewSpan).
    static constexpr double kMinViewSpan = 16;
    static constexpr double kNewViewSpan = 3600;
    static void ValidViewRange(double& start, double& span);
    double GetViewStart() const { return viewStart_; }
    double GetViewSpan() const { return viewSpan_; }
    void SetViewRange(double start, double span);
    void RestoreTimelineView();

    // Empty movie, no path (the default title in the movie folder), not
    // modified.
    void ResetMovie();
    // Writes the project beside the old file and replaces it only when the
    // whole movie is written; the path and modified flag change only then.
    bool SaveToFile(const std::string& path);
    // Writes the movie to `path` as SaveToFile does, the document keeping its
    // own path (stored in the copy; none for a new movie) and its modified
    // flag: an autosave.
    bool SaveCopyTo(const std::string& path);
    // The project's path as the last opened file stored it (a copy: the
    // path of the project it was made of).
    const std::string& SavedPath() const { return savedPath_; }
    // Takes `path` as the movie's own (a recovered copy goes back to the
    // project it was made of), with unsaved changes: the movie has a file
    // when one is there.
    void AdoptPath(const std::string& path);
    // Reads a project. On success the movie holds it and takes the path; on
    // failure the movie is left as it was before the call. Embedded media
    // that cannot be unpacked (a full disk, no working folder) leave their
    // clips without a file: the open succeeds, LostMediaWarning has what the
    // person is to be told, and every later save of this movie is refused
    // rather than drop them.
    bool OpenFromFile(const std::string& path);
    // What the open could not unpack (empty when nothing was lost).
    const std::vector<std::string>& LostMedia() const { return lostMedia_; }
    // The warning about the lost media of the project opened from `path`
    // (empty when nothing was lost).
    std::string LostMediaWarning(const std::string& path) const;
    // Why the last open or save failed (for messages).
    const std::string& LastError() const { return lastError_; }

    void Serialize(Archive& ar) override;

    // Path handling: a path without a folder goes into the movie folder.
    void SetPath(const std::string& path, bool addToRecent = true);
    static std::string MovieFolder();
    static std::string DefaultTitle();

    // The frame-size warning: noted by the video track view, shown once per
    // movie. ShowFrameSizeWarning marks it shown and answers true the one
    // time the view is to show it (FrameSizeWarningText).
    void NoteFrameSizeMismatch();
    bool ShowFrameSizeWarning();
    static std::string FrameSizeWarningText();
    int GetFrameSizeWarning() const { return frameSizeWarning_; }

    bool CanPlace(const ClipList& list, Time time, int track, std::string& reason);
    // Gives every sound-carrying clip an envelope with points at its first
    // and last frame (the player calls it before playback).
    void EnsureVolumeLists();

    // A file that a clip names and that is nowhere the movie looks: where a
    // chooser starts, and the filter and extension of the files it offers.
    struct MissingFile {
        std::string path;
        std::string startPath;
        std::string filter;
        std::string extension;
    };
    // Asks where a missing file went: the file chosen, or empty to leave the
    // clip as it is.
    using MissingFileChooser = std::function<std::string(const MissingFile& missing)>;

    // After an open: clips whose scene or sound file has moved are pointed at
    // the file's new place; `choose` is asked where the movie finds none
    // (null: nobody to ask, the clips stay as they are).
    void RelinkMissingMedia(const MissingFileChooser& choose);
    std::string FindMissingFile(const std::string& path, int kind,
                                const MissingFileChooser& choose);

private:
    void ReadBody(Archive& ar, ClipList& into, std::string& path, double& start, double& span);
    // What a project file holds, in its order: the marks of a project of
    // this version, the clips, the preview's option word and position, the
    // path, the timeline view and the (always empty) embedded items.
    static void BodyFields(FieldVisitor& v, ClipList& clips, uint32_t& options, int32_t& position,
                           std::string& path, double& start, double& span);
    std::string LostMediaText() const;
    // Writes the project to `full`, with `projectPath` as the path it names.
    bool Write(const std::string& full, const std::string& projectPath);

    RefPtr<ClipList> clipList_;
    double viewStart_ = 0;
    double viewSpan_ = kNewViewSpan;
    bool saving_ = false;
    int frameSizeWarning_ = 0;
    std::string pathName_;
    std::string title_;
    bool modified_ = false;
    bool hasFile_ = false;
    std::string savedPath_;
    MovieView* view_ = nullptr;
    std::string lastError_;
    // Missing-media relinking keeps its answers for the whole run: old path
    // to new path (empty when the user gave up), and the paths chosen.
    std::map<std::string, std::string> movedTo_;
    std::map<std::string, bool> accepted_;
    // The folder the user picked for a missing file, for later searches.
    std::string chosenFolder_;
    // Embedded media the open of this movie could not unpack, and the same
    // for every project opened in this run (by path), so that an undo that
    // brings an opened project back brings its loss back too.
    std::vector<std::string> lostMedia_;
    std::map<std::string, std::vector<std::string>> lostByPath_;
};

// Gives every scene of one capture file the same source tape; with
// `loadSync` the tape's sync comes from its scene file, else it is dropped.
void UnifyTapes(ClipList& list, bool loadSync);

} // namespace orvik
