#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "edit/EditorHooks.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace orvik {

class AviSceneDetect;
class Clip;
class ClipList;
class SourceTape;

// The scene album: the scenes of one source tape, one clip per scene laid
// end to end from 0 (album times), shown a page at a time. The album keeps
// the tape's scene file in step with what it shows: every operation and
// every undo writes it again.
//
// The album page installs itself as the album the commands talk to
// (Install); it lives on the user-interface thread, and so do its scene
// detections, which run inside the progress dialog.
class TapeAlbum : public AlbumHooks {
public:
    enum CaptureState : int32_t { notCapturing = 0, capturing = 1, captured = 2 };

    TapeAlbum();
    ~TapeAlbum() override;
    TapeAlbum(const TapeAlbum&) = delete;
    TapeAlbum& operator=(const TapeAlbum&) = delete;

    // Becomes (or stops being) the album the commands and the player see.
    void Install();
    void Uninstall();
    // The installed album, or null.
    static TapeAlbum* Current();

    // Opens `name` with its scenes when its video opens; otherwise falls
    // back to the last captured file, or to no tape. With `play` the album
    // becomes the player's current item. True when `name` was opened.
    bool SelectTape(const std::string& name, bool play);
    // At start-up: the last captured tape, played.
    void OpenLastTape();
    // Makes `name` the current tape (and the last captured file) without
    // loading its scenes; refills the tape chooser.
    void OpenTape(const std::string& name);
    // The scenes from the scene file, or made by the "Scene detect" setting
    // (and written) when there is none.
    void LoadScenes();
    // Writes the scene file beside the tape's video; false (and nothing
    // written) when there is no tape.
    bool SaveSceneFile();

    // The scene operations; each writes the scene file and shows the page of
    // the first clip it made.
    void Subdivide(Time pieceLength);
    void Combine();
    void Split();
    // False when the user cancelled: the album and the scene file are then
    // as they were before.
    bool DetectScenes();
    void SetThumbnail();

    // Whether each menu command is offered now.
    bool CanSubdivide() const;
    bool CanCombine() const;
    bool CanSplit() const;
    bool CanDetectScenes() const;
    bool CanSetThumbnail() const;

    // Capture hand-over: a recording starts into `name`, ends, and capture
    // mode is left. A recording that failed (it could not start, or the
    // board reported it failed) leaves capture mode with the captured-file
    // setting as it was before it started, so later recordings are not
    // aimed at the file that failed, and the album back on its tape.
    void BeginCapture(const std::string& name);
    void EndCapture();
    void LeaveCapture();
    void CaptureFailed();

    int32_t PageOf(const Clip* clip) const;
    void ShowPage(int32_t page);

    ClipList* GetSceneList() const { return sceneList_.get(); }
    SourceTape* GetTape() const { return tape_.get(); }
    const std::string& GetTapeTitle() const { return tapeTitle_; }
    const std::vector<std::string>& GetTapeFiles() const { return tapeFiles_; }
    int32_t GetCaptureState() const { return captureState_; }
    int32_t GetItemsPerPage() const { return itemsPerPage_; }
    void SetItemsPerPage(int32_t n) { itemsPerPage_ = n; }

    // Told the position of a running detection (of `high`); answering false
    // cancels it, as the progress dialog's Cancel button does. The desktop's
    // dialog installs it; headless runs go to the end.
    using ProgressWatcher = std::function<bool(int64_t position, int64_t high)>;
    void SetProgressWatcher(ProgressWatcher watcher) { progressWatcher_ = std::move(watcher); }

    // Cuts found before the album asks for them: a detection the desktop ran
    // on a worker thread over the frames [first, last) of `video` (sample
    // numbers, as a detector made by the album would look at them). The
    // album takes those cuts instead of reading the video again; answering
    // false (none for that stretch) lets it run the detection itself.
    using CutSource = std::function<bool(const std::string& video, int32_t first, int32_t last,
                                         std::vector<int32_t>& cuts)>;
    void SetCutSource(CutSource source) { cutSource_ = std::move(source); }
    // The stretch of the video a detection looks at for the scene of tape
    // times `start` and `duration` (a detector of that video is open, so the
    // time base is the video's).
    static void DetectionStretch(Time start, Time duration, int32_t& first, int32_t& last);

    // The album's minimum scene length: keeps the first cut and each later
    // cut at least one second (in timecode frames) after the last one kept.
    // Cuts are sample numbers of the file.
    static std::vector<int32_t> FilterCuts(const std::vector<int32_t>& cuts);

    // AlbumHooks.
    ClipList* GetList() override { return sceneList_.get(); }
    int32_t GetPage() const override { return page_; }
    void SetPage(int32_t page) override { ShowPage(page); }
    void ShowAt(Time time) override;

private:
    // Runs a detection in the progress dialog; true when it ended with OK.
    bool RunDetection(AviSceneDetect& detect);
    // The cuts of [first, last) from the cut source, or from `detect` run
    // here; false when the run was cancelled.
    bool FindCuts(AviSceneDetect& detect, int32_t first, int32_t last, std::vector<int32_t>& cuts);
    void DetectWholeFile();
    void SubdivideFile(int64_t seconds);
    void BuildScenesFromCuts(const std::vector<Time>& cuts, Time total);
    // The positions of the selected scenes, in order.
    std::vector<std::list<RefPtr<Clip>>::iterator> SelectedScenes();
    // Replaces the scene at `it` by selected and marked pieces whose lengths
    // `next` gives (from what is left and the piece's number from 1); the
    // first piece made is kept in `first` when that is still null.
    void CutUp(std::list<RefPtr<Clip>>::iterator it,
               const std::function<int64_t(int64_t, size_t)>& next, Clip*& first);
    // A new scene clip of the current tape, selected and marked when asked.
    RefPtr<Clip> MakeSceneClip(Time start, Time duration, bool selectedAndMarked) const;
    // The selected scene clip under the player's album position, or null.
    Clip* SelectedSceneAtPosition(Time* position) const;
    std::string VideoFileName() const;
    void GiveThePlayerTheAlbum(bool play);

    RefPtr<ClipList> sceneList_;
    int32_t page_ = 0;
    RefPtr<SourceTape> tape_;
    std::string tapeTitle_;
    std::vector<std::string> tapeFiles_;
    int32_t captureState_ = notCapturing;
    // The captured-file setting before the running recording started.
    std::string beforeCapture_;
    int32_t itemsPerPage_ = 12;
    ProgressWatcher progressWatcher_;
    CutSource cutSource_;
    bool installed_ = false;
};

} // namespace orvik
