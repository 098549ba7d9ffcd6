/*
 * Lays out items as a grid of fixed-size cells, paged below a title line when a subclass reports a
 * Top() above zero; subclasses supply the items, the empty text, the cell colour and what each
 * cell draws. A left press chooses a cell, or a run of cells with Shift, and starts a drag of the
 * item's payload. AlbumPane takes its scenes from the album's scene list, or while a detection
 * runs from the starts found so far; it plays a scene in its cell on a 100 ms timer and draws
 * thumbnails that a 50 ms timer polls from ThumbnailCache. TransitionsPane mixes two generated
 * pictures through each effect, caches each effect and step, and stops its timer when no paint
 * came between two ticks. FilesPane lists the files in given folders whose extensions match.
 */
#include "ui/LibraryPanes.h"

#include "base/Timecode.h"
#include "edit/TapeAlbum.h"
#include "imaging/Dib.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/SourceTape.h"
#include "model/Transition.h"
#include "model/wipes/WipePresets.h"
#include "ui/AlbumTasks.h"
#include "ui/DesktopEditor.h"
#include "ui/MoviePanes.h"
#include "ui/ThumbnailCache.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace orvik {

int LibraryPane::CellsPerRow() const {
    // At least one column even in a narrow pane; width 330 gives (330 - 6) / 110 = 2.
    return std::max(1, (Width() - kMargin) / (kCellWidth + kMargin));
}

int LibraryPane::PerPage() const {
    // Height 300 under a 22-pixel title gives (300 - 22 - 6) / 84 = 3 rows.
    int rows = std::max(1, (Height() - Top() - kMargin) / (kCellHeight + kMargin));
    return rows * CellsPerRow();
}

void LibraryPane::SetPage(int page, int count) {
    // A rounded-up division with at least one page: 13 items at 6 per page make 3 pages, and the
    // page is clamped to 0 … 2.
    int pages = std::max(1, (count + PerPage() - 1) / PerPage());
    page_ = std::clamp(page, 0, pages - 1);
    Invalidate();
}

void LibraryPane::PaintTitle(gui::Canvas& canvas, int width, const std::string& text, int count) {
    canvas.Fill({0, 0, width, kTitleHeight}, look::kBackground);
    canvas.Text({kMargin, 0, width - 2 * kMargin, kTitleHeight}, text, look::kText);
    int pages = std::max(1, (count + PerPage() - 1) / PerPage());
    if (pages > 1) {
        std::string pager =
            "<  " + std::to_string(Page() + 1) + " / " + std::to_string(pages) + "  >";
        // The pager takes the rightmost 110 pixels, the area that TitlePress splits at 55.
        canvas.Text({width - 110, 0, 104, kTitleHeight}, pager, look::kText, gui::Canvas::right);
    }
}

bool LibraryPane::TitlePress(const gui::MouseEvent& e, int count) {
    // Any left press on the title line counts as handled, even off the pager, so it never reaches
    // the cells.
    if (e.type != gui::MouseEvent::press || !e.left || e.y >= kTitleHeight)
        return false;
    if (e.x >= Width() - 110)
        SetPage(Page() + (e.x < Width() - 55 ? -1 : 1), count);
    return true;
}

gui::Rect LibraryPane::CellRect(int index) const {
    int perRow = CellsPerRow();
    // Without pages (no room above the cells) every cell lies below the last.
    int at = Top() > 0 ? index - page_ * PerPage() : index;
    return {kMargin + (at % perRow) * (kCellWidth + kMargin),
            Top() + kMargin + (at / perRow) * (kCellHeight + kMargin), kCellWidth, kCellHeight};
}

int LibraryPane::ItemAt(int x, int y) const {
    if (x < kMargin || y < Top() + kMargin)
        return -1;
    int column = (x - kMargin) / (kCellWidth + kMargin);
    int row = (y - Top() - kMargin) / (kCellHeight + kMargin);
    // A click right of the last column hits no cell.
    if (column >= CellsPerRow())
        return -1;
    // Adds the page's first index, so the result indexes the whole item list and not the page.
    int index = row * CellsPerRow() + column + (Top() > 0 ? page_ * PerPage() : 0);
    // Rejects clicks in the margins between cells, which the divisions above would place in a
    // cell.
    return CellRect(index).Contains(x, y) ? index : -1;
}

void LibraryPane::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, look::kBackground);
    std::vector<Item> items = Items();
    if (items.empty()) {
        canvas.Text({kMargin, Top() + kMargin, width - 2 * kMargin, 24}, EmptyText(),
                    look::kDimText);
        return;
    }
    int first = Top() > 0 ? page_ * PerPage() : 0;
    for (size_t i = static_cast<size_t>(std::max(first, 0)); i < items.size(); ++i) {
        gui::Rect r = CellRect(static_cast<int>(i));
        // Cells of later pages and rows lie further down, so drawing stops at the first cell that
        // starts below the pane.
        if (r.y > height)
            break;
        // With nothing chosen both ends are -1, so no cell shows as chosen.
        bool chosen = static_cast<int>(i) >= ChosenFirst() && static_cast<int>(i) <= ChosenLast();
        canvas.Fill(r, chosen ? look::kSelectedScene : CellColor());
        canvas.Frame(r, look::kEdge);
        canvas.Text({r.x + 5, r.y + 4, r.w - 10, 20}, items[i].label, look::kText);
        canvas.Text({r.x + 5, r.y + r.h - 24, r.w - 10, 20}, items[i].detail, look::kText);
        PaintCell(canvas, r, static_cast<int>(i));
    }
}

void LibraryPane::Mouse(const gui::MouseEvent& e) {
    if (!e.left || (e.type != gui::MouseEvent::press && e.type != gui::MouseEvent::doubleClick))
        return;
    int index = ItemAt(e.x, e.y);
    std::vector<Item> items = Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    // A double click chooses just that cell, then lets the subclass act on it.
    if (e.type == gui::MouseEvent::doubleClick) {
        Choose(index);
        Invalidate();
        DoubleClicked(index);
        return;
    }
    // Shift moves only chosen_, keeping anchor_, so the run spans from the first cell clicked to
    // this one.
    if ((e.modifiers & gui::kShift) && anchor_ >= 0)
        chosen_ = index;
    else
        Choose(index);
    Invalidate();
    // Each plain left press on an item with a payload starts a drag, when the pane has a site.
    if (Site() && !items[index].payload.empty())
        Site()->BeginDrag(items[index].payload);
}

AlbumPane::AlbumPane(DesktopEditor& editor, gui::Toolkit& toolkit)
    : editor_(editor), toolkit_(toolkit), thumbnails_(std::make_unique<ThumbnailCache>()) {
    // The cache's thread never calls into the window: the page looks for
    // new pictures itself.
    thumbnailTimer_ = toolkit_.StartTimer(50, [this] {
        if (thumbnails_->TakeReady())
            Invalidate();
    });
}

AlbumPane::~AlbumPane() {
    StopPlaying();
    toolkit_.StopTimer(thumbnailTimer_);
}

std::vector<std::pair<Time, Time>> AlbumPane::Scenes() {
    std::vector<std::pair<Time, Time>> out;
    if (detecting_) {
        if (detectScenes_.empty()) {
            // The whole file: the scenes found so far up to its end.
            const std::vector<Time>& starts = found_.empty() ? std::vector<Time>() : found_[0];
            for (size_t k = 0; k < starts.size(); ++k) {
                Time end = k + 1 < starts.size() ? starts[k + 1] : static_cast<Time>(wholeLength_);
                if (end > starts[k])
                    out.emplace_back(starts[k], end - starts[k]);
            }
            return out;
        }
        for (size_t i = 0; i < detectScenes_.size(); ++i) {
            auto [s, r] = detectScenes_[i];
            const std::vector<Time> none;
            const std::vector<Time>& starts = i < found_.size() ? found_[i] : none;
            // A stretch with fewer than two starts found so far shows whole, not yet split.
            if (starts.size() < 2) {
                out.emplace_back(s, r);
                continue;
            }
            for (size_t k = 0; k < starts.size(); ++k) {
                // The first piece begins at the stretch's own start and the last ends at its end:
                // s 1000, r 500, starts {1000, 1200} give (1000, 200) and (1200, 300).
                Time from = k == 0 ? s : starts[k];
                Time to = k + 1 < starts.size() ? starts[k + 1] : s + r;
                if (to > from)
                    out.emplace_back(from, to - from);
            }
        }
        return out;
    }
    // Outside a detection the scenes are the clips of the album's scene list, and only while a
    // tape is open; a clip without an asset shows as (0, 0).
    ClipList* scenes = editor_.Album().GetSceneList();
    if (!scenes || !editor_.Album().GetTape())
        return out;
    for (const RefPtr<Clip>& clip : scenes->GetClips()) {
        Asset* a = clip->GetAsset();
        out.emplace_back(a ? a->GetStart() : 0, a ? a->GetDuration() : 0);
    }
    return out;
}

std::vector<LibraryPane::Item> AlbumPane::Items() {
    std::vector<Item> out;
    int i = 0;
    // The detail numbers scenes from 1 while the payload counts from 0; during a detection the
    // payload stays empty, so no drag starts.
    for (auto [start, duration] : Scenes()) {
        (void)start;
        // The picture covers the top of the cell: number and length below it.
        out.push_back({std::string(),
                       std::to_string(i + 1) + "    " + Timecode::FormatShort(duration),
                       detecting_ ? std::string() : "scene " + std::to_string(i)});
        ++i;
    }
    return out;
}

void AlbumPane::Paint(gui::Canvas& canvas, int width, int height) {
    LibraryPane::Paint(canvas, width, height);
    // The tape chooser above names the tape; here what goes on, and the
    // pages.
    int shown = static_cast<int>(Scenes().size());
    std::string text = detecting_ ? "Finding scenes... " + std::to_string(shown) + " so far"
                                  : std::to_string(shown) + (shown == 1 ? " scene" : " scenes");
    PaintTitle(canvas, width, text, shown);
}

void AlbumPane::PaintCell(gui::Canvas& canvas, const gui::Rect& cell, int index) {
    SourceTape* tape = editor_.Album().GetTape();
    std::vector<std::pair<Time, Time>> scenes = Scenes();
    if (!tape || index < 0 || index >= static_cast<int>(scenes.size()))
        return;
    Time at = scenes[index].first;
    // The playing cell shows the frame at its play position; other cells show the clip's own
    // picture offset, kept inside the scene (offset 250 in a 100-frame scene gives 99); during a
    // detection they show the first frame.
    if (index == playing_)
        at += playOffset_;
    else if (!detecting_) {
        ClipList* list = editor_.Album().GetSceneList();
        if (Clip* clip = list ? list->GetNth(index) : nullptr)
            at += std::clamp<Time>(clip->GetPiconOffset(), 0, scenes[index].second - 1);
    }
    // The strip below the picture stays free for the detail line.
    gui::Rect picture{cell.x + 4, cell.y + 4, cell.w - 8, cell.h - 26};
    if (std::shared_ptr<const ThumbnailCache::Picture> thumbnail =
            thumbnails_->Get(tape->GetFileName(), at))
        canvas.Image(picture, thumbnail->rgb.data(), thumbnail->width, thumbnail->height,
                     thumbnail->width * 3);
    else
        canvas.Fill(picture, look::kEdge);
    if (index == playing_ && scenes[index].second > 0) {
        // A progress line along the picture's bottom: width 96 at offset 50 of 100 gives 48
        // pixels.
        int w = static_cast<int>(int64_t{picture.w} * playOffset_ / scenes[index].second);
        canvas.Fill({picture.x, picture.y + picture.h - 3, w, 3}, look::kSelectedScene);
    }
}

void AlbumPane::Mouse(const gui::MouseEvent& e) {
    if (TitlePress(e, static_cast<int>(Scenes().size())))
        return;
    // Only a plain press stops playback; a double click is not a press, and DoubleClicked starts a
    // scene anew anyway.
    if (e.type == gui::MouseEvent::press && e.left && timer_)
        StopPlaying();
    LibraryPane::Mouse(e);
    // Told after every mouse event that gets this far, even one the base ignored.
    if (changed)
        changed();
}

void AlbumPane::DoubleClicked(int index) {
    // No playback while a detection runs, as the scene list is still changing.
    if (detecting_)
        return;
    StopPlaying();
    playing_ = index;
    playOffset_ = 0;
    timer_ = toolkit_.StartTimer(100, [this] { Step(); });
    Invalidate();
}

void AlbumPane::Step() {
    std::vector<std::pair<Time, Time>> scenes = Scenes();
    // The scene is gone (the list changed), so playback ends and no cell plays.
    if (playing_ < 0 || playing_ >= static_cast<int>(scenes.size())) {
        StopPlaying();
        playing_ = -1;
        return;
    }
    Time length = scenes[playing_].second;
    // A tenth of a second of frames per 100 ms tick, at least one: 30 frames per second step 3, 25
    // step 2.
    playOffset_ += std::max(1, Timecode::GetFramesPerSecond() / 10);
    // Playback stops on the scene's last frame; playing_ stays set so the cell keeps showing it.
    if (playOffset_ >= length - 1) {
        playOffset_ = std::max<Time>(length - 1, 0);
        StopPlaying();
        if (changed)
            changed();
    }
    Invalidate();
}

void AlbumPane::StopPlaying() {
    if (timer_)
        toolkit_.StopTimer(timer_);
    // A zero timer_ is what IsPlaying reads as stopped.
    timer_ = 0;
}

void AlbumPane::SetDetecting(std::vector<std::pair<Time, Time>> scenes) {
    StopPlaying();
    playing_ = -1;
    detecting_ = true;
    detectScenes_ = std::move(scenes);
    // A new detection drops the results of any earlier one.
    found_.clear();
    wholeLength_ = 0;
    Invalidate();
}

void AlbumPane::ShowFound(size_t stretch, const std::vector<Time>& starts, int64_t wholeLength) {
    if (!detecting_)
        return;
    // Stretches may report out of order; stretches not reported yet stay empty and show whole.
    if (found_.size() <= stretch)
        found_.resize(stretch + 1);
    found_[stretch] = starts;
    wholeLength_ = wholeLength;
    Invalidate();
}

void AlbumPane::EndDetecting() {
    // The album goes back to the scenes of the album's scene list.
    detecting_ = false;
    detectScenes_.clear();
    found_.clear();
    Invalidate();
}

std::string AlbumPane::EmptyText() const {
    return "No tape: Open Tape shows the scenes of a captured video.";
}

namespace {

// The two pictures an effect plays between: a warm sky with a sun going to
// a blue sea with waves.
RefPtr<Dib> MakePicture(bool second) {
    // Both pictures have the size of the transition cells; a failed Create gives null, and Picture
    // then leaves every cell empty.
    RefPtr<Dib> dib = new Dib;
    const int w = TransitionsPane::kPictureWidth, h = TransitionsPane::kPictureHeight;
    if (!dib->Create(w, h, 24))
        return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dib->PixelAddress(0, y);
        for (int x = 0; row && x < w; ++x) {
            int r, g, b;
            if (!second) {
                // A sun of radius 10 centred at (60, 18), over a sky whose green grows with y.
                bool sun = (x - 60) * (x - 60) + (y - 18) * (y - 18) < 100;
                r = sun ? 255 : 240;
                g = sun ? 240 : 120 + y;
                b = sun ? 160 : 40;
            } else {
                // Stripes 6 pixels wide every 24, shifted 7 pixels for each 6 rows, so the waves
                // slant.
                bool wave = ((x + (y / 6) * 7) / 6) % 4 == 0;
                r = wave ? 180 : 20;
                g = wave ? 220 : 80 + y;
                b = wave ? 255 : 190;
            }
            // Each pixel is stored blue, green, red.
            row[x * 3] = static_cast<uint8_t>(b);
            row[x * 3 + 1] = static_cast<uint8_t>(std::min(g, 255));
            row[x * 3 + 2] = static_cast<uint8_t>(r);
        }
    }
    return dib;
}

} // namespace

TransitionsPane::TransitionsPane(gui::Toolkit& toolkit) : toolkit_(toolkit) {}

TransitionsPane::~TransitionsPane() {
    if (timer_)
        toolkit_.StopTimer(timer_);
}

std::vector<LibraryPane::Item> TransitionsPane::Items() {
    if (items_.empty()) {
        // Built once; effects_ keeps the same order, so item i is the effect that Picture mixes
        // for index i.
        effects_ = WipePresets::Numbered();
        for (const RefPtr<Transition>& t : effects_)
            items_.push_back({std::string(), t->GetName(),
                              "transition " + std::to_string(t->GetEffect()) + " " +
                                  std::to_string(t->GetEffectNumber())});
    }
    return items_;
}

void TransitionsPane::Paint(gui::Canvas& canvas, int width, int height) {
    LibraryPane::Paint(canvas, width, height);
    const int count = static_cast<int>(Items().size());
    PaintTitle(canvas, width, std::to_string(count) + " transitions", count);
    // Tick stops the timer when no paint came since the last tick, so a hidden page stops
    // animating.
    painted_ = true;
    // The effects move while the page is drawn; a page not drawn for a
    // while (another page shown) stops them.
    if (!timer_)
        timer_ = toolkit_.StartTimer(180, [this] { Tick(); });
}

void TransitionsPane::Mouse(const gui::MouseEvent& e) {
    if (!TitlePress(e, static_cast<int>(Items().size())))
        LibraryPane::Mouse(e);
}

void TransitionsPane::Tick() {
    if (!painted_) {
        toolkit_.StopTimer(timer_);
        timer_ = 0;
        return;
    }
    painted_ = false;
    // The steps of the effect, then the end held a little.
    step_ = (step_ + 1) % (kSteps + 3);
    Invalidate();
}

const std::vector<uint8_t>& TransitionsPane::Picture(int index, int step) {
    auto key = std::make_pair(index, step);
    auto it = pictures_.find(key);
    if (it != pictures_.end())
        return it->second;
    // The entry is made before any work, so a failed mix leaves an empty picture that is not tried
    // again; the reference stays valid as the map grows.
    std::vector<uint8_t>& rgb = pictures_[key];
    if (!from_)
        from_ = MakePicture(false);
    if (!to_)
        to_ = MakePicture(true);
    if (!from_ || !to_ || index < 0 || index >= static_cast<int>(effects_.size()))
        return rgb;
    const int w = kPictureWidth, h = kPictureHeight;
    RefPtr<Dib> target = new Dib;
    if (!target->Create(w, h, 24))
        return rgb;
    RefPtr<Clip> clip = new Clip(effects_[index].get(), 0, 0);
    // Progress goes from 0 at step 0 to 1 at step kSteps - 1; the same value is passed twice.
    double p = static_cast<double>(step) / (kSteps - 1);
    if (!effects_[index]->Mix(clip.get(), target.get(), from_.get(), to_.get(),
                              Transition::wholeFrames, p, p))
        return rgb;
    // Turns the Dib's blue-green-red rows into the red-green-blue rows that canvas.Image takes.
    rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = target->PixelAddress(0, y);
        uint8_t* out = &rgb[static_cast<size_t>(y) * w * 3];
        for (int x = 0; row && x < w; ++x) {
            out[x * 3] = row[x * 3 + 2];
            out[x * 3 + 1] = row[x * 3 + 1];
            out[x * 3 + 2] = row[x * 3];
        }
    }
    return rgb;
}

void TransitionsPane::PaintCell(gui::Canvas& canvas, const gui::Rect& cell, int index) {
    // Steps past the end hold the finished effect.
    const std::vector<uint8_t>& rgb = Picture(index, std::min(step_, kSteps - 1));
    gui::Rect picture{cell.x + 4, cell.y + 4, cell.w - 8, cell.h - 26};
    if (rgb.empty())
        canvas.Fill(picture, look::kEdge);
    else
        canvas.Image(picture, rgb.data(), kPictureWidth, kPictureHeight, kPictureWidth * 3);
}

void FilesPane::SetFolders(std::vector<std::string> folders) {
    // Paths are made absolute and normalised, so a folder given twice, or reached another way,
    // lists each file once.
    std::set<std::string> seen;
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // A folder that cannot be opened or read further is left at that point, without an error.
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            std::string ext = it->path().extension().string();
            // The extension keeps its dot and is lower-cased, so extensions_ must hold lower-case
            // entries with the dot, such as ".wav".
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (std::find(extensions_.begin(), extensions_.end(), ext) == extensions_.end())
                continue;
            std::string path = std::filesystem::absolute(it->path()).lexically_normal().string();
            if (seen.insert(path).second)
                found.push_back(path);
        }
    }
    // Sorted by full path: grouped by folder, then by name.
    std::sort(found.begin(), found.end());
    items_.clear();
    for (const std::string& path : found)
        items_.push_back({std::filesystem::path(path).filename().string(), "", kind_ + " " + path});
    Invalidate();
}

std::string FilesPane::EmptyText() const {
    // Any kind other than "sound" is treated as pictures and titles.
    return kind_ == "sound" ? "No sounds in the project's folder."
                            : "No pictures or titles in the project's folder.";
}

gui::Color FilesPane::CellColor() const {
    return kind_ == "sound" ? look::kSound : look::kGraphic;
}

} // namespace orvik
