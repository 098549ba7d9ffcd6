#pragma once

#include "base/Time.h"
#include "edit/EditScript.h"
#include "platform/gui/Toolkit.h"
#include "platform/sys/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class AlbumPane;
class DesktopEditor;

// A scene detection of a tape's video on a worker thread: either the whole
// file, or one stretch per scene the album shows. It reads the video with a
// detector of its own and touches nothing else; what it found is handed to
// the album (TapeAlbum::SetCutSource) when the album command runs, so the
// command changes the album exactly as a detection run by the album would.
//
// Made, started, cancelled and destroyed on the user-interface thread; the
// callbacks are posted there. Destroying a running job cancels it and
// stops its thread (a WorkerThread: one that does not end in time is logged
// and let go with what it holds).
class SceneDetectionJob {
public:
    struct Stretch {
        Time start = 0, duration = 0; // tape times of the scene (whole file: 0, 0)
        int32_t first = 0, last = 0;  // the video frames looked at
        std::vector<int32_t> cuts;    // where scenes start (frames of the video)
        bool done = false;
    };
    struct Report {
        size_t stretch = 0;        // the stretch being looked at
        int64_t position = 0;      // frames looked at, of all stretches
        int64_t high = 0;          // frames of all stretches
        std::vector<int32_t> cuts; // cuts found so far in that stretch
        int32_t perSample = 1;     // timecode frames per video frame
    };

    // `scenes` are (start, duration) tape times; none: the whole file.
    SceneDetectionJob(gui::Toolkit& toolkit, std::string video,
                      std::vector<std::pair<Time, Time>> scenes);
    ~SceneDetectionJob();
    SceneDetectionJob(const SceneDetectionJob&) = delete;
    SceneDetectionJob& operator=(const SceneDetectionJob&) = delete;

    void Start(std::function<void(const Report&)> progress,
               std::function<void(bool completed)> finished);
    // The worker stops before its next frame; `finished` is told false.
    void Cancel();
    bool Running() const { return running_; }
    // The worker has posted its end: waits for its thread (at once).
    void Ended();
    const std::string& Video() const { return video_; }
    bool WholeFile() const { return scenes_.empty(); }
    const std::vector<std::pair<Time, Time>>& Scenes() const { return scenes_; }

    // After a completed run: the cuts of the stretch [first, last) of
    // `video`; false when this run did not look at it.
    bool CutsOf(const std::string& video, int32_t first, int32_t last,
                std::vector<int32_t>& cuts) const;
    const std::vector<Stretch>& Stretches() const { return stretches_; }

private:
    struct Shared;
    static void Work(const std::shared_ptr<Shared>& shared, gui::Toolkit& toolkit,
                     const std::string& video, const std::vector<std::pair<Time, Time>>& scenes);

    gui::Toolkit& toolkit_;
    std::string video_;
    std::vector<std::pair<Time, Time>> scenes_;
    std::vector<Stretch> stretches_; // what the worker found, once it ended
    std::shared_ptr<Shared> shared_;
    WorkerThread worker_{"SceneDetectionJob"};
    bool running_ = false;
};

// Bars of levels from 0 to 100, one above the other: the input's meter,
// and the progress of a long run.
class LevelBars : public gui::Pane {
public:
    explicit LevelBars(int count) : levels_(static_cast<size_t>(count), 0) {}
    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Set(int first, int second = 0);
    int Level(int bar) const { return levels_.at(static_cast<size_t>(bar)); }

private:
    std::vector<int> levels_;
};

// The album's long work and its progress window: scene detection of the
// scenes shown, and opening a tape whose scenes are still to be found (a
// fresh recording). Used on the user-interface thread only.
class AlbumTasks {
public:
    AlbumTasks(gui::Toolkit& toolkit, DesktopEditor& editor, AlbumPane& pane);
    ~AlbumTasks();
    AlbumTasks(const AlbumTasks&) = delete;
    AlbumTasks& operator=(const AlbumTasks&) = delete;

    // Finds the scenes of the scenes chosen in the album, or of every
    // scene it shows when none is chosen ("album detect").
    bool DetectScenes();
    // Opens `path` in the album; a tape without a scene file has its scenes
    // found first (with "Scene detect" 0), off this thread.
    bool OpenTape(const std::string& path);
    // Asks for a number of seconds and cuts the chosen scenes (or every
    // scene) into pieces that long ("album subdivide").
    bool Subdivide();
    // Joins the scenes chosen in the album ("album combine").
    bool Combine();
    // Cuts the scene playing in the album at its picture ("album split").
    bool Split();
    // The scene playing in the album is shown by its picture from now on
    // ("album thumbnail").
    bool SetThumbnail();
    // The album page: the tape chooser (the tapes of the capture folder),
    // the scene operations and the scenes; UpdatePage brings it up to date.
    void BuildPage(gui::Form& page);
    void UpdatePage();
    // Whether the command of that id (DesktopWindow's) is offered now.
    bool CanRun(uint32_t id) const;
    void Cancel();
    bool Busy() const { return job_ != nullptr; }
    AlbumPane& Pane() { return pane_; }
    // How far the run is, in percent.
    int Percent() const { return bar_.Level(0); }
    // Told when a run started or ended (the window's commands follow).
    std::function<void()> stateChanged;

private:
    void StartJob(std::unique_ptr<SceneDetectionJob> job, const std::string& openPath);
    void Progress(const SceneDetectionJob::Report& report);
    void Finish(bool completed);
    void ShowProgress(const std::string& title);
    void CloseProgress();

    gui::Toolkit& toolkit_;
    DesktopEditor& editor_;
    AlbumPane& pane_;
    std::unique_ptr<SceneDetectionJob> job_;
    std::string openPath_; // the tape to open when the job has ended
    // The album line `verb` on the scene playing in the album, at its
    // picture.
    bool AtPlayingPicture(EditStep::Verb verb);
    // The album's scenes a detection looks at: the chosen ones, or all.
    void ChosenScenes(EditStep& step) const;
    EditStep detectStep_; // the album line a detection ends with
    LevelBars bar_{1};    // drawn in the progress window, which goes first
    std::unique_ptr<gui::Dialog> progress_;
    gui::Form* page_ = nullptr;
    std::vector<std::string> chooserFiles_; // the tapes the chooser offers
    std::vector<std::string> chooserItems_;
};

} // namespace orvik
