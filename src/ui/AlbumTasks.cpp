/*
 * Runs scene detection of a tape's video on a worker thread and hands its cuts to the album's edit
 * commands. SceneDetectionJob splits the video into stretches, runs one AviSceneDetect per
 * stretch, and posts progress reports and its end to the user-interface thread through the
 * toolkit. Its Shared block is held by the worker and by every posted closure, so a post that
 * arrives after the job is gone finds `alive` false and does nothing. AlbumTasks starts a job for
 * Detect or for opening a new tape and shows a progress dialog. When a run completes, it installs
 * the job's cuts as the album's cut source only while it runs the edit step or opens the tape.
 * While job_ is set, every command returns false and the page's controls are disabled, so only one
 * job runs at a time.
 */
#include "ui/AlbumTasks.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "base/WorkerLatch.h"
#include "capture/AviSceneDetect.h"
#include "edit/EditScript.h"
#include "edit/TapeAlbum.h"
#include "imaging/DibSection.h"
#include "media/DibSectionLoad.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/SourceTape.h"
#include "platform/fs/Places.h"
#include "platform/gui/UserInterface.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/LibraryPanes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace orvik {

// What the worker and the user-interface thread share: the cancel flag for
// the worker, and (user-interface thread only) whether the job still lives
// for what the worker posted.
struct SceneDetectionJob::Shared {
    // Set by Cancel and by the destructor; the worker reads it before each stretch, and
    // PostingProgress reads it on every position.
    std::atomic<bool> cancel{false};
    // Cleared by the destructor on the user-interface thread; every closure the worker posts
    // checks it before calling back.
    bool alive = true;
    std::function<void(const Report&)> progress;
    std::function<void(bool)> finished;
    // The worker's until it posted its end.
    std::vector<Stretch> stretches;
};

namespace {

// Tells the user-interface thread how far the detector is, a few times a
// second, with the cuts found so far; stops the detector on cancel.
class PostingProgress : public Progress {
public:
    PostingProgress(AviSceneDetect& detect, std::atomic<bool>& cancel,
                    std::function<void(int64_t, const std::vector<int32_t>&)> post)
        : detect_(detect), cancel_(cancel), post_(std::move(post)) {}
    void SetRange(int64_t, int64_t) override {}
    // On cancel it stops the detector instead of posting. Otherwise it posts at most once per 40
    // ms, about 25 reports a second, each with the cuts found so far.
    void SetPosition(int64_t position) override {
        if (cancel_) {
            detect_.Cancel();
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(40))
            return;
        last_ = now;
        post_(position, detect_.GetCuts());
    }

private:
    AviSceneDetect& detect_;
    std::atomic<bool>& cancel_;
    std::function<void(int64_t, const std::vector<int32_t>&)> post_;
    // Starts at the clock's epoch, so the first position always posts.
    std::chrono::steady_clock::time_point last_{};
};

} // namespace

SceneDetectionJob::SceneDetectionJob(gui::Toolkit& toolkit, std::string video,
                                     std::vector<std::pair<Time, Time>> scenes)
    : toolkit_(toolkit), video_(std::move(video)), scenes_(std::move(scenes)),
      shared_(std::make_shared<Shared>()) {}

// The callbacks and `alive` are cleared before the worker is stopped, so anything the worker
// already posted finds nothing to call.
SceneDetectionJob::~SceneDetectionJob() {
    shared_->alive = false;
    shared_->progress = nullptr;
    shared_->finished = nullptr;
    shared_->cancel = true;
    // The detector looks at the flag before each frame.
    worker_.Stop();
}

void SceneDetectionJob::Start(std::function<void(const Report&)> progress,
                              std::function<void(bool completed)> finished) {
    shared_->progress = std::move(progress);
    shared_->finished = std::move(finished);
    // running_ stays true until Ended, so CutsOf answers nothing while the worker may still be
    // writing its stretches.
    running_ = true;
    // The worker uses only what it is given and the shared state, so that a
    // worker let go after a time-out uses nothing this job frees.
    worker_.Start([shared = shared_, &toolkit = toolkit_, video = video_,
                   scenes = scenes_](WorkerState&) { Work(shared, toolkit, video, scenes); },
                  shared_);
}

// Runs on the user-interface thread from Finish, after the end was posted. The join ensures the
// worker has stored shared->stretches before they are moved out.
void SceneDetectionJob::Ended() {
    worker_.Join();
    running_ = false;
    stretches_ = std::move(shared_->stretches);
}

void SceneDetectionJob::Cancel() {
    shared_->cancel = true;
}

// Static and run on the worker. It measures every stretch first, so `high` is known before any
// report is sent, then detects the stretches in order.
void SceneDetectionJob::Work(const std::shared_ptr<Shared>& shared, gui::Toolkit& toolkit,
                             const std::string& video_,
                             const std::vector<std::pair<Time, Time>>& scenes_) {
    // Everything below reads the video alone; the stretches are this
    // thread's until the end is posted.
    std::vector<Stretch> stretches;
    int64_t high = 0;
    bool ok = true;
    // First the stretches and their lengths, each as the album's own
    // detector would look at it; a detector of the video sets the time base.
    size_t count = scenes_.empty() ? 1 : scenes_.size();
    {
        AviSceneDetect probe(video_);
        if (!probe.IsOpen()) {
            LogMessage("SceneDetectionJob: cannot read %s\n", video_.c_str());
            ok = false;
        }
        for (size_t i = 0; i < count && ok; ++i) {
            Stretch s;
            if (scenes_.empty()) {
                s.first = 0;
                // A whole-file job has one stretch, from frame 0 to the file's frame count.
                s.last = probe.GetFrameCount();
            } else {
                s.start = scenes_[i].first;
                s.duration = scenes_[i].second;
                TapeAlbum::DetectionStretch(s.start, s.duration, s.first, s.last);
            }
            // Sums the frames the stretches will look at, clipped to the file and never negative.
            // For example, stretches 0–100 and 90–300 in a 250-frame file give 100 + 160 = 260.
            high += std::max<int64_t>(0, std::min(s.last, probe.GetFrameCount()) - s.first);
            stretches.push_back(s);
        }
    }
    int64_t before = 0;
    // A cancel or a failed open skips the remaining stretches; the end is still posted below.
    for (size_t i = 0; i < stretches.size() && ok && !shared->cancel; ++i) {
        // A detector of its own for each stretch, as the album makes them.
        AviSceneDetect detect(video_);
        detect.SetFirstFrame(stretches[i].first);
        detect.SetLastFrame(stretches[i].last);
        int32_t perSample = Timecode::GetFramesPerSample();
        PostingProgress progress(detect, shared->cancel,
                                 [&](int64_t position, const std::vector<int32_t>& cuts) {
                                     Report r;
                                     r.stretch = i;
                                     // `position` counts within the stretch; adding the frames of
                                     // the finished stretches gives the count over the whole job.
                                     r.position = before + position;
                                     r.high = high;
                                     r.cuts = cuts;
                                     r.perSample = perSample;
                                     toolkit.Post([shared, r] {
                                         if (shared->alive && shared->progress)
                                             shared->progress(r);
                                     });
                                 });
        // The desktop's tests hold the detection here, its first stretch
        // under way, to see the window answer while it runs.
        WorkerLatch::Pass("album.detect");
        detect.Run(progress);
        if (detect.IsCancelled() || shared->cancel) {
            ok = false;
            break;
        }
        stretches[i].cuts = detect.GetCuts();
        stretches[i].done = true;
        // The next stretch's positions continue from the frame count this detector reports.
        before += detect.GetFrameCount();
        // The stretch's last cuts, so that the album shows them at once.
        Report r;
        r.stretch = i;
        r.position = before;
        r.high = high;
        r.cuts = stretches[i].cuts;
        r.perSample = perSample;
        toolkit.Post([shared, r] {
            if (shared->alive && shared->progress)
                shared->progress(r);
        });
    }
    // Stored before the end is posted, so Ended, after its join, finds them.
    shared->stretches = std::move(stretches);
    toolkit.Post([shared, ok] {
        if (shared->alive && shared->finished)
            shared->finished(ok && !shared->cancel);
    });
}

// Answers only after Ended, for the same video, and only with a finished stretch whose first and
// last frames match exactly. In any other case it returns false and leaves `cuts` untouched.
bool SceneDetectionJob::CutsOf(const std::string& video, int32_t first, int32_t last,
                               std::vector<int32_t>& cuts) const {
    if (running_ || video != video_)
        return false;
    for (const Stretch& s : stretches_)
        if (s.done && s.first == first && s.last == last) {
            cuts = s.cuts;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------

void LevelBars::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, {40, 40, 40});
    int n = static_cast<int>(levels_.size());
    // With n bars, each is (height−1)/n − 1 pixels high, but at least 1. For example, height 16
    // and two bars give 6-pixel bars at y 1 and y 8.
    int bar = std::max(1, (height - 1) / std::max(n, 1) - 1);
    for (int i = 0; i < n; ++i) {
        int level = std::clamp(levels_[static_cast<size_t>(i)], 0, 100);
        // A level above 90 shows red only when there is more than one bar; a single bar stays
        // green.
        gui::Color color = level > 90 && n > 1 ? gui::Color{230, 60, 40} : gui::Color{60, 190, 80};
        canvas.Fill({1, 1 + i * (bar + 1), (width - 2) * level / 100, bar}, color);
    }
}

// Updates at most the first two levels that exist and repaints only if one changed.
void LevelBars::Set(int first, int second) {
    int values[2] = {first, second};
    bool changed = false;
    for (size_t i = 0; i < levels_.size() && i < 2; ++i)
        if (levels_[i] != values[i]) {
            levels_[i] = values[i];
            changed = true;
        }
    if (changed)
        Invalidate();
}

AlbumTasks::AlbumTasks(gui::Toolkit& toolkit, DesktopEditor& editor, AlbumPane& pane)
    : toolkit_(toolkit), editor_(editor), pane_(pane) {}

// The cut source is removed first. Resetting the job then cancels it and stops its worker before
// the dialog closes.
AlbumTasks::~AlbumTasks() {
    editor_.Album().SetCutSource(nullptr);
    job_.reset();
    CloseProgress();
}

bool AlbumTasks::DetectScenes() {
    if (job_)
        return false;
    TapeAlbum& album = editor_.Album();
    ClipList* scenes = album.GetSceneList();
    // Without a tape or scenes, the step is still run so that the editor reports why it cannot
    // detect.
    if (!album.GetTape() || !scenes || scenes->IsEmpty()) {
        // The album line gives the person its reason.
        EditStep step;
        step.verb = EditStep::Verb::AlbumDetect;
        return editor_.Run(step);
    }
    detectStep_ = EditStep();
    detectStep_.verb = EditStep::Verb::AlbumDetect;
    ChosenScenes(detectStep_);
    std::vector<std::pair<Time, Time>> stretches;
    int32_t i = 0;
    // `i` counts every clip, so the chosen range is compared with positions in the scene list. A
    // clip without an asset adds a stretch of start 0 and duration 0.
    for (const RefPtr<Clip>& clip : scenes->GetClips()) {
        const bool looked =
            !detectStep_.hasRange || (i >= detectStep_.range.first && i <= detectStep_.range.last);
        ++i;
        if (!looked)
            continue;
        Asset* scene = clip->GetAsset();
        stretches.emplace_back(scene ? scene->GetStart() : 0, scene ? scene->GetDuration() : 0);
    }
    // An empty open path marks this as a Detect run, so Finish runs detectStep_ instead of opening
    // a tape.
    StartJob(std::make_unique<SceneDetectionJob>(toolkit_, album.GetTape()->GetFileName(),
                                                 std::move(stretches)),
             std::string());
    return true;
}

bool AlbumTasks::OpenTape(const std::string& path) {
    if (job_)
        return false;
    // A tape with its scene file, or whose scenes are not detected, opens
    // at once.
    RefPtr<SourceTape> tape = new SourceTape(path, 0);
    SettingsBase* settings = SettingsBase::Current();
    // Detection runs only when there are no settings or the scene-detect setting is 0.
    bool detects = !settings || settings->GetSceneDetect() == 0;
    // The scene file is read only when detection would run. A tape with a scene file, or whose
    // video the detector cannot open, goes straight to the editor.
    if (!detects || tape->ReadSceneFile() || !AviSceneDetect(path).IsOpen())
        return editor_.OpenTape(path);
    StartJob(
        std::make_unique<SceneDetectionJob>(toolkit_, path, std::vector<std::pair<Time, Time>>()),
        path);
    return true;
}

void AlbumTasks::StartJob(std::unique_ptr<SceneDetectionJob> job, const std::string& openPath) {
    job_ = std::move(job);
    openPath_ = openPath;
    ShowProgress(openPath.empty() ? "Detecting scenes" : "Finding the scenes of the new tape");
    pane_.SetDetecting(job_->WholeFile() ? std::vector<std::pair<Time, Time>>() : job_->Scenes());
    // These callbacks capture `this`. The job's destructor, run from ~AlbumTasks, clears them
    // before anything posted can call them.
    job_->Start([this](const SceneDetectionJob::Report& r) { Progress(r); },
                [this](bool completed) { Finish(completed); });
    UpdatePage();
    if (stateChanged)
        stateChanged();
}

void AlbumTasks::Progress(const SceneDetectionJob::Report& r) {
    // A report that arrives after Finish has taken the job is dropped.
    if (!job_)
        return;
    if (progress_) {
        // For example, position 130 of high 260 gives 50.
        bar_.Set(r.high > 0 ? static_cast<int>(r.position * 100 / r.high) : 0);
        progress_->SetText("state", std::to_string(r.position) + " of " + std::to_string(r.high) +
                                        " pictures");
    }
    // The scenes found so far, as the album will show them.
    std::vector<int32_t> kept = TapeAlbum::FilterCuts(r.cuts);
    std::vector<Time> starts;
    for (int32_t cut : kept)
        starts.push_back(static_cast<Time>(int64_t{cut} * r.perSample));
    pane_.ShowFound(r.stretch, starts, job_->WholeFile() ? r.high * r.perSample : 0);
}

void AlbumTasks::Finish(bool completed) {
    // The job is taken out of job_ first, so UpdatePage and CanRun see no job and any late report
    // is dropped.
    std::unique_ptr<SceneDetectionJob> job = std::move(job_);
    std::string path = std::move(openPath_);
    if (job)
        job->Ended();
    CloseProgress();
    pane_.EndDetecting();
    bool ran = false;
    if (job && completed) {
        // The album command takes what the worker found.
        TapeAlbum& album = editor_.Album();
        SceneDetectionJob* found = job.get();
        // `found` stays valid because the job lives in this local until the function returns, and
        // the cut source is removed before that.
        album.SetCutSource([found](const std::string& video, int32_t first, int32_t last,
                                   std::vector<int32_t>& cuts) {
            return found->CutsOf(video, first, last, cuts);
        });
        if (path.empty()) {
            ran = editor_.Run(detectStep_);
        } else {
            ran = editor_.OpenTape(path);
        }
        album.SetCutSource(nullptr);
    }
    (void)ran;
    pane_.Invalidate();
    UpdatePage();
    if (stateChanged)
        stateChanged();
}

// Only sets the flag; the dialog, the pane and the page are reset in Finish, when the worker posts
// its end.
void AlbumTasks::Cancel() {
    if (job_)
        job_->Cancel();
}

void AlbumTasks::ShowProgress(const std::string& title) {
    progress_ = toolkit_.CreateDialog(title, "albumProgress");
    gui::Dialog& d = *progress_;
    d.AddText("state", "Looking at the pictures...");
    d.NewRow();
    bar_.Set(0);
    d.AddPane("progress", &bar_, 280, 16);
    d.NewRow();
    d.AddStretch();
    d.AddButton("cancel", "Cancel", [this] { Cancel(); });
    // Closing the dialog cancels the run just as the button does; CloseProgress removes this
    // handler before it closes the dialog itself.
    d.onClose = [this] {
        Cancel();
        return false;
    };
    d.Show();
}

void AlbumTasks::CloseProgress() {
    if (!progress_)
        return;
    // Never inside the dialog's own handlers: the end of a run is posted.
    progress_->onClose = nullptr;
    progress_->Close();
    progress_.reset();
}

bool AlbumTasks::Subdivide() {
    if (job_)
        return false;
    std::unique_ptr<gui::Dialog> ask = toolkit_.CreateDialog("Subdivide Scenes", "subdivideDialog");
    ask->AddText("", "Seconds in each piece:");
    ask->AddNumber("seconds", 1, 1000, 1, nullptr);
    ask->NewRow();
    ask->AddStretch();
    gui::Dialog* d = ask.get();
    ask->AddButton("ok", "OK", [d] { d->EndModal(1); });
    ask->AddButton("cancel", "Cancel", [d] { d->EndModal(0); });
    // Any result but OK leaves the album unchanged.
    if (ask->RunModal() != 1)
        return false;
    EditStep step;
    step.verb = EditStep::Verb::AlbumSubdivide;
    // The value is clamped to 1–1000 again here, whatever the dialog returns.
    step.amount = std::clamp(ask->Value("seconds"), 1, 1000);
    ChosenScenes(step);
    return editor_.Run(step);
}

void AlbumTasks::ChosenScenes(EditStep& step) const {
    // There is a range only when the first chosen scene is at least 0 and the last is not before
    // it; with no range, the step covers every scene.
    step.hasRange = pane_.ChosenFirst() >= 0 && pane_.ChosenLast() >= pane_.ChosenFirst();
    if (step.hasRange) {
        step.range.first = pane_.ChosenFirst();
        step.range.last = pane_.ChosenLast();
    }
}

bool AlbumTasks::Combine() {
    // Combine needs at least two chosen scenes (last greater than first).
    if (job_ || pane_.ChosenFirst() < 0 || pane_.ChosenLast() <= pane_.ChosenFirst())
        return false;
    EditStep step;
    step.verb = EditStep::Verb::AlbumCombine;
    step.range.first = pane_.ChosenFirst();
    step.range.last = pane_.ChosenLast();
    return editor_.Run(step);
}

bool AlbumTasks::Split() {
    return AtPlayingPicture(EditStep::Verb::AlbumSplit);
}

bool AlbumTasks::SetThumbnail() {
    return AtPlayingPicture(EditStep::Verb::AlbumThumbnail);
}

bool AlbumTasks::AtPlayingPicture(EditStep::Verb verb) {
    if (job_ || pane_.PlayingScene() < 0)
        return false;
    // Playback is stopped before the scene and offset are read, so the step uses the picture where
    // it stopped.
    pane_.StopPlaying();
    EditStep step;
    step.verb = verb;
    step.range.first = step.range.last = pane_.PlayingScene();
    step.at = pane_.PlayingOffset();
    return editor_.Run(step);
}

void AlbumTasks::BuildPage(gui::Form& page) {
    page_ = &page;
    page.AddChoice("tapeChooser", {}, -1, [this](int chosen) {
        // An entry with an empty file, which is the no-tape entry, opens nothing. UpdatePage then
        // puts back the choice that matches the album.
        if (chosen >= 0 && chosen < static_cast<int>(chooserFiles_.size()) &&
            !chooserFiles_[chosen].empty())
            OpenTape(chooserFiles_[chosen]);
        UpdatePage();
    });
    page.NewRow();
    page.AddButton("detectScenes", "Detect", [this] { DetectScenes(); });
    page.AddButton("subdivideScenes", "Subdivide...", [this] { Subdivide(); });
    page.AddButton("combineScenes", "Combine", [this] { Combine(); });
    page.AddButton("splitScene", "Split", [this] { Split(); });
    page.AddButton("setThumbnail", "Thumbnail", [this] { SetThumbnail(); });
    page.AddStretch();
    page.NewRow();
    page.AddPane("album", &pane_, 2 * LibraryPane::kCellWidth, 2 * LibraryPane::kCellHeight, true);
    UpdatePage();
}

void AlbumTasks::UpdatePage() {
    if (!page_)
        return;
    // The chooser: each tape by its name without folder and extension; the
    // no-tape entry as it is.
    TapeAlbum& album = editor_.Album();
    std::vector<std::string> files, items;
    int chosen = -1;
    std::string current = album.GetTape() ? album.GetTape()->GetFileName() : std::string();
    for (const std::string& file : album.GetTapeFiles()) {
        std::error_code ec;
        bool isFile = std::filesystem::is_regular_file(file, ec);
        // The first entry that is not an existing file is chosen when no tape is open.
        if (file == current || (!isFile && current.empty()))
            chosen = static_cast<int>(files.size());
        files.push_back(isFile ? file : std::string());
        items.push_back(isFile ? std::filesystem::path(file).stem().string() : file);
    }
    // An open tape missing from the album's list is added at the end and chosen. For example, with
    // two listed files and an unlisted current tape, it becomes entry 2.
    if (chosen < 0 && !current.empty()) {
        chosen = static_cast<int>(files.size());
        files.push_back(current);
        items.push_back(std::filesystem::path(current).stem().string());
    }
    // The items are replaced only when the names or the chosen entry differ from what is shown.
    if (items != chooserItems_ || page_->Value("tapeChooser") != chosen) {
        chooserFiles_ = files;
        chooserItems_ = items;
        page_->SetItems("tapeChooser", items, chosen);
    }
    page_->SetEnabled("tapeChooser", !job_);
    for (auto [name, id] : {std::pair{"detectScenes", DesktopWindow::kDetectScenes},
                            std::pair{"subdivideScenes", DesktopWindow::kSubdivideScenes},
                            std::pair{"combineScenes", DesktopWindow::kCombineScenes},
                            std::pair{"splitScene", DesktopWindow::kSplitScene},
                            std::pair{"setThumbnail", DesktopWindow::kSetThumbnail}})
        page_->SetEnabled(name, CanRun(id));
}

// Every command is refused while a job runs. Ids not listed below are always allowed.
bool AlbumTasks::CanRun(uint32_t id) const {
    if (job_)
        return false;
    TapeAlbum& album = editor_.Album();
    bool scenes = album.GetTape() && album.GetSceneList() && !album.GetSceneList()->IsEmpty();
    switch (id) {
    case DesktopWindow::kDetectScenes:
    case DesktopWindow::kSubdivideScenes:
        return scenes;
    case DesktopWindow::kCombineScenes:
        return scenes && pane_.ChosenFirst() >= 0 && pane_.ChosenLast() > pane_.ChosenFirst();
    case DesktopWindow::kSplitScene:
        // Split needs a playing scene and an offset above 0, since a split at the scene's first
        // picture is refused.
        return scenes && pane_.PlayingScene() >= 0 && pane_.PlayingOffset() > 0;
    case DesktopWindow::kSetThumbnail:
        return scenes && pane_.PlayingScene() >= 0;
    default:
        return true;
    }
}

} // namespace orvik
