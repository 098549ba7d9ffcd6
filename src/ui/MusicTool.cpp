#include "ui/SoundTools.h"

#include "app/OrvikApp.h"
#include "audio/SonicDesktop.h"
#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "edit/SonicCommands.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/SonicAsset.h"
#include "platform/music/SPresto.h"
#include "ui/DesktopEditor.h"

#include <algorithm>
#include <array>

namespace orvik {

namespace {

// The discovery of library volumes and the preview's watch (ms).
constexpr int kDiscoveryMs = 500;
constexpr int kPreviewWatchMs = 500;
// What a list shows after the library's names: no restriction there.
constexpr const char* kAll = "All";
// The longest piece the length takes (seconds).
constexpr int kMaxSeconds = 30 * 60;
constexpr int kDefaultSeconds = 10;

} // namespace

MusicToolWindow::MusicToolWindow(SoundTools& tools) : tools_(tools) {}

MusicToolWindow::~MusicToolWindow() {
    Close();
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
    d.AddNumber("musicSeconds", 1, kMaxSeconds, kDefaultSeconds, [this](int) {
        StopPreview();
        ShowApply();
    });
    d.NewRow();
    d.AddButton("musicPreview", "Preview", [this] { previewing_ ? StopPreview() : Preview(); });
    d.AddButton("musicAdd", "Add to Movie", [this] { Apply(); });
    d.AddStretch();
    d.AddText("musicStatus", "");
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
                       kMaxSeconds));
    styles_.clear();
    songs_.clear();
    versions_.clear();
    RefreshLists();
    ShowApply();
    dialog_->Show();
    if (!discoveryTimer_)
        discoveryTimer_ = tools_.GetToolkit().StartTimer(kDiscoveryMs, [this] {
            SonicDesktop* s = tools_.App().GetSonicDesktop();
            if (s && s->DiscoverLibraries())
                RefreshLists();
        });
}

void MusicToolWindow::Close() {
    StopPreview();
    if (discoveryTimer_)
        tools_.GetToolkit().StopTimer(discoveryTimer_);
    discoveryTimer_ = 0;
    if (SonicDesktop* sonic = tools_.App().GetSonicDesktop())
        if (dialog_ && dialog_->IsShown())
            if (SPresto* library = sonic->GetLibrary())
                library->SetLibraryMode(1);
    if (dialog_)
        dialog_->Close();
}

Time MusicToolWindow::Duration() const {
    return static_cast<Time>(std::clamp(dialog_->Value("musicSeconds"), 1, kMaxSeconds) *
                             Timecode::GetFramesPerSecond());
}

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
    return name == kAll ? std::string() : name;
}

void MusicToolWindow::Fill(const char* list, std::vector<std::string>& shown,
                           const std::vector<std::string>& names) {
    std::vector<std::string> rows = names;
    if (!rows.empty())
        rows.push_back(kAll);
    if (rows == shown)
        return; // refilled only when its content changes
    // The previous choice again when it is still there.
    std::string before;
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
    if (!styles_.empty() && styles_.front().empty())
        styles_.clear(); // the lines that said there was no library
    Fill("musicStyles", styles_, names);
    const std::string style = Chosen("musicStyles");
    names.clear();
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
    if (!dialog_ || (!styles_.empty() && styles_.front().empty()))
        return;
    Clip* clip = SonicDesktop::GetSelectedMusicClip();
    if (!clip) {
        dialog_->SetText("musicAdd", "Add to Movie");
        dialog_->SetEnabled("musicAdd", true);
        return;
    }
    // Change, offered for a selected piece, only when something differs.
    const auto* asset = dynamic_cast<const SonicAsset*>(clip->GetAsset());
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
    previewTimer_ = tools_.GetToolkit().StartTimer(kPreviewWatchMs, [this] {
        SonicDesktop* s = tools_.App().GetSonicDesktop();
        if (!s || !s->IsPreviewing())
            StopPreview();
    });
}

void MusicToolWindow::StopPreview() {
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
    if (!sonic || !dialog_)
        return false;
    StopPreview();
    ClipList& list = tools_.Editor().List();
    const int32_t before = list.GetCount();
    Clip* selected = SonicDesktop::GetSelectedMusicClip();
    const Clip* old = selected;
    std::array<std::string, SonicAsset::kRequestCount> requests{
        Chosen("musicStyles"), Chosen("musicSongs"), Chosen("musicVersions"), "", ""};
    dialog_->SetText("musicStatus", "Making the music...");
    tools_.GetToolkit().ProcessEvents();
    bool done = false;
    if (selected) {
        const auto* asset = dynamic_cast<const SonicAsset*>(selected->GetAsset());
        requests[3] = asset ? asset->GetRequest(4) : SonicDesktop::kHardDisk;
        requests[4] = asset ? asset->GetRequest(5) : std::string();
        EditSonicCommand(requests, Duration()).Execute();
        done = SonicDesktop::GetSelectedMusicClip() != old;
    } else {
        // Where the song came from, so that the piece can be made again.
        sonic->FindLibraryVolume(requests[3], requests[4]);
        Clip* first = list.GetFirstSelected(false);
        const Time start = first ? first->GetStart() : tools_.Position();
        NewSonicCommand(requests, Duration(), start, DesktopEditor::kMusicTrack).Execute();
        done = list.GetCount() > before;
    }
    dialog_->SetText("musicStatus", done ? "" : "No music could be made.");
    tools_.Changed();
    ShowApply();
    if (!done)
        tools_.Tell("The music library could not make this piece.");
    return done;
}

} // namespace orvik
