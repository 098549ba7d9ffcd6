/*
 * Keeps one clip list of scene clips for the current source tape. The list is built by reading the
 * tape's scene file, or, when there is none, by scene detection or by cutting the file into
 * fixed-length pieces, and is written back through SaveSceneFile after changes. The scene
 * operations edit sceneList_ in place, pack the clips end to end in album time, save and then show
 * a page. The capture methods move captureState_ between its three values, and OpenTape fills the
 * tape chooser according to that state. The captured-file setting serves as the fallback tape.
 */
#include "edit/TapeAlbum.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "capture/AviSceneDetect.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Scene.h"
#include "model/SourceTape.h"
#include "platform/fs/Places.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace orvik {

namespace {

// The longest scene a time can hold.
constexpr int64_t kMaxTime = std::numeric_limits<Time>::max();

// May be null; every caller checks it before use and falls back to an empty name or a default.
SettingsBase* Settings() {
    return SettingsBase::Current();
}

std::string TitleOf(const std::string& path) {
    std::string name = FileNameOf(path);
    std::string ext = ExtensionOf(name);
    return name.substr(0, name.size() - ext.size());
}

// An empty name answers false without trying to open anything.
bool VideoOpens(const std::string& name) {
    if (name.empty())
        return false;
    RefPtr<MediaFile> video = OpenMediaFile(name, MediaFile::kindVideo, 0);
    return video && video->IsOpen();
}

// Lays the album's clips end to end from 0.
void PackScenes(ClipList& list) {
    list.FixTimes(nullptr, false, false, false);
}

// A clip without an asset counts as starting at 0 and lasting 0. CutUp's loop then makes no pieces
// for it and the scene is simply removed.
Time SceneStart(const Clip* clip) {
    return clip->GetAsset() ? clip->GetAsset()->GetStart() : 0;
}

Time SceneDuration(const Clip* clip) {
    return clip->GetAsset() ? clip->GetAsset()->GetDuration() : 0;
}

// What the progress dialog shows of a running detection; the watcher may
// cancel it.
class DetectionProgress : public Progress {
public:
    // watcher_ is a reference to the album's progressWatcher_, so this object must not outlive the
    // call that made it; RunDetection keeps it on the stack.
    DetectionProgress(AviSceneDetect& detect, const TapeAlbum::ProgressWatcher& watcher)
        : detect_(detect), watcher_(watcher) {}
    void SetRange(int64_t, int64_t high) override { high_ = high; }
    // Without a watcher the detection runs to its end; a watcher answering false cancels the
    // detector, which RunDetection then reports.
    void SetPosition(int64_t position) override {
        if (watcher_ && !watcher_(position, high_))
            detect_.Cancel();
    }

private:
    AviSceneDetect& detect_;
    const TapeAlbum::ProgressWatcher& watcher_;
    int64_t high_ = 0;
};

} // namespace

TapeAlbum::TapeAlbum() : sceneList_(new ClipList) {}

TapeAlbum::~TapeAlbum() {
    Uninstall();
}

void TapeAlbum::Install() {
    // The cast selects the AlbumHooks form of Install, which Uninstall also uses with a null
    // pointer.
    EditorHooks::Install(static_cast<AlbumHooks*>(this));
    installed_ = true;
}

void TapeAlbum::Uninstall() {
    // The global hook is cleared only when it still points at this album, so an album installed
    // later stays installed.
    if (installed_ && TheServices().album == this)
        EditorHooks::Install(static_cast<AlbumHooks*>(nullptr));
    installed_ = false;
}

TapeAlbum* TapeAlbum::Current() {
    // Null when no album is installed or when the installed one is not a TapeAlbum.
    return dynamic_cast<TapeAlbum*>(TheServices().album);
}

std::string TapeAlbum::VideoFileName() const {
    return tape_ ? tape_->GetFileName() : std::string();
}

// Without a player nothing happens. Otherwise playback is stopped and refreshed before the album
// and tape are handed over at time 0.
void TapeAlbum::GiveThePlayerTheAlbum(bool play) {
    PlayerHooks& player = EditorHooks::Player();
    if (!player.Exists())
        return;
    player.Stop();
    player.Refresh();
    player.SetAlbumItem(sceneList_.get(), tape_.get(), 0, play);
}

// On success captureState_ is reset first, because OpenTape fills the chooser by it. LoadScenes
// comes after OpenTape, as it reads the file name from tape_. On failure the fallback always plays
// and the answer stays false even when the fallback tape opened. The recursion is taken only for a
// different name, so it cannot call itself with the same name. For example, name "" with a last
// file that opens opens that file and still returns false.
bool TapeAlbum::SelectTape(const std::string& name, bool play) {
    if (VideoOpens(name)) {
        captureState_ = notCapturing;
        OpenTape(name);
        LoadScenes();
        GiveThePlayerTheAlbum(play);
        ShowPage(0);
        return true;
    }
    // Fall back to the last captured file, or to no tape.
    SettingsBase* settings = Settings();
    std::string last = settings ? settings->Text(SettingsBase::Key::capturedVideoFile) : "";
    if (!FileNameOf(last).empty() && last != name) {
        if (VideoOpens(last))
            SelectTape(last, true);
        else
            OpenTape(std::string());
    } else {
        OpenTape(std::string());
    }
    return false;
}

void TapeAlbum::OpenLastTape() {
    // Installs first, then hands the player the current list and tape before SelectTape replaces
    // them.
    Install();
    SettingsBase* settings = Settings();
    std::string last = settings ? settings->Text(SettingsBase::Key::capturedVideoFile) : "";
    // A setting with no file-name part is treated as no tape.
    if (FileNameOf(last).empty())
        last.clear();
    if (PlayerHooks& player = EditorHooks::Player(); player.Exists())
        player.SetAlbumItem(sceneList_.get(), tape_.get(), 0, true);
    SelectTape(last, true);
}

// The setting is updated only for a non-empty name. The existing tape_ object is kept when its
// file name already matches; otherwise a new SourceTape is made.
void TapeAlbum::OpenTape(const std::string& name) {
    SettingsBase* settings = Settings();
    if (!name.empty() && settings)
        settings->SetCapturedVideoFile(name);
    tapeTitle_ = TitleOf(name);
    if (name.empty())
        tape_ = nullptr;
    else if (!tape_ || tape_->GetFileName() != name)
        tape_ = new SourceTape(name, 0);

    // The tape chooser: only the file being recorded while a capture runs,
    // else the no-tape entry (when there is no tape) and the captured files.
    tapeFiles_.clear();
    // While a capture runs, the chooser holds just one entry: the recording's name, or the
    // capturing text, which also becomes the title, when there is no name.
    if (captureState_ != notCapturing) {
        if (name.empty()) {
            tapeTitle_ = ResourceText(kTextAlbumCapturing);
            tapeFiles_.push_back(tapeTitle_);
        } else {
            tapeFiles_.push_back(name);
        }
        return;
    }
    if (name.empty()) {
        tapeTitle_ = ResourceText(kTextAlbumNoTape);
        tapeFiles_.push_back(tapeTitle_);
    }
    std::string folder = settings ? settings->GetCaptureFolder() : std::string();
    std::string extension = ResourceText(kTextVideoExtension);
    // Without a folder or an extension, the chooser keeps only what was added above: the no-tape
    // entry, or nothing when a tape is open.
    if (folder.empty() || extension.empty())
        return;
    std::error_code ec;
    // The error_code forms end the listing quietly on the first error instead of throwing. Files
    // are taken when their extension equals the resource text exactly.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string file = it->path().filename().string();
        if (it->is_regular_file(ec) && ExtensionOf(file) == extension)
            tapeFiles_.push_back(JoinPath(folder, file));
    }
}

// The captured-file setting is blanked while scenes load and put back to its earlier value at the
// end; there is no early return, so it is always restored.
void TapeAlbum::LoadScenes() {
    sceneList_->RemoveAll();
    SettingsBase* settings = Settings();
    std::string remembered = settings ? settings->Text(SettingsBase::Key::capturedVideoFile) : "";
    if (settings)
        settings->SetCapturedVideoFile(std::string());

    std::string name = VideoFileName();
    // tape_ is always replaced by a fresh SourceTape, so the scene file is read anew. With an
    // empty name this is a tape with an empty file name, not null.
    tape_ = new SourceTape(name, 0);
    if (!name.empty() && tape_->ReadSceneFile()) {
        // The tape's list becomes the album's list, and the tape is then left without one. The
        // album's times are packed from 0.
        sceneList_ = tape_->GetSceneList();
        PackScenes(*sceneList_);
        tape_->SetSceneList(nullptr);
    } else if (!name.empty()) {
        // Mode 0 detects cuts over the whole file, and mode 1 cuts pieces of the setting's seconds
        // (10 without settings). Any other mode uses a piece length so long that the file becomes
        // one scene. The result is written in either case.
        int32_t mode = settings ? settings->GetSceneDetect() : 0;
        if (mode == 0)
            DetectWholeFile();
        else if (mode == 1)
            SubdivideFile(settings ? settings->GetSubdivideSeconds() : 10);
        else
            SubdivideFile(10000000); // the whole file as one scene
        SaveSceneFile();
    }
    if (settings)
        settings->SetCapturedVideoFile(remembered);
}

bool TapeAlbum::SaveSceneFile() {
    // Packing happens even when there is no tape and nothing is written.
    PackScenes(*sceneList_);
    // Without a tape there is no video file to put the scene file beside.
    if (!tape_ || tape_->GetFileName().empty())
        return false;
    // The selection is the album page's, not the tape's: the file is written
    // without it (reading drops it anyway), so the same scenes always give
    // the same file.
    std::vector<uint32_t> flags;
    // Flags are saved and restored by index, which relies on the list not changing between the two
    // loops.
    for (auto& clip : sceneList_->GetClips()) {
        flags.push_back(clip->GetFlags());
        clip->SetSelected(false);
        clip->SetMarked(false);
    }
    // The list is lent to the tape only for the write.
    tape_->SetSceneList(sceneList_.get());
    bool written = tape_->WriteSceneFile();
    tape_->SetSceneList(nullptr);
    size_t i = 0;
    for (auto& clip : sceneList_->GetClips())
        clip->SetFlags(flags[i++]);
    return written;
}

bool TapeAlbum::RunDetection(AviSceneDetect& detect) {
    DetectionProgress progress(detect, progressWatcher_);
    detect.Run(progress);
    return !detect.IsCancelled();
}

bool TapeAlbum::FindCuts(AviSceneDetect& detect, int32_t first, int32_t last,
                         std::vector<int32_t>& cuts) {
    // A cut source that answers true replaces the detection entirely, and `detect` is never run.
    if (cutSource_ && cutSource_(VideoFileName(), first, last, cuts))
        return true;
    if (!RunDetection(detect))
        return false;
    cuts = detect.GetCuts();
    return true;
}

// Integer division truncates both ends, and the sum is made in 64 bits so start plus duration
// cannot overflow. For example, with 2 frames per sample, start 10 and duration 7, first is 5 and
// last is 17/2 = 8.
void TapeAlbum::DetectionStretch(Time start, Time duration, int32_t& first, int32_t& last) {
    const Time perSample = Timecode::GetFramesPerSample();
    first = static_cast<int32_t>(start / perSample);
    last = static_cast<int32_t>((static_cast<int64_t>(start) + duration) / perSample);
}

// Each cut is compared with the last cut kept, not with the previous one, and the input is taken
// in ascending order. For example, with 1 frame per sample and 30 frames per second, cuts 0, 10,
// 40 and 60 keep 0 and 40: 10 is too close to 0, and 60 is too close to 40.
std::vector<int32_t> TapeAlbum::FilterCuts(const std::vector<int32_t>& cuts) {
    std::vector<int32_t> kept;
    const int64_t perSample = Timecode::GetFramesPerSample();
    const int64_t second = Timecode::GetFramesPerSecond();
    for (int32_t cut : cuts) {
        if (kept.empty() || (static_cast<int64_t>(cut) - kept.back()) * perSample >= second)
            kept.push_back(cut);
    }
    return kept;
}

// The whole file is examined. Cuts in sample numbers are turned into times by multiplying by
// frames per sample, and the total is the frame count times the same factor.
void TapeAlbum::DetectWholeFile() {
    AviSceneDetect detect(VideoFileName());
    if (!detect.IsOpen())
        return;
    detect.SetFirstFrame(0);
    detect.SetLastFrame(detect.GetFrameCount());
    std::vector<int32_t> found;
    if (!FindCuts(detect, 0, detect.GetFrameCount(), found))
        return;
    const Time perSample = Timecode::GetFramesPerSample();
    std::vector<Time> cuts;
    for (int32_t cut : FilterCuts(found))
        cuts.push_back(cut * perSample);
    BuildScenesFromCuts(cuts, detect.GetFrameCount() * perSample);
}

void TapeAlbum::SubdivideFile(int64_t seconds) {
    if (seconds <= 0)
        return;
    RefPtr<MediaFile> video = OpenMediaFile(VideoFileName(), MediaFile::kindVideo, 0);
    if (!video || !video->IsOpen() || video->GetRate() <= 0)
        return;
    // The sample count is converted to timecode frames and clamped to what a Time holds.
    double frames = static_cast<double>(video->GetSampleCount()) * Timecode::GetFramesPerSecond() /
                    video->GetRate();
    Time total = static_cast<Time>(std::min<double>(frames, static_cast<double>(kMaxTime)));
    if (total <= 0)
        return;
    // In 64 bits: a long piece length times the frame rate passes 32 bits;
    // a piece at least as long as the file is the file.
    int64_t length = seconds * Timecode::GetFramesPerSecond();
    std::vector<Time> cuts;
    // For example, 300 frames cut into 4-second pieces at 30 frames per second (length 120) gives
    // cuts 0, 120 and 240, which become scenes of 120, 120 and 60.
    for (int64_t at = 0; at < total; at += length)
        cuts.push_back(static_cast<Time>(at));
    BuildScenesFromCuts(cuts, total);
}

// Each scene runs from its cut to the next cut, or to `total` for the last one. The first pair
// that does not increase stops the loop, and the later cuts are dropped. Scenes keep their tape
// times, while PackScenes sets the clips' album times.
void TapeAlbum::BuildScenesFromCuts(const std::vector<Time>& cuts, Time total) {
    sceneList_->RemoveAll();
    for (size_t i = 0; i < cuts.size(); ++i) {
        Time start = cuts[i];
        Time end = i + 1 < cuts.size() ? cuts[i + 1] : total;
        if (start >= end || end - start < 1)
            break;
        sceneList_->Add(MakeSceneClip(start, end - start, false).get());
    }
    PackScenes(*sceneList_);
}

// The Scene holds tape times. The clip starts at 0 on track 0 until PackScenes moves it.
RefPtr<Clip> TapeAlbum::MakeSceneClip(Time start, Time duration, bool selectedAndMarked) const {
    RefPtr<Scene> scene = new Scene(std::string(), start, duration);
    scene->SetTape(tape_.get());
    RefPtr<Clip> clip = new Clip(scene.get(), 0, 0);
    if (selectedAndMarked) {
        clip->SetSelected(true);
        clip->SetMarked(true);
    }
    return clip;
}

// std::list iterators stay valid when other elements are inserted or removed, so the collected
// positions remain usable while pieces go in.
std::vector<ClipList::Position> TapeAlbum::SelectedScenes() {
    // Collected first: the pieces that go in are selected too.
    std::vector<ClipList::Position> chosen;
    auto& clips = sceneList_->GetClips();
    for (auto it = clips.begin(); it != clips.end(); ++it)
        if ((*it)->IsSelected())
            chosen.push_back(it);
    return chosen;
}

// Pieces are inserted before `it` in order, and the original is removed last. An answer from
// `next` above what is left is clipped, and an answer of 0 or less takes the whole rest. For
// example, Subdivide with a piece of 100 on a scene at tape 100 lasting 250 gives pieces of 100
// and 150, since 150 is less than 200.
void TapeAlbum::CutUp(ClipList::Position it, const std::function<int64_t(int64_t, size_t)>& next,
                      Clip*& first) {
    int64_t s = SceneStart(it->get());
    int64_t r = SceneDuration(it->get());
    for (size_t i = 1; r > 0; ++i) {
        int64_t d = std::min(next(r, i), r);
        if (d <= 0)
            d = r;
        RefPtr<Clip> piece = MakeSceneClip(static_cast<Time>(s), static_cast<Time>(d), true);
        sceneList_->InsertBefore(it, piece.get());
        if (!first)
            first = piece.get();
        s += d;
        r -= d;
    }
    sceneList_->Remove(it);
}

void TapeAlbum::Subdivide(Time pieceLength) {
    if (pieceLength <= 0)
        return;
    // Every piece is pieceLength long but the last, which takes the rest; in
    // 64 bits, as twice a long piece passes 32.
    const int64_t piece = pieceLength;
    Clip* first = nullptr;
    for (ClipList::Position it : SelectedScenes())
        CutUp(
            it, [piece](int64_t r, size_t) { return r >= 2 * piece ? piece : r; }, first);
    SaveSceneFile();
    if (first)
        ShowPage(PageOf(first));
}

// Runs of adjacent selected scenes become one scene each, spanning the tape from the run's first
// start to its last end; a lone selected scene is left untouched. For example, the selections S,
// S, N, S join the first two and keep the fourth. The selection is read before any change, as the
// inserted scene is itself selected. runStart of −1 means no run is open.
void TapeAlbum::Combine() {
    auto& clips = sceneList_->GetClips();
    std::vector<ClipList::Position> all;
    for (auto it = clips.begin(); it != clips.end(); ++it)
        all.push_back(it);
    std::vector<bool> selected;
    for (ClipList::Position it : all)
        selected.push_back((*it)->IsSelected());

    Clip* first = nullptr;
    int64_t runStart = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!selected[i])
            continue;
        const Clip* c = all[i]->get();
        bool nextSelected = i + 1 < all.size() && selected[i + 1];
        if (runStart < 0) {
            if (!nextSelected)
                continue; // a selected scene alone stays as it is
            runStart = SceneStart(c);
        }
        if (!nextSelected) {
            int64_t end = static_cast<int64_t>(SceneStart(c)) + SceneDuration(c);
            RefPtr<Clip> joined =
                MakeSceneClip(static_cast<Time>(runStart), static_cast<Time>(end - runStart), true);
            // The joined scene goes in before the run's last member, and every member of the run
            // is removed.
            sceneList_->InsertBefore(all[i], joined.get());
            if (!first)
                first = joined.get();
            runStart = -1;
        }
        sceneList_->Remove(all[i]);
    }
    SaveSceneFile();
    if (first)
        ShowPage(PageOf(first));
}

// Answers only while the album is the player's current item. The position is given out even when
// no clip is found. The test uses album times and is half-open.
Clip* TapeAlbum::SelectedSceneAtPosition(Time* position) const {
    PlayerHooks& player = EditorHooks::Player();
    if (!player.AlbumIsCurrent())
        return nullptr;
    Time p = player.AlbumPosition();
    if (position)
        *position = p;
    for (const auto& clip : sceneList_->GetClips())
        if (clip->IsSelected() && clip->GetStart() <= p && p < clip->GetEnd())
            return clip.get();
    return nullptr;
}

// The split point must lie strictly inside the clip. The offset d1 is measured in album time and
// applied from the scene's tape start. For example, a clip at album 50..110 with tape start 1000
// and a position of 80 gives pieces at 1000 and 1030, each 30 long.
void TapeAlbum::Split() {
    Time p = 0;
    Clip* c = SelectedSceneAtPosition(&p);
    if (!c || !(c->GetStart() < p && p < c->GetEnd()))
        return;
    Time d1 = p - c->GetStart();
    Time d2 = SceneDuration(c) - d1;
    if (d2 <= 0)
        return;
    auto& clips = sceneList_->GetClips();
    auto it = std::find_if(clips.begin(), clips.end(),
                           [c](const RefPtr<Clip>& clip) { return clip.get() == c; });
    Time start = SceneStart(c);
    RefPtr<Clip> a = MakeSceneClip(start, d1, true);
    RefPtr<Clip> b = MakeSceneClip(start + d1, d2, true);
    sceneList_->InsertBefore(it, a.get());
    sceneList_->InsertBefore(it, b.get());
    sceneList_->Remove(it);
    SaveSceneFile();
    ShowPage(PageOf(b.get()));
}

// Each selected scene gets its own detector; one whose video cannot be read is skipped with a log
// entry.
bool TapeAlbum::DetectScenes() {
    // A cancelled detection gives the album back as it was: the scene file,
    // which is written only at the end, then still agrees with it.
    RefPtr<ClipList> before = sceneList_->CloneList();
    Clip* first = nullptr;
    for (ClipList::Position it : SelectedScenes()) {
        int64_t s = SceneStart(it->get());
        int64_t r = SceneDuration(it->get());
        AviSceneDetect detect(VideoFileName());
        if (!detect.IsOpen()) {
            LogMessage("TapeAlbum::DetectScenes: cannot read %s\n", VideoFileName().c_str());
            continue;
        }
        // The detector sets the time base from the tape's picture rate: the
        // frames of a picture are known only now.
        const Time perSample = Timecode::GetFramesPerSample();
        int32_t from = 0, to = 0;
        DetectionStretch(static_cast<Time>(s), static_cast<Time>(r), from, to);
        detect.SetFirstFrame(from);
        detect.SetLastFrame(to);
        std::vector<int32_t> found;
        if (!FindCuts(detect, from, to, found)) {
            // Restoring the clone also drops the pieces already made for earlier scenes in this
            // loop, and the scene file is not written.
            sceneList_ = before;
            PackScenes(*sceneList_);
            return false;
        }
        std::vector<int32_t> cuts = FilterCuts(found);
        CutUp(
            it,
            [&](int64_t left, size_t i) {
                // Piece i lasts the gap between cuts i−1 and i, in frames; once the cuts run out,
                // the rest of the scene is taken. For example, cuts 10, 40 and 70 at 2 frames per
                // sample on a scene of 200 give pieces of 60, 60 and 80.
                return i < cuts.size() ? static_cast<int64_t>(cuts[i] - cuts[i - 1]) * perSample
                                       : left;
            },
            first);
    }
    SaveSceneFile();
    if (first)
        ShowPage(PageOf(first));
    return true;
}

void TapeAlbum::SetThumbnail() {
    Time p = 0;
    Clip* c = SelectedSceneAtPosition(&p);
    if (!c)
        return;
    // The offset is in album time from the clip's start; an unchanged offset writes nothing.
    Time offset = p - c->GetStart();
    if (offset == c->GetPiconOffset())
        return;
    c->SetPiconOffset(offset);
    SaveSceneFile();
    Refresh();
}

bool TapeAlbum::CanSubdivide() const {
    return sceneList_->HasMarked();
}

// True when two neighbouring clips are both selected, the same condition under which Combine forms
// a run.
bool TapeAlbum::CanCombine() const {
    const Clip* previous = nullptr;
    for (const auto& clip : sceneList_->GetClips()) {
        if (clip->IsSelected() && previous && previous->IsSelected())
            return true;
        previous = clip.get();
    }
    return false;
}

bool TapeAlbum::CanSplit() const {
    Time p = 0;
    const Clip* c = SelectedSceneAtPosition(&p);
    return c && c->GetStart() < p && p < c->GetEnd();
}

bool TapeAlbum::CanDetectScenes() const {
    return sceneList_->HasMarked();
}

bool TapeAlbum::CanSetThumbnail() const {
    Time p = 0;
    const Clip* c = SelectedSceneAtPosition(&p);
    return c && p - c->GetStart() != c->GetPiconOffset();
}

// The setting is remembered only when a capture starts from notCapturing, so a repeated call does
// not store the recording's name. The tape's media is closed, and the player gets the emptied list
// with no tape before OpenTape takes the new name.
void TapeAlbum::BeginCapture(const std::string& name) {
    if (captureState_ == notCapturing) {
        SettingsBase* settings = Settings();
        beforeCapture_ = settings ? settings->Text(SettingsBase::Key::capturedVideoFile) : "";
    }
    if (tape_ && !tape_->GetFileName().empty())
        tape_->CloseMedia();
    sceneList_->RemoveAll();
    captureState_ = capturing;
    PlayerHooks& player = EditorHooks::Player();
    if (name.empty())
        player.ClearCurrentItem();
    player.SetAlbumItem(sceneList_.get(), nullptr, 0, false);
    OpenTape(name);
    ShowPage(0);
}

void TapeAlbum::EndCapture() {
    if (captureState_ == capturing)
        captureState_ = captured;
}

// Puts the earlier captured-file setting back, then selects that tape, or no tape when it has no
// file-name part.
void TapeAlbum::CaptureFailed() {
    if (captureState_ == notCapturing)
        return;
    captureState_ = notCapturing;
    if (SettingsBase* settings = Settings())
        settings->SetCapturedVideoFile(beforeCapture_);
    std::string before = FileNameOf(beforeCapture_).empty() ? std::string() : beforeCapture_;
    SelectTape(before, true);
}

// A recorded file is reopened without loading scenes and handed to the player, and the current
// page is shown again. Without a file name, SelectTape falls back to the last captured file.
void TapeAlbum::LeaveCapture() {
    if (captureState_ == notCapturing)
        return;
    captureState_ = notCapturing;
    std::string name = VideoFileName();
    if (!name.empty()) {
        OpenTape(name);
    } else {
        SelectTape(std::string(), true);
        return;
    }
    PlayerHooks& player = EditorHooks::Player();
    player.Refresh();
    player.SetAlbumItem(sceneList_.get(), tape_.get(), 0, true);
    ShowPage(page_);
}

// Zero when the page size is not positive, the clip is null or it is not in the list. For example,
// with 12 clips per page the 13th clip (index 12) is on page 1.
int32_t TapeAlbum::PageOf(const Clip* clip) const {
    if (itemsPerPage_ <= 0 || !clip)
        return 0;
    int32_t index = 0;
    for (const auto& c : sceneList_->GetClips()) {
        if (c.get() == clip)
            return index / itemsPerPage_;
        ++index;
    }
    return 0;
}

void TapeAlbum::ShowPage(int32_t page) {
    // Negative pages become 0; there is no upper bound.
    page_ = std::max<int32_t>(page, 0);
    Refresh();
}

void TapeAlbum::ShowAt(Time time) {
    PlayerHooks& player = EditorHooks::Player();
    if (player.Exists())
        player.SetAlbumItem(sceneList_.get(), tape_.get(), time, true);
}

} // namespace orvik
