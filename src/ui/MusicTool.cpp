/*
 * Lets the person pick a style, song and version from the sonic library, hear a preview, and put a
 * piece of the chosen length into the movie or change the selected music clip. Build makes the
 * dialog once. Open fills the lists and starts a timer that rereads them as library volumes
 * appear, and each list change cascades through RefreshLists so songs depend on the style and
 * versions on the song. Apply either hands the request straight to Finish or composes the file on
 * a worker thread polled by a timer, with making_ holding the running job and abandoned_ the
 * cancelled ones until their threads end. Finish runs the insert or edit command and offers the
 * made file through the music generator service.
 */
#include "ui/SoundTools.h"

#include "app/OrvikApp.h"
#include "audio/SonicDesktop.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/Timecode.h"
#include "base/WorkerLatch.h"
#include "edit/SonicCommands.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/SonicAsset.h"
#include "platform/music/SPresto.h"
#include "ui/DesktopEditor.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace orvik {

namespace {

// The discovery of library volumes and the preview's watch (ms).
constexpr int kMusicDiscoveryMs = 500;
constexpr int kMusicPreviewWatchMs = 500;
// How often a piece being made is looked at (ms).
constexpr int kMusicMakingWatchMs = 20;
// What a list shows after the library's names: no restriction there.
constexpr const char* kMusicAll = "All";
// The longest piece the length takes (seconds).
constexpr int kMusicMaxSeconds = 30 * 60;
// Seconds the length box starts at before a selected clip sets it.
constexpr int kMusicDefaultSeconds = 10;

} // namespace

MusicToolWindow::MusicToolWindow(SoundTools& tools) : tools_(tools) {}

MusicToolWindow::~MusicToolWindow() {
    // Close stops a preview and cancels a piece being made, which moves a running job into
    // abandoned_ rather than waiting for it.
    Close();
    // The pieces given up are thrown away as their threads end.
    JoinAbandoned(true);
}

bool MusicToolWindow::IsOpen() const {
    return dialog_ && dialog_->IsShown();
}

void MusicToolWindow::Build() {
    dialog_ = tools_.GetToolkit().CreateDialog("Background Music", "musicToolWindow");
    gui::Dialog& d = *dialog_;
    d.AddHeading("Music made to the length of your movie");
    d.NewRow();
    d.AddText("", "Style");
    d.AddText("", "Song");
    d.AddText("", "Version");
    d.NewRow();
    // A new choice changes which songs and versions exist, so the lists are requeried and the Add
    // button's label and state are recomputed; a playing preview no longer matches and is stopped.
    auto changed = [this](int) {
        StopPreview();
        RefreshLists();
        ShowApply();
    };
    d.AddList("musicStyles", {}, -1, changed);
    d.AddList("musicSongs", {}, -1, changed);
    d.AddList("musicVersions", {}, -1, changed);
    d.NewRow();
    d.AddText("", "Length in seconds");
    // A change stops the preview because it was made for the old length.
    d.AddNumber("musicSeconds", 1, kMusicMaxSeconds, kMusicDefaultSeconds, [this](int) {
        StopPreview();
        ShowApply();
    });
    d.NewRow();
    // One button toggles: while previewing_ it stops, otherwise it starts.
    d.AddButton("musicPreview", "Preview", [this] { previewing_ ? StopPreview() : Preview(); });
    d.AddButton("musicAdd", "Add to Movie", [this] { Apply(); });
    d.AddStretch();
    d.AddText("musicStatus", "");
    // While a piece is made: a busy bar and the way out.
    d.AddProgress("musicProgress", 0);
    d.AddButton("musicCancel", "Cancel", [this] { CancelMaking(); });
    // Hidden until Apply starts a worker; EndMaking hides them again.
    d.SetVisible("musicProgress", false);
    d.SetVisible("musicCancel", false);
    d.onClose = [this] {
        Close();
        return true;
    };
}

void MusicToolWindow::Open() {
    SonicDesktop* sonic = tools_.App().GetSonicDesktop();
    if (!dialog_)
        Build();
    if (sonic)
        if (SPresto* library = sonic->GetLibrary())
            library->SetLibraryMode(1);
    // A selected piece shows its own length and choices.
    if (Clip* clip = SonicDesktop::GetSelectedMusicClip())
        dialog_->SetValue(
            "musicSeconds",
            std::clamp(static_cast<int>(Timecode::ToMilliseconds(clip->GetDuration()) / 1000), 1,
                       kMusicMaxSeconds));
    // The caches are emptied so each Fill below sees a change and resets its list; a selected
    // clip's length has already been put in the box as its milliseconds divided by 1000 and
    // clamped, so 95,400 ms shows as 95.
    styles_.clear();
    songs_.clear();
    versions_.clear();
    RefreshLists();
    ShowApply();
    dialog_->Show();
    // Started once per opening and stopped in Close; it rereads the lists only when
    // DiscoverLibraries reports a change.
    if (!discoveryTimer_)
        discoveryTimer_ = tools_.GetToolkit().StartTimer(kMusicDiscoveryMs, [this] {
            SonicDesktop* s = tools_.App().GetSonicDesktop();
            if (s && s->DiscoverLibraries())
                RefreshLists();
        });
}

void MusicToolWindow::Close() {
    // The preview and any job being made end first, while the dialog still exists for their status
    // updates.
    StopPreview();
    if (making_)
        CancelMaking();
    if (discoveryTimer_)
        tools_.GetToolkit().StopTimer(discoveryTimer_);
    // Zeroed so the next Open starts a fresh timer.
    discoveryTimer_ = 0;
    if (SonicDesktop* sonic = tools_.App().GetSonicDesktop())
        if (dialog_ && dialog_->IsShown())
            if (SPresto* library = sonic->GetLibrary())
                library->SetLibraryMode(1);
    if (dialog_)
        dialog_->Close();
}

// Seconds times frames per second gives the Time passed to queries and commands: 10 seconds at 25
// frames a second is 250.
Time MusicToolWindow::Duration() const {
    return static_cast<Time>(std::clamp(dialog_->Value("musicSeconds"), 1, kMusicMaxSeconds) *
                             Timecode::GetFramesPerSecond());
}

// Reads the list's text and falls back to the cached row at its index when the text is empty; the
// All row and an out-of-range index both give an empty string, which the queries take as no
// restriction.
std::string MusicToolWindow::Chosen(const char* list) const {
    std::string name = dialog_->Text(list);
    if (name.empty()) {
        const std::vector<std::string>& shown = std::string(list) == "musicStyles"  ? styles_
                                                : std::string(list) == "musicSongs" ? songs_
                                                                                    : versions_;
        const int index = dialog_->Value(list);
        if (index >= 0 && index < static_cast<int>(shown.size()))
            name = shown[static_cast<size_t>(index)];
    }
    return name == kMusicAll ? std::string() : name;
}

// Adds the All row after any names, so an empty query leaves the list empty with no selection
// (-1).
void MusicToolWindow::Fill(const char* list, std::vector<std::string>& shown,
                           const std::vector<std::string>& names) {
    std::vector<std::string> rows = names;
    if (!rows.empty())
        rows.push_back(kMusicAll);
    if (rows == shown)
        return; // refilled only when its content changes
    // The previous choice again when it is still there.
    std::string before;
    // The previous selection is looked up by name in the new rows: with shown {Jazz, Rock, All} at
    // index 1 and new rows {Pop, Rock, All}, Rock stays selected at 1; a name that vanished falls
    // back to row 0.
    const int index = dialog_->Value(list);
    if (index >= 0 && index < static_cast<int>(shown.size()))
        before = shown[static_cast<size_t>(index)];
    auto at = std::find(rows.begin(), rows.end(), before);
    shown = rows;
    dialog_->SetItems(list, rows,
                      rows.empty()       ? -1
                      : at == rows.end() ? 0
                                         : static_cast<int>(at - rows.begin()));
}

void MusicToolWindow::RefreshLists() {
    if (!dialog_)
        return;
    SonicDesktop* sonic = tools_.App().GetSonicDesktop();
    std::vector<std::string> names;
    if (sonic)
        sonic->QueryList(names, Duration(), std::string(), std::string());
    if (names.empty()) {
        // No library: the person is told so in the style list.
        std::vector<std::string> rows{""};
        for (uint32_t id = SonicDesktop::kTextNoLibraryFirst;
             id <= SonicDesktop::kTextNoLibraryFirst + 3; ++id)
            rows.push_back(ResourceText(id));
        // Set directly rather than through Fill, so no All row is added.
        if (rows != styles_) {
            styles_ = rows;
            dialog_->SetItems("musicStyles", rows, -1);
        }
        Fill("musicSongs", songs_, {});
        Fill("musicVersions", versions_, {});
        dialog_->SetEnabled("musicPreview", false);
        dialog_->SetEnabled("musicAdd", false);
        return;
    }
    // Clearing the cache makes Fill below see a change and replace the notice with the styles.
    if (!styles_.empty() && styles_.front().empty())
        styles_.clear(); // the lines that said there was no library
    Fill("musicStyles", styles_, names);
    const std::string style = Chosen("musicStyles");
    names.clear();
    // Songs are queried only for a chosen style, and versions only for a chosen style and song;
    // with All chosen, the lists below stay empty.
    if (sonic && !style.empty())
        sonic->QueryList(names, Duration(), style, std::string());
    Fill("musicSongs", songs_, names);
    const std::string song = Chosen("musicSongs");
    names.clear();
    if (sonic && !style.empty() && !song.empty())
        sonic->QueryList(names, Duration(), style, song);
    Fill("musicVersions", versions_, names);
    dialog_->SetEnabled("musicPreview", true);
}

void MusicToolWindow::ShowApply() {
    // Leaves the button alone while a job is made, since Apply disabled it, and while the
    // no-library notice shows.
    if (!dialog_ || making_ || (!styles_.empty() && styles_.front().empty()))
        return;
    Clip* clip = SonicDesktop::GetSelectedMusicClip();
    if (!clip) {
        dialog_->SetText("musicAdd", "Add to Movie");
        dialog_->SetEnabled("musicAdd", true);
        return;
    }
    // Change, offered for a selected piece, only when something differs.
    const auto* asset = dynamic_cast<const SonicAsset*>(clip->GetAsset());
    // The asset's requests 1 to 3 are compared with style, song and version, and the clip's
    // duration with the box's, so Change is enabled only when one differs; an asset that is not a
    // SonicAsset counts as differing.
    const bool same = asset && asset->GetRequest(1) == Chosen("musicStyles") &&
                      asset->GetRequest(2) == Chosen("musicSongs") &&
                      asset->GetRequest(3) == Chosen("musicVersions") &&
                      clip->GetDuration() == Duration();
    dialog_->SetText("musicAdd", "Change");
    dialog_->SetEnabled("musicAdd", !same);
}

void MusicToolWindow::Preview() {
    SonicDesktop* sonic = tools_.App().GetSonicDesktop();
    if (!sonic)
        return;
    StopPreview();
    // The main player is stopped through the optional hook before the preview starts.
    if (tools_.stopPlayer)
        tools_.stopPlayer();
    // The style goes in the song's place and the version in its own.
    if (!sonic->StartPreview(Chosen("musicStyles"), Chosen("musicVersions"), Duration())) {
        tools_.Tell("The music library cannot play this piece.");
        return;
    }
    previewing_ = true;
    dialog_->SetText("musicPreview", "Stop");
    dialog_->SetText("musicStatus", "Playing the preview...");
    // Polls every 500 ms and resets the button once the desktop reports the preview finished or
    // gone.
    previewTimer_ = tools_.GetToolkit().StartTimer(kMusicPreviewWatchMs, [this] {
        SonicDesktop* s = tools_.App().GetSonicDesktop();
        if (!s || !s->IsPreviewing())
            StopPreview();
    });
}

void MusicToolWindow::StopPreview() {
    // The timer is stopped even when no preview runs, and the early return lets repeated calls do
    // nothing more.
    if (previewTimer_)
        tools_.GetToolkit().StopTimer(previewTimer_);
    previewTimer_ = 0;
    if (!previewing_)
        return;
    previewing_ = false;
    if (SonicDesktop* sonic = tools_.App().GetSonicDesktop())
        sonic->StopPreview();
    if (dialog_) {
        dialog_->SetText("musicPreview", "Preview");
        dialog_->SetText("musicStatus", "");
    }
}

bool MusicToolWindow::Apply() {
    SonicDesktop* sonic = tools_.App().GetSonicDesktop();
    // One job at a time: Apply while making_ is set does nothing.
    if (!sonic || !dialog_ || making_)
        return false;
    StopPreview();
    auto job = std::make_shared<Making>();
    // Five requests: style, song and version, then two slots filled below with the volume and
    // library names the piece came from.
    job->requests = {Chosen("musicStyles"), Chosen("musicSongs"), Chosen("musicVersions"), "", ""};
    job->duration = Duration();
    job->change = SonicDesktop::GetSelectedMusicClip() != nullptr;
    if (job->change) {
        const auto* asset =
            dynamic_cast<const SonicAsset*>(SonicDesktop::GetSelectedMusicClip()->GetAsset());
        // A change keeps the selected asset's own source slots, falling back to the hard disk when
        // the asset is not a SonicAsset.
        job->requests[3] = asset ? asset->GetRequest(4) : SonicDesktop::kHardDisk;
        job->requests[4] = asset ? asset->GetRequest(5) : std::string();
    } else {
        // Where the song came from, so that the piece can be made again.
        sonic->FindLibraryVolume(job->requests[3], job->requests[4]);
        Clip* first = tools_.Editor().List().GetFirstSelected(false);
        // A new piece starts at the first selected clip, or at the editor's position when none is
        // selected.
        job->start = first ? first->GetStart() : tools_.Position();
    }
    const int64_t samples = SonicDesktop::SamplesFor(job->duration);
    // On this path job->path stays empty, so Finish installs no generator override and the command
    // makes the piece itself.
    if (job->requests[3] != SonicDesktop::kHardDisk || samples <= 0) {
        // A song of a library volume may need its volume asked for, which
        // only the service does: it makes the piece itself.
        return Finish(job);
    }
    job->path = sonic->MakeOutputName();
    if (job->path.empty())
        return Finish(job);
    // The piece is composed on a thread of its own, by a library of its
    // own on the same library folder; the commands then take that file.
    making_ = job;
    dialog_->SetEnabled("musicAdd", false);
    dialog_->SetEnabled("musicPreview", false);
    dialog_->SetVisible("musicCancel", true);
    dialog_->SetVisible("musicProgress", true);
    dialog_->SetText("musicStatus", "Making the music...");
    // Copies are taken so the worker reads nothing from the desktop; the lambda's copy of job
    // keeps the Making alive until the thread ends.
    const std::string folder = sonic->libraryFolder, mode = sonic->mode;
    job->thread.Start([job, folder, mode, samples](WorkerState&) {
        // The desktop's tests hold the piece here to see the window answer
        // while it is made.
        WorkerLatch::Pass("music.make");
        SPresto library;
        // Only a result of 0 later lets Finish use the file.
        if (library.Initialize(nullptr, folder, folder, std::string()) == 0) {
            library.SetLibraryMode(1);
            SRequestStruct request;
            request.mode = mode;
            request.style = job->requests[0];
            request.song = job->requests[1];
            request.version = job->requests[2];
            request.length = static_cast<uint32_t>(samples);
            job->result = library.GenerateFile(job->path, request, nullptr);
        }
        if (job->cancelled.load()) {
            // Given up meanwhile: nobody takes the piece.
            std::error_code ec;
            std::filesystem::remove(job->path, ec);
        }
        // Set last, after the file is written or removed, so the polling timer and JoinAbandoned
        // see a finished job.
        job->done.store(true);
    });
    // Every 20 ms; once done, EndMaking(true) joins the thread at its end and Finish takes the
    // file.
    makingTimer_ = tools_.GetToolkit().StartTimer(kMusicMakingWatchMs, [this] {
        if (making_ && making_->done.load())
            Finish(EndMaking(true));
    });
    return true;
}

std::shared_ptr<MusicToolWindow::Making> MusicToolWindow::EndMaking(bool wait) {
    if (makingTimer_)
        tools_.GetToolkit().StopTimer(makingTimer_);
    makingTimer_ = 0;
    // Moving out clears making_, so Apply may start again and the timer callback does nothing if
    // it fires once more.
    std::shared_ptr<Making> job = std::move(making_);
    if (job && job->thread.Running()) {
        if (wait) {
            job->thread.Join();
        } else {
            // The composer cannot be interrupted: its thread ends by
            // itself, throws its piece away and is joined later.
            job->cancelled.store(true);
            abandoned_.push_back(job);
        }
    }
    // Each call also reaps cancelled jobs whose threads have finished.
    JoinAbandoned(false);
    if (dialog_) {
        dialog_->SetVisible("musicCancel", false);
        dialog_->SetVisible("musicProgress", false);
        dialog_->SetEnabled("musicPreview", true);
        dialog_->SetText("musicStatus", "");
    }
    return job;
}

void MusicToolWindow::CancelMaking() {
    // Not waiting keeps the window answering; ShowApply then restores the Add button now that
    // making_ is empty.
    EndMaking(false);
    ShowApply();
}

// With all false, only finished threads are joined, so it does not block; with all true, from the
// destructor, it waits for each one. The output file is removed in both cases, since nobody takes
// an abandoned piece.
void MusicToolWindow::JoinAbandoned(bool all) {
    for (auto it = abandoned_.begin(); it != abandoned_.end();) {
        if (all || (*it)->done.load()) {
            (*it)->thread.Join();
            std::error_code ec;
            std::filesystem::remove((*it)->path, ec);
            it = abandoned_.erase(it);
        } else {
            ++it;
        }
    }
}

bool MusicToolWindow::Finish(const std::shared_ptr<Making>& job) {
    if (!job)
        return false;
    ClipList& list = tools_.Editor().List();
    // Success is judged afterwards: a change must replace the selected music clip, and an insert
    // must grow the list.
    const int32_t before = list.GetCount();
    const Clip* old = SonicDesktop::GetSelectedMusicClip();
    // The command asks the generator for the piece: the file made for
    // exactly these choices is it; anything else is made as usual.
    Services::MusicGenerator generator = TheServices().musicGenerator;
    bool taken = false;
    if (job->result == 0 && !job->path.empty())
        TheServices().musicGenerator = [&](const std::string& style, const std::string& song,
                                           const std::string& version, Time duration,
                                           const std::string& volumeName,
                                           const std::string& libraryName) {
            // taken hands the file out once; a second request with the same choices, or any other
            // request, goes to the saved generator.
            if (!taken && style == job->requests[0] && song == job->requests[1] &&
                version == job->requests[2] && duration == job->duration) {
                taken = true;
                return job->path;
            }
            return generator ? generator(style, song, version, duration, volumeName, libraryName)
                             : std::string();
        };
    if (job->change)
        EditSonicCommand(job->requests, job->duration).Execute();
    else
        NewSonicCommand(job->requests, job->duration, job->start, DesktopEditor::kMusicTrack)
            .Execute();
    TheServices().musicGenerator = generator;
    std::error_code ec;
    // A made file that the command never asked for is deleted.
    if (!taken && !job->path.empty())
        std::filesystem::remove(job->path, ec);
    const bool done =
        job->change ? SonicDesktop::GetSelectedMusicClip() != old : list.GetCount() > before;
    tools_.Changed();
    ShowApply();
    if (!done)
        tools_.Tell("The music library could not make this piece.");
    return done;
}

} // namespace orvik
