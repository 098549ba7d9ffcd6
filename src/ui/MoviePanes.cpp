/*
 * Draws and drives three views of the movie's clip list built on MoviePane: a storyboard grid of
 * video scenes, a timeline with a ruler, five track rows, waveforms, volume envelopes and a scroll
 * bar, and a plain text list. Each pane reads clips through the DesktopEditor and turns clicks,
 * keys, drags and drops into editor calls or EditSteps, keeping only view state such as its first
 * row, drag kind and drop mark. MoviePane supplies the scrubber position, clip colours and the
 * shared selection and clipboard keys. The timeline's nested Rows object serves the envelope
 * gestures and the WaveformManager thread, which flags repaints through an atomic polled on a
 * toolkit timer.
 */
#include "ui/MoviePanes.h"

#include "base/Timecode.h"
#include "edit/SelectionMap.h"
#include "edit/TimelineCommands.h"
#include "edit/VolumeChanger.h"
#include "model/Asset.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/VolumeList.h"
#include "model/WaveformData.h"
#include "platform/gdi/DrawContext.h"
#include "services/Titler.h"
#include "services/WaveformManager.h"
#include "ui/DesktopEditor.h"
#include "ui/ThumbnailCache.h"
#include "ui/ViewScroll.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace orvik {

namespace {

// The words of a title file on one line (empty for a file that is no
// title). A working file's contents never change, so each is read once.
std::string TitleWords(const std::string& path) {
    // The cache is keyed by path and lasts for the program's run. An empty result is stored too,
    // so a file that is no title is read only once.
    static std::map<std::string, std::string> read;
    auto it = read.find(path);
    if (it != read.end())
        return it->second;
    std::string words;
    bool blank = true;
    // Each run of whitespace becomes one space, and leading whitespace is dropped because `blank`
    // starts true. For example, "  Hello\n\n world " becomes "Hello world " here, and the loop
    // below trims the last space.
    for (char c : Titler::TextOfFile(path)) {
        const bool space = std::isspace(static_cast<unsigned char>(c));
        if (!space)
            words += c;
        else if (!blank)
            words += ' ';
        blank = space;
    }
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    // Text longer than 60 characters is cut to 57 characters plus three dots, which makes 60 in
    // all.
    if (words.size() > 60)
        words = words.substr(0, 57) + "...";
    return read[path] = words;
}

} // namespace

// Picks the first label available: "clip" without an asset, then the file's last path component
// unless it is a generated name, then a title's words, then the asset's name, and finally its kind
// name. A generated file that yields no words falls through to the name.
std::string ClipLabel(const Clip& clip) {
    Asset* asset = clip.GetAsset();
    if (!asset)
        return "clip";
    std::string file = asset->GetFileName();
    if (!file.empty()) {
        std::string shown = std::filesystem::path(file).filename().string();
        if (!AssetManager::IsGeneratedName(shown))
            return shown;
        // A working file's name ("_x0002.otl") means nothing to a person: a
        // title shows its words, anything else its name or its kind.
        std::string words = TitleWords(file);
        if (!words.empty())
            return words;
    }
    std::string name = asset->GetName();
    if (!name.empty())
        return name;
    return asset->GetKindName(&clip);
}

// --- MoviePane ---------------------------------------------------------------

void MoviePane::SetPosition(Time position) {
    // Repaints only when the position actually changes.
    if (position == position_)
        return;
    position_ = position;
    Invalidate();
}

// Selection wins over kind. Sound, MIDI and CD clips share one colour, and kinds not listed draw
// as scenes.
gui::Color MoviePane::ClipColor(const Clip& clip) const {
    if (clip.IsSelected())
        return look::kSelectedScene;
    switch (clip.GetKind()) {
    case Asset::kindTransition:
        return look::kTransition;
    case Asset::kindGraphic:
        return look::kGraphic;
    case Asset::kindSound:
    case Asset::kindMidi:
    case Asset::kindCd:
        return look::kSound;
    case Asset::kindMusic:
        return look::kMusic;
    default:
        return look::kScene;
    }
}

// Navigation keys go to SelectStep, with Shift extending the selection, and return whatever it
// returns. Delete is always consumed. Only Control+A/C/X/V are handled after that, with paste
// going in at the scrubber position. A false return leaves the key to the caller.
bool MoviePane::SharedKey(int key, uint32_t modifiers) {
    bool shift = modifiers & gui::kShift;
    bool control = modifiers & gui::kControl;
    switch (key) {
    case gui::kKeyHome:
        return editor_.SelectStep(SelectionMap::kFirstClip, shift);
    case gui::kKeyEnd:
        return editor_.SelectStep(SelectionMap::kLastClip, shift);
    case gui::kKeyLeft:
    case gui::kKeyUp:
        return editor_.SelectStep(SelectionMap::kBack, shift);
    case gui::kKeyRight:
    case gui::kKeyDown:
        return editor_.SelectStep(SelectionMap::kForward, shift);
    case gui::kKeyPageUp:
        return editor_.SelectStep(SelectionMap::kPageBack, shift);
    case gui::kKeyPageDown:
        return editor_.SelectStep(SelectionMap::kPageForward, shift);
    case gui::kKeyDelete:
        editor_.Delete();
        return true;
    default:
        break;
    }
    if (!control)
        return false;
    switch (key) {
    case 'A':
        editor_.SelectAll();
        return true;
    case 'C':
        editor_.Copy();
        return true;
    case 'X':
        editor_.Cut();
        return true;
    case 'V':
        editor_.Paste(position_);
        return true;
    default:
        return false;
    }
}

// Picks the selected index to bring into view. For example, with {2, 5, 7} selected, End, Right,
// Down or PageDown give 7 and any other key gives 2. An empty selection gives -1, which callers
// treat as no row to reveal.
int MoviePane::FocusAfterKey(int key, const std::vector<int>& selected) {
    if (selected.empty())
        return -1;
    const bool forward = key == gui::kKeyEnd || key == gui::kKeyRight || key == gui::kKeyDown ||
                         key == gui::kKeyPageDown;
    return forward ? selected.back() : selected.front();
}

// --- Storyboard ----------------------------------------------------------------

StoryboardPane::StoryboardPane(DesktopEditor& editor) : MoviePane(editor) {}

// `toolkit_` is set only by StartThumbnails, so a timer is stopped only if one was started.
StoryboardPane::~StoryboardPane() {
    if (toolkit_)
        toolkit_->StopTimer(timer_);
}

// Runs only once. The timer checks the cache every kPollMs and repaints when new pictures are
// ready.
void StoryboardPane::StartThumbnails(gui::Toolkit& toolkit) {
    if (thumbnails_)
        return;
    thumbnails_ = std::make_unique<ThumbnailCache>();
    toolkit_ = &toolkit;
    timer_ = toolkit.StartTimer(kPollMs, [this] {
        if (thumbnails_->TakeReady())
            Invalidate();
    });
}

bool StoryboardPane::ThumbnailsBusy() const {
    return thumbnails_ && thumbnails_->Busy();
}

// The picture is 48 px tall, with its width set by the thumbnail aspect ratio. It is centred in
// the cell 24 px below its top, under the number and duration line.
gui::Rect StoryboardPane::PictureRect(int index) const {
    gui::Rect cell = CellRect(index);
    const int h = 48, w = h * ThumbnailCache::kWidth / ThumbnailCache::kHeight;
    return {cell.x + (cell.w - w) / 2, cell.y + 24, w, h};
}

// Uses the video track's clips as TrackClips gives them with false. Paint asks again with true
// when it looks for transitions.
std::vector<Clip*> StoryboardPane::Scenes() {
    return editor_.TrackClips(DesktopEditor::kVideoTrack, false);
}

// Kept at least 1 so the divisions and modulos in CellRect, CellAt and RowCount never divide by
// zero.
int StoryboardPane::CellsPerRow() const {
    return std::max(1, (Width() - 2 * kMargin) / kCellWidth);
}

// Gives the grid cell shifted up by `firstRow_` and inset 4 px on each side. For example, with 4
// cells per row and `firstRow_` 1, index 9 lands in column 1 of the second visible row.
gui::Rect StoryboardPane::CellRect(int index) const {
    int perRow = CellsPerRow();
    return {kMargin + (index % perRow) * kCellWidth + 4,
            kMargin + (index / perRow - firstRow_) * (kCellHeight + kMargin), kCellWidth - 8,
            kCellHeight};
}

// The inverse of CellRect without the inset. It can return an index past the last scene, or one in
// the gap between cells, so callers check it against the scene count and CellRect.
int StoryboardPane::CellAt(int x, int y) const {
    if (x < kMargin || y < kMargin)
        return -1;
    int column = (x - kMargin) / kCellWidth;
    int row = firstRow_ + (y - kMargin) / (kCellHeight + kMargin);
    if (column >= CellsPerRow())
        return -1;
    return row * CellsPerRow() + column;
}

int StoryboardPane::RowsInView() const {
    return std::max(1, (Height() - kMargin) / (kCellHeight + kMargin));
}

// Rounds up: 9 scenes at 4 per row need 3 rows.
int StoryboardPane::RowCount() {
    const int perRow = CellsPerRow();
    return (static_cast<int>(Scenes().size()) + perRow - 1) / perRow;
}

// The wheel is always consumed, even when the view cannot scroll further.
bool StoryboardPane::Wheel(int notches, int, int, uint32_t) {
    const int first = FirstAfterWheel(firstRow_, RowsInView(), notches, RowCount());
    if (first != firstRow_) {
        firstRow_ = first;
        Invalidate();
    }
    return true;
}

// Rounds x to the nearest column edge, counted from kMargin. For example, 1.6 cells in gives edge
// 2. Positions left of the grid give 0.
int StoryboardPane::BoundaryAt(int x) const {
    return std::max(0, static_cast<int>(std::lround(double(x - kMargin) / kCellWidth)));
}

void StoryboardPane::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, look::kBackground);
    std::vector<Clip*> scenes = Scenes();
    // A shorter movie or a taller pane: the rows in view stay within it.
    firstRow_ = FirstToShow(firstRow_, RowsInView(), -1, RowCount());
    std::vector<Clip*> all = editor_.TrackClips(DesktopEditor::kVideoTrack, true);
    if (scenes.empty())
        canvas.Text({kMargin, kMargin, width - 2 * kMargin, 24},
                    "Drag scenes from the album here to make a movie.", look::kDimText);
    for (size_t i = 0; i < scenes.size(); ++i) {
        Clip& clip = *scenes[i];
        gui::Rect cell = CellRect(static_cast<int>(i));
        canvas.Fill(cell, ClipColor(clip));
        canvas.Frame(cell, look::kEdge);
        // The number shown is the clip's list position plus one, with its duration right-aligned
        // on the same line.
        int32_t position = editor_.PositionOf(&clip);
        canvas.Text({cell.x + 6, cell.y + 3, cell.w - 12, 18}, std::to_string(position + 1),
                    look::kText);
        canvas.Text({cell.x + 6, cell.y + 3, cell.w - 12, 18},
                    Timecode::FormatShort(clip.GetDuration()), look::kText, gui::Canvas::right);
        // The scene's first picture (its in-point in the tape).
        const gui::Rect picture = PictureRect(static_cast<int>(i));
        std::shared_ptr<const ThumbnailCache::Picture> thumb;
        // A thumbnail is asked for only when the cache exists and the asset has a file, from the
        // clip's trim start. Otherwise the picture area stays black. Rows are packed 3-byte RGB,
        // so the stride is width*3.
        if (thumbnails_ && clip.GetAsset() && !clip.GetAsset()->GetFileName().empty())
            thumb = thumbnails_->Get(clip.GetAsset()->GetFileName(), clip.GetTrimStart());
        if (thumb)
            canvas.Image(picture, thumb->rgb.data(), thumb->width, thumb->height, thumb->width * 3);
        else
            canvas.Fill(picture, look::kVideoBlack);
        canvas.Text({cell.x + 6, cell.y + cell.h - 22, cell.w - 12, 18}, ClipLabel(clip),
                    look::kText);
    }
    // Transitions: a mark on the edge before the scene they lead into.
    for (Clip* t : all) {
        if (!t->IsTransition())
            continue;
        for (size_t i = 0; i < scenes.size(); ++i) {
            // The mark goes on the first scene whose start falls within the transition's span, and
            // only that one.
            if (scenes[i]->GetStart() >= t->GetStart() && scenes[i]->GetStart() < t->GetEnd()) {
                gui::Rect cell = CellRect(static_cast<int>(i));
                gui::Rect mark{cell.x - 10, cell.y + cell.h / 2 - 12, 16, 24};
                canvas.Fill(mark, t->IsSelected() ? look::kSelectedScene : look::kTransition);
                canvas.Frame(mark, look::kEdge);
                break;
            }
        }
    }
    // Drawn on the left edge of the boundary cell, computed as in CellRect but without the inset.
    if (dropBoundary_ >= 0) {
        int perRow = CellsPerRow();
        int x = kMargin + (dropBoundary_ % perRow) * kCellWidth;
        int y = kMargin + (dropBoundary_ / perRow - firstRow_) * (kCellHeight + kMargin);
        canvas.Fill({x - 2, y, 4, kCellHeight}, look::kDropMark);
    }
}

// A press records the press point and may start a scene drag. Moves update the drop mark, and the
// release either moves the selected scenes or completes a deferred click.
void StoryboardPane::Mouse(const gui::MouseEvent& e) {
    std::vector<Clip*> scenes = Scenes();
    const int count = static_cast<int>(scenes.size());
    if (e.type == gui::MouseEvent::press) {
        dragCell_ = -1;
        clickOnRelease_ = false;
        pressX_ = e.x;
        pressY_ = e.y;
        int cell = CellAt(e.x, e.y);
        // CellAt also hits the gaps between cells; Contains limits the press to the drawn cell.
        if (cell >= 0 && cell < count && CellRect(cell).Contains(e.x, e.y)) {
            Clip* scene = scenes[cell];
            // A press on a selected scene keeps the selection for a drag;
            // without one, the release selects the scene alone.
            if (scene->IsSelected() && !(e.modifiers & (gui::kShift | gui::kControl)))
                clickOnRelease_ = true;
            else
                editor_.Click(editor_.PositionOf(scene), e.modifiers);
            if (seek)
                seek(scene->GetStart());
            // A drag starts only on a scene that is selected after the click.
            if (scene->IsSelected())
                dragCell_ = cell;
        } else if (!(e.modifiers & (gui::kShift | gui::kControl))) {
            // Pressing on nothing clears the selection only when something is selected, so no
            // needless step runs.
            if (editor_.List().GetFirstSelected(false))
                editor_.SelectNone();
        }
        return;
    }
    // Moves and releases are ignored unless the press started a drag.
    if (dragCell_ < 0)
        return;
    const bool moved = std::abs(e.x - pressX_) >= TimelinePane::kDragStart ||
                       std::abs(e.y - pressY_) >= TimelinePane::kDragStart;
    if (e.type == gui::MouseEvent::move) {
        // The drop mark shows only once the pointer has moved kDragStart pixels, and is clamped to
        // the end edge.
        int boundary = moved ? std::min(BoundaryAt(e.x), count) : -1;
        if (boundary != dropBoundary_) {
            dropBoundary_ = boundary;
            Invalidate();
        }
        return;
    }
    if (e.type != gui::MouseEvent::release)
        return;
    const int cell = dragCell_;
    dragCell_ = -1;
    if (dropBoundary_ >= 0) {
        dropBoundary_ = -1;
        Invalidate();
    }
    // Without a real move, a deferred click selects the pressed scene alone. `cell` is checked
    // against `count` in case the list shrank during the drag.
    if (!moved || cell >= count) {
        if (clickOnRelease_ && cell < count)
            editor_.Click(editor_.PositionOf(scenes[cell]), 0);
        clickOnRelease_ = false;
        return;
    }
    clickOnRelease_ = false;
    // The edge it was let go at: before the scene after it, or the end of
    // the video. Its own edges leave it where it is.
    const int boundary = std::min(BoundaryAt(e.x), count);
    // Dropping on the dragged scene's own edges is no move. For example, cell 3 let go at edge 3
    // or 4 stays put.
    if (boundary == cell || boundary == cell + 1)
        return;
    EditStep step;
    step.verb = EditStep::Verb::Move;
    step.at = boundary < count ? scenes[boundary]->GetStart() : editor_.VideoEnd();
    step.track = DesktopEditor::kVideoTrack;
    editor_.Run(step);
}

// Handles the shared keys, then scrolls the row of the focused scene into view.
bool StoryboardPane::KeyDown(int key, uint32_t modifiers) {
    if (!SharedKey(key, modifiers))
        return false;
    // The scene the key moved to comes into view.
    std::vector<Clip*> scenes = Scenes();
    std::vector<int> selected;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i]->IsSelected())
            selected.push_back(static_cast<int>(i));
    const int focus = FocusAfterKey(key, selected);
    const int first =
        FirstToShow(firstRow_, RowsInView(), focus < 0 ? -1 : focus / CellsPerRow(), RowCount());
    if (first != firstRow_) {
        firstRow_ = first;
        Invalidate();
    }
    return true;
}

// Only payloads starting with "scene " or "transition " show an edge mark. Other payloads clear it
// but are still accepted.
bool StoryboardPane::DragOver(const std::string& payload, int x, int y) {
    (void)y;
    int boundary = payload.rfind("scene ", 0) == 0 || payload.rfind("transition ", 0) == 0
                       ? BoundaryAt(x)
                       : -1;
    if (boundary != dropBoundary_) {
        dropBoundary_ = boundary;
        Invalidate();
    }
    return true;
}

void StoryboardPane::DragLeave() {
    if (dropBoundary_ >= 0) {
        dropBoundary_ = -1;
        Invalidate();
    }
}

// Scenes and transitions go between scenes. Other payloads go at the start of the scene under the
// pointer, or at the video end, with track -1.
bool StoryboardPane::Drop(const std::string& payload, int x, int y) {
    std::vector<Clip*> scenes = Scenes();
    int count = static_cast<int>(scenes.size());
    dropBoundary_ = -1;
    if (payload.rfind("scene ", 0) == 0 || payload.rfind("transition ", 0) == 0) {
        // Between scenes: at the start of the scene after the edge, or at
        // the end of the video.
        int boundary = std::min(BoundaryAt(x), count);
        Time at = boundary < count ? scenes[boundary]->GetStart() : editor_.VideoEnd();
        return editor_.Drop(payload, at, -1);
    }
    // Over a scene: from its start, on the track of what was dropped.
    int cell = CellAt(x, y);
    Time at = cell >= 0 && cell < count ? scenes[cell]->GetStart() : editor_.VideoEnd();
    return editor_.Drop(payload, at, -1);
}

// --- Timeline ------------------------------------------------------------------

namespace {

// The row of each track, top to bottom.
constexpr int kRowTracks[TimelinePane::kRows] = {0, 2, 1, 3, 4};
// Row names follow the same top-to-bottom order as kRowTracks. The Audio Track row maps to track
// 2, which the pane treats as the video track's sound when finding, banding or dropping clips.
constexpr const char* kRowNames[TimelinePane::kRows] = {
    "Video Track", "Audio Track", "Graphic Track", "Sound Effect Track", "Music Track"};

// The tick interval table, in frames, for `fps` frames a second.
std::vector<int64_t> TickTable(int64_t f) {
    // Tick steps from single frames up to 30 minutes. At 30 fps the list runs 1, 2, 4, 8, 15, 30,
    // 60, 120 frames, and so on. PaintRuler keeps `f` at least 2, so f/2 is never 0.
    return {1,      2,      4,      8,       f / 2,   f,       2 * f,    4 * f,
            10 * f, 20 * f, 60 * f, 120 * f, 240 * f, 600 * f, 1200 * f, 1800 * f};
}

// The smallest spacing of major ticks, in pixels.
constexpr double kMinTickSpacing = 70;

} // namespace

// The sound rows as the envelope gesture and the waveform thread see them:
// a track view per sound row, mapping columns and times at the timeline's
// scale, and where each clip's sound shows.
struct TimelinePane::Rows : public WaveformRows {
    // An envelope view for one sound row. It maps columns and times through the pane's scale and
    // repaints the whole pane.
    class EnvelopeRow : public EnvelopeTrackView {
    public:
        EnvelopeRow(TimelinePane& pane, int32_t track)
            : EnvelopeTrackView(track, kRowHeight), pane_(pane) {}
        Time TimeAt(int32_t x) const override { return pane_.scale_.XToTime(x); }
        int32_t ColumnOf(Time t) const override { return pane_.scale_.TimeToX(t); }
        void Redraw() override { pane_.Invalidate(); }

    private:
        TimelinePane& pane_;
    };

    // Tracks 0, 3 and 4 each get a view and a changer. Each changer's commit forwards to
    // CommitEnvelope with its track.
    explicit Rows(TimelinePane& owner) : pane(owner) {
        for (int i = 0; i < 3; ++i) {
            views[i] = std::make_unique<EnvelopeRow>(pane, kSoundTracks[i]);
            changers[i] = std::make_unique<VolumeChanger>(*views[i]);
            const int track = kSoundTracks[i];
            changers[i]->commit = [this, track](VolumeChanger::Mode mode, int32_t index,
                                                const VolumeSetting& point) {
                pane.CommitEnvelope(track, mode, index, point.level, point.time);
            };
        }
    }
    // The commit callbacks are emptied before the changers are destroyed, so nothing reaches the
    // pane through them during teardown.
    ~Rows() override {
        for (auto& changer : changers)
            changer->commit = nullptr;
    }

    // The row that shows the sound of `track`, or -1.
    static int SoundRow(int track) { return track == 0 ? 1 : track == 3 ? 3 : track == 4 ? 4 : -1; }

    // Returns false for tracks without a sound row, for transitions, or when the pane has no
    // width. This Rect takes left, top, right and bottom, unlike gui::Rect's x, y, w and h.
    bool Locate(const Clip& clip, Rect& visible, int32_t& rowWidth) override {
        const int row = SoundRow(clip.GetTrack());
        rowWidth = pane.scale_.Width();
        if (row < 0 || clip.IsTransition() || rowWidth <= 0)
            return false;
        const gui::Rect r = RowRect(row, rowWidth);
        visible = Rect(pane.scale_.TimeToX(clip.GetStart()), r.y,
                       pane.scale_.TimeToX(clip.GetEnd()), r.y + r.h);
        return true;
    }
    double ViewSpanFrames() const override { return pane.scale_.Span(); }
    // Posted to the user-interface thread (the waveform thread where no
    // poster is installed): the pane's timer repaints.
    void RedrawClip(const Clip&) override { redraw.store(true); }

    static constexpr int kSoundTracks[3] = {0, 3, 4};
    TimelinePane& pane;
    // Set by RedrawClip on any thread and cleared by the pane's timer, which repaints once for
    // each time it was set.
    std::atomic<bool> redraw{false};
    std::unique_ptr<EnvelopeRow> views[3];
    std::unique_ptr<VolumeChanger> changers[3];
};

TimelinePane::TimelinePane(DesktopEditor& editor)
    : MoviePane(editor), rows_(std::make_unique<Rows>(*this)) {}

TimelinePane::~TimelinePane() {
    if (toolkit_)
        toolkit_->StopTimer(timer_);
    // The thread stops before the rows it tells go.
    waveforms_.reset();
    rows_.reset();
}

// Runs only once. The timer's exchange clears the flag as it reads it, so one set flag gives one
// repaint.
void TimelinePane::StartWaveforms(gui::Toolkit& toolkit) {
    if (waveforms_)
        return;
    waveforms_ = std::make_unique<WaveformManager>(*rows_);
    toolkit_ = &toolkit;
    timer_ = toolkit.StartTimer(kPollMs, [this] {
        if (rows_->redraw.exchange(false))
            Invalidate();
    });
    Invalidate();
}

bool TimelinePane::WaveformsBusy() const {
    return waveforms_ && waveforms_->IsBusy();
}

// Only tracks 0, 3 and 4 have an envelope; any other track gives null.
VolumeChanger* TimelinePane::Envelope(int track) {
    for (int i = 0; i < 3; ++i)
        if (Rows::kSoundTracks[i] == track)
            return rows_->changers[i].get();
    return nullptr;
}

// Returns a row index, not a track number; kRowTracks maps one to the other.
int TimelinePane::RowAt(int y) {
    if (y < kRulerHeight)
        return -1;
    const int row = (y - kRulerHeight) / kRowHeight;
    return row < kRows ? row : -1;
}

// Commits one envelope point at `index`. Modes other than add, move and remove are dropped without
// a step.
void TimelinePane::CommitEnvelope(int track, int mode, int32_t index, int32_t level, Time time) {
    EditStep step;
    step.track = track;
    step.range.first = step.range.last = index;
    step.level = level;
    step.at = time;
    switch (mode) {
    case VolumeChanger::add:
        step.verb = EditStep::Verb::VolumeAdd;
        break;
    case VolumeChanger::move:
        step.verb = EditStep::Verb::VolumeMove;
        break;
    case VolumeChanger::remove:
        step.verb = EditStep::Verb::VolumeDelete;
        break;
    default:
        return;
    }
    editor_.Run(step);
}

// Draws a sound clip's waveform into an off-screen strip and copies the visible part onto the
// canvas. It returns early when the waveform cache is missing or empty, or when nothing of the
// clip is visible.
void TimelinePane::PaintSound(gui::Canvas& canvas, const Clip& clip, int row, int width) {
    std::shared_ptr<WaveformData> cache = const_cast<Clip&>(clip).GetWaveform();
    if (!cache || cache->ChunkCount() == 0)
        return;
    const gui::Rect r = RowRect(row, width);
    const int top = r.y + 3, h = r.h - 6;
    const int x0 = scale_.TimeToX(clip.GetStart()), x1 = scale_.TimeToX(clip.GetEnd());
    const int left = std::max(x0, 0), right = std::min(x1, width);
    if (right <= left || h <= 0)
        return;
    // The cache draws its columns into a strip of the row's own
    // coordinates, filled with the clip's colour; the clip's part of it is
    // what the canvas shows.
    const int stride = (right * 3 + 3) & ~3;
    std::vector<uint8_t> strip(static_cast<size_t>(stride) * h);
    PixelBuffer buffer;
    buffer.pixels = strip.data();
    buffer.width = right;
    buffer.height = h;
    buffer.bitCount = 24;
    buffer.stride = stride;
    buffer.bottomUp = false;
    const gui::Color fill = ClipColor(clip);
    DrawContext context;
    context.SelectBuffer(buffer);
    context.FillRect(Rect(0, 0, right, h), Rgb(fill.r, fill.g, fill.b));
    context.SetPen(Rgb(look::kWaveform.r, look::kWaveform.g, look::kWaveform.b));
    cache->Draw(context, Rect(x0, 0, x1, h), Rect(0, 0, width, h));
    const int w = right - left;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    // Copies only columns `left` to `right`, swapping the first and third byte of each pixel on
    // the way to canvas.Image.
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = buffer.Row(y) + left * 3;
        uint8_t* out = rgb.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    canvas.Image({left, top, w, h}, rgb.data(), w, h, w * 3);
}

// Row 1 shows track 0's envelope, and rows 3 and 4 show their own tracks. Graphics are skipped, as
// are video-track clips without audio.
void TimelinePane::PaintEnvelope(gui::Canvas& canvas, int row, int width) {
    const int track = row == 1 ? 0 : row;
    VolumeChanger* changer = Envelope(track);
    VolumeList* envelope = changer ? changer->GetEnvelope() : nullptr;
    if (!envelope)
        return;
    const gui::Rect r = RowRect(row, width);
    auto yOf = [&](int32_t level) { return r.y + r.h - LevelToPixel(level, r.h); };
    for (Clip* clip : editor_.TrackClips(track, false)) {
        if (clip->GetKind() == Asset::kindGraphic ||
            (track == 0 && !(clip->GetAsset() && clip->GetAsset()->HasAudio())))
            continue;
        const Time start = clip->GetStart(), end = clip->GetEnd();
        if (end <= start)
            continue;
        // The level along the clip: at its start, at each point inside it,
        // and at its last frame.
        int px = scale_.TimeToX(start);
        int py = yOf(envelope->GetLevelAt(start));
        for (int i = 0; i < envelope->GetCount(); ++i) {
            const VolumeSetting point = envelope->GetSetting(i);
            if (point.time < start || point.time >= end)
                continue;
            const int x = scale_.TimeToX(point.time), y = yOf(point.level);
            canvas.Line(px, py, x, y, look::kEnvelope);
            canvas.Fill({x - 2, y - 2, 5, 5}, look::kEnvelope);
            px = x;
            py = y;
        }
        const int x = scale_.TimeToX(end);
        // Ends at the level of the clip's last frame rather than the frame after it.
        canvas.Line(px, py, x, yOf(envelope->GetLevelAt(end - 1)), look::kEnvelope);
    }
}

// During a zoom drag the view in `scale_` is not reloaded from the movie, so the live zoom stays
// in place until the release commits it.
const TimelineScale& TimelinePane::Scale() {
    if (drag_ != Drag::zoom) {
        Movie& movie = editor_.GetMovie();
        scale_.SetView(movie.GetViewStart(), movie.GetViewSpan());
    }
    scale_.SetWidth(Width());
    return scale_;
}

int TimelinePane::TrackAt(int y) {
    if (y < kRulerHeight)
        return -1;
    int row = (y - kRulerHeight) / kRowHeight;
    return row < kRows ? kRowTracks[row] : -1;
}

gui::Rect TimelinePane::RowRect(int row, int width) {
    return {0, kRulerHeight + row * kRowHeight, width, kRowHeight};
}

// Converts pixels to frames at the current scale. For example, a span of 3000 frames over 600 px
// is 5 frames a pixel, so 12 px is 60 frames. A zero width gives 0.
Time TimelinePane::LengthOf(int pixels) const {
    if (scale_.Width() <= 0)
        return 0;
    return static_cast<Time>(std::lround(pixels * scale_.Span() / scale_.Width()));
}

void TimelinePane::PaintRuler(gui::Canvas& canvas, int width) {
    canvas.Fill({0, 0, width, kRulerHeight}, look::kRuler);
    const int64_t f = std::max<int64_t>(Timecode::GetFramesPerSecond(), 2);
    double p = width / scale_.Span();
    std::vector<int64_t> table = TickTable(f);
    int64_t major = table.back();
    // Major ticks use the first table entry more than 70 px apart. For example, at 30 fps with a
    // 900-frame span over 600 px (0.67 px a frame), 60 frames give 40 px and 120 give 80, so major
    // is 120 and minor 60.
    for (int64_t entry : table)
        if (entry > 0 && p * entry > kMinTickSpacing) {
            major = entry;
            break;
        }
    int64_t minor = std::max<int64_t>(major / 2, 1);
    // Starts at the last minor tick at or before the view start. Ticks before frame 0 are skipped.
    int64_t first = static_cast<int64_t>(std::floor(scale_.Start() / minor)) * minor;
    double end = scale_.Start() + scale_.Span();
    for (int64_t t = std::max<int64_t>(first, 0); t <= end; t += minor) {
        int x = scale_.TimeToX(static_cast<double>(t));
        bool isMajor = t % major == 0;
        canvas.Line(x, isMajor ? kRulerHeight - 12 : kRulerHeight - 6, x, kRulerHeight - 1,
                    look::kDimText);
        if (isMajor) {
            std::string label = Timecode::Format(static_cast<Time>(t));
            int w = canvas.TextWidth(label);
            canvas.Text({x - w / 2, 0, w + 2, kRulerHeight - 12}, label, look::kText);
        }
    }
}

void TimelinePane::Paint(gui::Canvas& canvas, int width, int height) {
    Scale();
    // The sound clips whose waveforms the view lacks go to the waveform
    // thread; what it has computed is drawn below.
    if (waveforms_)
        waveforms_->Queue(editor_.GetMovie());
    canvas.Fill({0, 0, width, height}, look::kBackground);
    for (int row = 0; row < kRows; ++row) {
        gui::Rect r = RowRect(row, width);
        canvas.Fill({r.x, r.y + 1, r.w, r.h - 2}, look::kRowBackground);
        canvas.Text({4, r.y, 200, r.h}, kRowNames[row], look::kDimText);
    }
    PaintRuler(canvas, width);
    ClipList& list = editor_.List();
    list.GetEnd();
    // Transitions last, over the lower part of the scenes they join.
    std::vector<const Clip*> order;
    for (const RefPtr<Clip>& c : list.GetClips())
        if (!c->IsTransition())
            order.push_back(c.get());
    for (const RefPtr<Clip>& c : list.GetClips())
        if (c->IsTransition())
            order.push_back(c.get());
    for (const Clip* c : order) {
        const Clip& clip = *c;
        int rows[2] = {-1, -1};
        int track = clip.GetTrack();
        // Finds the clip's own row. A scene with sound also takes the audio row in the second
        // slot.
        for (int row = 0; row < kRows; ++row)
            if (kRowTracks[row] == track)
                rows[0] = row;
        // A scene's sound shows on the audio row under it.
        if (track == 0 && !clip.IsTransition() && clip.GetAsset() && clip.GetAsset()->HasAudio())
            rows[1] = 1;
        for (int row : rows) {
            if (row < 0)
                continue;
            gui::Rect r = RowRect(row, width);
            int x0 = scale_.TimeToX(clip.GetStart());
            int x1 = scale_.TimeToX(clip.GetEnd());
            if (clip.IsTransition()) {
                // A transition fills only the lower third of its row and gets no label or edge.
                const int top = r.y + 2 * r.h / 3;
                canvas.Fill({x0, top, std::max(x1 - x0, 1), r.y + r.h - 3 - top}, ClipColor(clip));
                continue;
            }
            canvas.Fill({x0, r.y + 3, std::max(x1 - x0, 1), r.h - 6}, ClipColor(clip));
            // Waveforms are drawn on the audio, sound effect and music rows. The audio row repeats
            // no label.
            if (row == 1 || row == 3 || row == 4)
                PaintSound(canvas, clip, row, width);
            if (row != 1)
                canvas.Text({x0 + 4, r.y + 3, std::max(x1 - x0 - 6, 0), r.h - 6}, ClipLabel(clip),
                            look::kText);
            // The first frame's edge.
            canvas.Line(x0, r.y + 2, x0, r.y + r.h - 3, look::kEdge);
        }
    }
    // Envelopes are drawn over the clips, after all of them.
    for (int row : {1, 3, 4})
        PaintEnvelope(canvas, row, width);
    if (dropX_ >= 0)
        canvas.Fill({dropX_ - 1, kRulerHeight, 3, kRows * kRowHeight}, look::kDropMark);
    if (drag_ == Drag::band) {
        // The band is normalised so that dragging left or up still gives a positive size.
        const int x = std::min(pressX_, dragX_), y = std::min(pressY_, dragY_);
        canvas.Frame({x, y, std::abs(dragX_ - pressX_) + 1, std::abs(dragY_ - pressY_) + 1},
                     look::kRubberBand);
    }
    // The scrubber: a head on the ruler and a line across the rows.
    if (!list.IsEmpty()) {
        int x = scale_.TimeToX(position_);
        canvas.Fill({x - 5, kRulerHeight - 10, 11, 8}, look::kScrubber);
        canvas.Line(x, kRulerHeight - 2, x, kRulerHeight + kRows * kRowHeight, look::kScrubber);
    }
    // The scroll bar: where the view lies in the scrollable range.
    const gui::Rect bar = ScrollBarRect(width, height);
    canvas.Fill(bar, look::kRuler);
    const TimelineScale::Thumb thumb = Thumb();
    canvas.Fill({thumb.x + 1, bar.y + 2, std::max(thumb.w - 2, 1), bar.h - 4}, look::kDimText);
}

gui::Rect TimelinePane::ScrollBarRect(int width, int height) {
    return {0, height - kScrollBarHeight, width, kScrollBarHeight};
}

// The scrollable range, from the movie's duration and the end of the clip list.
double TimelinePane::Limit() {
    Movie& movie = editor_.GetMovie();
    return scale_.ScrollLimit(movie.GetDuration(), editor_.List().GetEnd());
}

TimelineScale::Thumb TimelinePane::Thumb() {
    Scale();
    return scale_.ScrollThumb(Width(), Limit(), scale_.Fits(editor_.GetMovie().GetDuration()));
}

// Clamps the start to the limit, and executes a command only when the view actually changes.
void TimelinePane::ScrollTo(double start) {
    start = scale_.Limited(start, Limit());
    if (start == editor_.GetMovie().GetViewStart())
        return;
    ScrollTimelineCommand(start).Execute();
    Scale();
    Invalidate();
}

// Scrolls only when the movie does not fit in the view. The wheel is always consumed.
bool TimelinePane::Wheel(int notches, int, int, uint32_t) {
    Scale();
    if (!scale_.Fits(editor_.GetMovie().GetDuration()))
        ScrollTo(scale_.WheelStart(notches, Limit()));
    return true;
}

void TimelinePane::Follow(Time position) {
    Scale();
    const double start = scale_.FollowStart(static_cast<double>(position));
    if (start == scale_.Start())
        return;
    // Turned pages are no step of the history.
    ScrollTimelineCommand(start).Execute(false);
    Scale();
    Invalidate();
}

// The audio row looks up video clips. A clip matches within kEdgeZone of its edges. A transition
// is taken only when the pointer is strictly inside it and nothing was found before it, and a
// later plain clip replaces it. `atStart` and `atEnd` tell whether the pointer is on an edge.
Clip* TimelinePane::ClipAt(int x, int y, bool* atEnd, bool* atStart) {
    int track = TrackAt(y);
    if (track == 2)
        track = 0;
    *atEnd = *atStart = false;
    if (track < 0)
        return nullptr;
    Clip* found = nullptr;
    for (Clip* clip : editor_.TrackClips(track, true)) {
        int x0 = scale_.TimeToX(clip->GetStart());
        int x1 = scale_.TimeToX(clip->GetEnd());
        if (x >= x0 - kEdgeZone && x <= x1 + kEdgeZone) {
            bool end = std::abs(x - x1) <= kEdgeZone;
            bool start = std::abs(x - x0) <= kEdgeZone;
            if (clip->IsTransition() && !found && x >= x0 && x < x1) {
                found = clip;
                continue;
            }
            if (clip->IsTransition())
                continue;
            if (end || (x >= x0 && x < x1) || start) {
                // An end edge wins over the next clip's start edge.
                if (found && !found->IsTransition() && *atEnd)
                    continue;
                found = clip;
                *atEnd = end;
                *atStart = start && !end;
            }
        }
    }
    return found;
}

// A press picks the gesture from where it lands: scroll bar, ruler (scrub or zoom), clip edge
// (trim), envelope, clip (select and move) or an empty row (band). Moves update that gesture, and
// the release commits it.
void TimelinePane::Mouse(const gui::MouseEvent& e) {
    Scale();
    if (e.type == gui::MouseEvent::press) {
        pressX_ = e.x;
        pressY_ = e.y;
        dragX_ = e.x;
        dragY_ = e.y;
        pressModifiers_ = e.modifiers;
        clickOnRelease_ = false;
        if (e.y >= ScrollBarRect(Width(), Height()).y) {
            // The scroll bar: the thumb is dragged; beside it a page turns.
            const TimelineScale::Thumb thumb = Thumb();
            // The thumb fills the whole bar, so nothing can scroll.
            if (thumb.w >= Width())
                return; // nothing to scroll
            if (e.x >= thumb.x && e.x < thumb.x + thumb.w) {
                drag_ = Drag::thumb;
                thumbGrab_ = e.x - thumb.x;
            } else {
                // A press beside the thumb turns one view span back or forward.
                ScrollTo(scale_.Start() + (e.x < thumb.x ? -scale_.Span() : scale_.Span()));
            }
            return;
        }
        if (e.y < kRulerHeight) {
            if (editor_.List().IsEmpty())
                return;
            // Within 5 px of the scrubber the press scrubs. Elsewhere it starts a zoom anchored at
            // the time under the pointer, never earlier than the view start.
            if (std::abs(e.x - scale_.TimeToX(position_)) <= 5) {
                drag_ = Drag::scrub;
                return;
            }
            drag_ = Drag::zoom;
            savedStart_ = scale_.Start();
            savedSpan_ = scale_.Span();
            anchor_ = std::max<double>(scale_.XToTime(e.x), scale_.Start());
            return;
        }
        bool atEnd = false, atStart = false;
        Clip* clip = ClipAt(e.x, e.y, &atEnd, &atStart);
        if (!clip) {
            // A rubber band, or on release where it was pressed, a click
            // on nothing.
            if (RowAt(e.y) >= 0)
                drag_ = Drag::band;
            return;
        }
        int32_t position = editor_.PositionOf(clip);
        if ((atEnd || atStart) && !clip->IsTransition()) {
            drag_ = atEnd ? Drag::trimEnd : Drag::trimStart;
            dragClip_ = position;
            return;
        }
        // On a selected sound clip, near its envelope: the envelope gesture.
        const int row = RowAt(e.y);
        if ((row == 1 || row == 3 || row == 4) && !clip->IsTransition()) {
            VolumeChanger* changer = Envelope(row == 1 ? 0 : row);
            // The envelope gets y relative to its row. If it declines the press, the press selects
            // the clip as usual.
            if (changer && changer->MouseDown(clip, e.x, e.y - RowRect(row, Width()).y)) {
                drag_ = Drag::envelope;
                dragEnvelope_ = changer;
                dragEnvelopeRow_ = row;
                return;
            }
        }
        Time start = clip->GetStart();
        // A press on a selected clip keeps the selection, so that all of it
        // can be dragged; without a drag, the release selects the clip alone.
        if (clip->IsSelected() && !(e.modifiers & (gui::kShift | gui::kControl)))
            clickOnRelease_ = true;
        else
            editor_.Click(position, e.modifiers);
        if (seek)
            seek(start);
        if (clip->IsSelected()) {
            drag_ = Drag::move;
            dragClip_ = editor_.PositionOf(clip);
        }
        return;
    }
    if (e.type == gui::MouseEvent::move) {
        dragX_ = e.x;
        dragY_ = e.y;
        if (drag_ == Drag::zoom && e.x > 0) {
            // Picks the span that puts the anchor under the pointer. For example, with start 0,
            // anchor at frame 300 and width 600, the pointer at x 200 gives span 900, and 300/900
            // of 600 px is 200. Positions at or left of x 0 are ignored.
            double span = (anchor_ - scale_.Start()) * scale_.Width() / e.x;
            Movie& movie = editor_.GetMovie();
            double limit = scale_.ScrollLimit(movie.GetDuration(), editor_.List().GetEnd());
            double before = scale_.Span();
            scale_.SetView(scale_.Start(), span, true, limit);
            if (scale_.Span() != before)
                Invalidate();
        } else if (drag_ == Drag::thumb) {
            ScrollTo(scale_.StartAtThumb(e.x - thumbGrab_, Width(), Limit()));
        } else if (drag_ == Drag::scrub && seek) {
            seek(scale_.XToTime(e.x));
        } else if (drag_ == Drag::envelope && dragEnvelope_) {
            dragEnvelope_->MouseMove(e.x, e.y - RowRect(dragEnvelopeRow_, Width()).y);
        } else if (drag_ == Drag::move) {
            Clip* clip = editor_.List().GetNth(dragClip_);
            // The drop mark follows the pressed clip's start by the pointer's offset, once the
            // move passes kDragStart.
            int x = clip && std::abs(e.x - pressX_) >= kDragStart
                        ? scale_.TimeToX(clip->GetStart()) + e.x - pressX_
                        : -1;
            if (x != dropX_) {
                dropX_ = x;
                Invalidate();
            }
        } else if (drag_ == Drag::band) {
            Invalidate();
        }
        return;
    }
    if (e.type != gui::MouseEvent::release)
        return;
    Drag drag = drag_;
    drag_ = Drag::none;
    const bool moved =
        std::abs(e.x - pressX_) >= kDragStart || std::abs(e.y - pressY_) >= kDragStart;
    switch (drag) {
    case Drag::zoom:
        // A changed zoom goes to ChangeTimeScaleCommand with both the new and the saved view. An
        // unchanged zoom with under 5 px of motion counts as a ruler click and seeks.
        if (scale_.Start() != savedStart_ || scale_.Span() != savedSpan_) {
            ChangeTimeScaleCommand(scale_.Start(), scale_.Span(), savedStart_, savedSpan_)
                .Execute();
            if (editor_.changed)
                editor_.changed();
        } else if (std::abs(e.x - pressX_) < 5 && seek) {
            // Seeks are clamped to the last frame, and to 0 for an empty movie.
            seek(std::min<Time>(scale_.XToTime(e.x),
                                std::max<Time>(editor_.GetMovie().GetDuration() - 1, 0)));
        }
        break;
    case Drag::scrub:
        if (seek)
            seek(std::min<Time>(scale_.XToTime(e.x),
                                std::max<Time>(editor_.GetMovie().GetDuration() - 1, 0)));
        break;
    case Drag::trimEnd:
    case Drag::trimStart: {
        // The trim amount is the pointer's horizontal travel in frames; zero travel trims nothing.
        Time by = LengthOf(e.x - pressX_);
        if (by != 0) {
            if (drag == Drag::trimEnd)
                editor_.TrimEnd(dragClip_, by);
            else
                editor_.TrimStart(dragClip_, by);
        }
        break;
    }
    case Drag::envelope:
        if (VolumeChanger* changer = dragEnvelope_) {
            dragEnvelope_ = nullptr;
            changer->MouseUp();
        }
        break;
    case Drag::move: {
        dropX_ = -1;
        Clip* clip = editor_.List().GetNth(dragClip_);
        int track = TrackAt(e.y);
        if (track == 2)
            track = 0;
        // The selection moves if the pointer travelled kDragStart pixels or was let go over
        // another track. The new start is never before frame 0, and track -1 keeps each clip's
        // track.
        if (clip &&
            (std::abs(e.x - pressX_) >= kDragStart || (track >= 0 && track != clip->GetTrack()))) {
            // The selected clips go where the pressed one was dragged, on
            // the row it was let go over.
            EditStep step;
            step.verb = EditStep::Verb::Move;
            step.at = std::max<Time>(clip->GetStart() + LengthOf(e.x - pressX_), 0);
            step.track = track >= 0 && track != clip->GetTrack() ? track : -1;
            editor_.Run(step);
        } else if (clickOnRelease_) {
            editor_.Click(dragClip_, 0);
        }
        break;
    }
    case Drag::band: {
        // A band with no motion is a click on nothing. It clears the selection unless Shift or
        // Control was held, and seeks to the press point.
        if (!moved) {
            if (!(pressModifiers_ & (gui::kShift | gui::kControl)) &&
                editor_.List().GetFirstSelected(false))
                editor_.SelectNone();
            if (seek)
                seek(scale_.XToTime(pressX_));
            break;
        }
        // A band without Shift or Control replaces the selection. With either, or after the first
        // run, it adds. For example, touched {2, 3, 4, 7} runs 2..4 then 7..7. The loop stops at
        // the first step the editor refuses.
        std::vector<int32_t> touched = ClipsInBand(pressX_, pressY_, e.x, e.y);
        bool add = pressModifiers_ & (gui::kShift | gui::kControl);
        if (touched.empty() && !add && editor_.List().GetFirstSelected(false))
            editor_.SelectNone();
        // Each run of neighbouring list positions is one selection line.
        for (size_t i = 0; i < touched.size();) {
            size_t j = i;
            while (j + 1 < touched.size() && touched[j + 1] == touched[j] + 1)
                ++j;
            EditStep step;
            step.verb = add ? EditStep::Verb::SelectAdd : EditStep::Verb::SelectClips;
            step.range.first = touched[i];
            step.range.last = touched[j];
            if (!editor_.Run(step))
                break;
            add = true;
            i = j + 1;
        }
        break;
    }
    case Drag::thumb:
    case Drag::none:
        break;
    }
    clickOnRelease_ = false;
    Invalidate();
}

// Only rows the band's vertical range crosses are searched. On the audio row only scenes with
// sound count. Sorting and removing duplicates is needed because a scene with sound is found on
// both the video and audio rows.
std::vector<int32_t> TimelinePane::ClipsInBand(int x0, int y0, int x1, int y1) {
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    std::vector<int32_t> out;
    for (int row = 0; row < kRows; ++row) {
        const gui::Rect r = RowRect(row, Width());
        if (bottom < r.y || top >= r.y + r.h)
            continue;
        const int track = kRowTracks[row] == 2 ? 0 : kRowTracks[row];
        for (Clip* clip : editor_.TrackClips(track, row == 0)) {
            if (row == 1 && !(clip->GetAsset() && clip->GetAsset()->HasAudio()))
                continue;
            const int a = scale_.TimeToX(clip->GetStart()), b = scale_.TimeToX(clip->GetEnd());
            if (b >= left && a <= right)
                out.push_back(editor_.PositionOf(clip));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Presets are seconds of view. For example, preset 2 at 30 fps is 300 frames. Preset 0 shows the
// whole clip list from frame 0, and presets outside 0..7 are ignored.
void TimelinePane::Zoom(int preset) {
    static constexpr int kSeconds[] = {0, 1, 10, 30, 60, 300, 1200, 3600};
    if (preset < 0 || preset > 7)
        return;
    EditStep step;
    step.verb = EditStep::Verb::Zoom;
    step.amount = static_cast<Time>(kSeconds[preset] * Timecode::GetFramesPerSecond());
    // A view that is shown already is no change (and no message).
    Movie& movie = editor_.GetMovie();
    double start = preset == 0 ? 0 : movie.GetViewStart();
    double span = preset == 0 ? static_cast<double>(editor_.List().GetEnd()) : step.amount;
    // The wanted view goes through Movie::ValidViewRange before it is compared with the shown one,
    // so an unchanged view runs no step.
    Movie::ValidViewRange(start, span);
    if (start == movie.GetViewStart() && span == movie.GetViewSpan())
        return;
    editor_.Run(step);
}

bool TimelinePane::KeyDown(int key, uint32_t modifiers) {
    // The keyboard trims: Control with the arrows moves the end of the
    // first selected clip, Alt with them its start, Control and Shift the
    // cut between it and the next clip.
    if ((key == gui::kKeyLeft || key == gui::kKeyRight) &&
        (modifiers & (gui::kControl | gui::kAlt))) {
        Clip* clip = editor_.List().GetFirstSelected(false);
        // With no selection the trim key is still consumed.
        if (!clip)
            return true;
        Time by = key == gui::kKeyLeft ? -1 : 1;
        if ((modifiers & gui::kControl) && (modifiers & gui::kShift)) {
            EditStep step;
            step.verb = EditStep::Verb::OverlapTrim;
            step.amount = by;
            editor_.Run(step);
        } else if (modifiers & gui::kControl)
            editor_.TrimEnd(editor_.PositionOf(clip), by);
        else
            editor_.TrimStart(editor_.PositionOf(clip), by);
        return true;
    }
    return SharedKey(key, modifiers);
}

// Any payload shows the drop line at the pointer.
bool TimelinePane::DragOver(const std::string&, int x, int) {
    if (x != dropX_) {
        dropX_ = x;
        Invalidate();
    }
    return true;
}

void TimelinePane::DragLeave() {
    if (dropX_ >= 0) {
        dropX_ = -1;
        Invalidate();
    }
}

// On the audio row, "sound " payloads go to the sound track and anything else to the video track.
bool TimelinePane::Drop(const std::string& payload, int x, int y) {
    Scale();
    dropX_ = -1;
    int track = TrackAt(y);
    if (track == 2)
        track = payload.rfind("sound ", 0) == 0 ? DesktopEditor::kSoundTrack : 0;
    return editor_.Drop(payload, scale_.XToTime(x), track);
}

// --- Text list -----------------------------------------------------------------

int TextListPane::RowAt(int y) const {
    // The first row is the header, so a y inside it gives -1. Other rows are offset by `first_`.
    if (y < kRowHeight)
        return -1;
    return first_ + (y - kRowHeight) / kRowHeight;
}

void TextListPane::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, look::kRowBackground);
    static constexpr int kColumns[] = {8, 50, 150, 250, 310, 420};
    static constexpr const char* kHeads[] = {"#", "Start", "Duration", "Track", "Kind", "Name"};
    canvas.Fill({0, 0, width, kRowHeight}, look::kRuler);
    for (int i = 0; i < 6; ++i)
        canvas.Text({kColumns[i], 0, 200, kRowHeight}, kHeads[i], look::kText);
    ClipList& list = editor_.List();
    list.GetEnd();
    // Clamps `first_` so the visible rows stay within the list.
    first_ = FirstToShow(first_, RowsInView(), -1, list.GetCount());
    int row = 0;
    int y = kRowHeight;
    for (const RefPtr<Clip>& c : list.GetClips()) {
        if (row++ < first_)
            continue;
        if (y > height)
            break;
        const Clip& clip = *c;
        if (clip.IsSelected())
            canvas.Fill({0, y, width, kRowHeight}, look::kSelectedScene);
        // The row counter has already been incremented, so the # column shows 1-based positions.
        std::string cells[6] = {std::to_string(row),
                                Timecode::Format(clip.GetStart()),
                                Timecode::Format(clip.GetDuration()),
                                std::to_string(clip.GetTrack()),
                                clip.GetAsset() ? clip.GetAsset()->GetKindName(&clip) : "",
                                ClipLabel(clip)};
        // Each column is as wide as the gap to the next column, less 4 px. The last column gets
        // 396 px.
        for (int i = 0; i < 6; ++i)
            canvas.Text(
                {kColumns[i], y, (i < 5 ? kColumns[i + 1] - kColumns[i] : 400) - 4, kRowHeight},
                cells[i], look::kText);
        y += kRowHeight;
    }
}

// Only presses act. A press on a clip clicks it and seeks to its start. A press below the last
// clip clears the selection, when there is one.
void TextListPane::Mouse(const gui::MouseEvent& e) {
    if (e.type != gui::MouseEvent::press)
        return;
    int row = RowAt(e.y);
    Clip* clip = row >= 0 ? editor_.List().GetNth(row) : nullptr;
    if (clip) {
        editor_.Click(row, e.modifiers);
        if (seek)
            seek(clip->GetStart());
    } else if (row >= 0 && editor_.List().GetFirstSelected(false)) {
        editor_.SelectNone();
    }
}

int TextListPane::RowsInView() const {
    return std::max(1, (Height() - kRowHeight) / kRowHeight);
}

bool TextListPane::KeyDown(int key, uint32_t modifiers) {
    if (!SharedKey(key, modifiers))
        return false;
    // The clip the key moved to comes into view.
    ClipList& list = editor_.List();
    std::vector<int> selected;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetNth(i)->IsSelected())
            selected.push_back(i);
    const int first =
        FirstToShow(first_, RowsInView(), FocusAfterKey(key, selected), list.GetCount());
    if (first != first_) {
        first_ = first;
        Invalidate();
    }
    return true;
}

bool TextListPane::Wheel(int notches, int, int, uint32_t) {
    const int first = FirstAfterWheel(first_, RowsInView(), notches, editor_.List().GetCount());
    if (first != first_) {
        first_ = first;
        Invalidate();
    }
    return true;
}

// Every payload is accepted, with no drop mark.
bool TextListPane::DragOver(const std::string&, int, int) {
    return true;
}

// Drops at the start of the clip under the pointer, on that clip's track. With no clip there, it
// drops at the video end with track -1.
bool TextListPane::Drop(const std::string& payload, int, int y) {
    int row = RowAt(y);
    Clip* clip = row >= 0 ? editor_.List().GetNth(row) : nullptr;
    Time at = clip ? clip->GetStart() : editor_.VideoEnd();
    return editor_.Drop(payload, at, clip ? clip->GetTrack() : -1);
}

} // namespace orvik
