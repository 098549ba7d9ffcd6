#include "ui/MoviePanes.h"

#include "base/Timecode.h"
#include "edit/SelectionMap.h"
#include "edit/TimelineCommands.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "ui/DesktopEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace orvik {

std::string ClipLabel(const Clip& clip) {
    Asset* asset = clip.GetAsset();
    if (!asset)
        return "clip";
    std::string file = asset->GetFileName();
    if (!file.empty())
        return std::filesystem::path(file).filename().string();
    std::string name = asset->GetName();
    if (!name.empty())
        return name;
    return asset->GetKindName(&clip);
}

// --- MoviePane ---------------------------------------------------------------

void MoviePane::SetPosition(Time position) {
    if (position == position_)
        return;
    position_ = position;
    Invalidate();
}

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

// --- Storyboard ----------------------------------------------------------------

std::vector<Clip*> StoryboardPane::Scenes() {
    return editor_.TrackClips(DesktopEditor::kVideoTrack, false);
}

int StoryboardPane::CellsPerRow() const {
    return std::max(1, (Width() - 2 * kMargin) / kCellWidth);
}

gui::Rect StoryboardPane::CellRect(int index) const {
    int perRow = CellsPerRow();
    return {kMargin + (index % perRow) * kCellWidth + 4,
            kMargin + (index / perRow) * (kCellHeight + kMargin), kCellWidth - 8, kCellHeight};
}

int StoryboardPane::CellAt(int x, int y) const {
    if (x < kMargin || y < kMargin)
        return -1;
    int column = (x - kMargin) / kCellWidth;
    int row = (y - kMargin) / (kCellHeight + kMargin);
    if (column >= CellsPerRow())
        return -1;
    return row * CellsPerRow() + column;
}

int StoryboardPane::BoundaryAt(int x) const {
    return std::max(0, static_cast<int>(std::lround(double(x - kMargin) / kCellWidth)));
}

void StoryboardPane::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, look::kBackground);
    std::vector<Clip*> scenes = Scenes();
    std::vector<Clip*> all = editor_.TrackClips(DesktopEditor::kVideoTrack, true);
    if (scenes.empty())
        canvas.Text({kMargin, kMargin, width - 2 * kMargin, 24},
                    "Drag scenes from the album here to make a movie.", look::kDimText);
    for (size_t i = 0; i < scenes.size(); ++i) {
        Clip& clip = *scenes[i];
        gui::Rect cell = CellRect(static_cast<int>(i));
        canvas.Fill(cell, ClipColor(clip));
        canvas.Frame(cell, look::kEdge);
        int32_t position = editor_.PositionOf(&clip);
        canvas.Text({cell.x + 6, cell.y + 4, cell.w - 12, 18}, std::to_string(position + 1),
                    look::kText);
        canvas.Text({cell.x + 6, cell.y + 30, cell.w - 12, 18}, ClipLabel(clip), look::kText);
        canvas.Text({cell.x + 6, cell.y + cell.h - 24, cell.w - 12, 18},
                    Timecode::FormatShort(clip.GetDuration()), look::kText);
    }
    // Transitions: a mark on the edge before the scene they lead into.
    for (Clip* t : all) {
        if (!t->IsTransition())
            continue;
        for (size_t i = 0; i < scenes.size(); ++i) {
            if (scenes[i]->GetStart() >= t->GetStart() && scenes[i]->GetStart() < t->GetEnd()) {
                gui::Rect cell = CellRect(static_cast<int>(i));
                gui::Rect mark{cell.x - 10, cell.y + cell.h / 2 - 12, 16, 24};
                canvas.Fill(mark, t->IsSelected() ? look::kSelectedScene : look::kTransition);
                canvas.Frame(mark, look::kEdge);
                break;
            }
        }
    }
    if (dropBoundary_ >= 0) {
        int perRow = CellsPerRow();
        int x = kMargin + (dropBoundary_ % perRow) * kCellWidth;
        int y = kMargin + (dropBoundary_ / perRow) * (kCellHeight + kMargin);
        canvas.Fill({x - 2, y, 4, kCellHeight}, look::kDropMark);
    }
}

void StoryboardPane::Mouse(const gui::MouseEvent& e) {
    if (e.type != gui::MouseEvent::press)
        return;
    std::vector<Clip*> scenes = Scenes();
    int cell = CellAt(e.x, e.y);
    if (cell >= 0 && cell < static_cast<int>(scenes.size()) && CellRect(cell).Contains(e.x, e.y)) {
        editor_.Click(editor_.PositionOf(scenes[cell]), e.modifiers);
        if (seek)
            seek(scenes[cell]->GetStart());
    } else if (!(e.modifiers & (gui::kShift | gui::kControl))) {
        if (editor_.List().GetFirstSelected(false))
            editor_.SelectNone();
    }
}

bool StoryboardPane::KeyDown(int key, uint32_t modifiers) {
    return SharedKey(key, modifiers);
}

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
constexpr const char* kRowNames[TimelinePane::kRows] = {
    "Video Track", "Audio Track", "Graphic Track", "Sound Effect Track", "Music Track"};

// The tick interval table, in frames, for `fps` frames a second.
std::vector<int64_t> TickTable(int64_t f) {
    return {1,      2,      4,      8,       f / 2,   f,       2 * f,    4 * f,
            10 * f, 20 * f, 60 * f, 120 * f, 240 * f, 600 * f, 1200 * f, 1800 * f};
}

// The smallest spacing of major ticks, in pixels.
constexpr double kMinTickSpacing = 70;

} // namespace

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
    for (int64_t entry : table)
        if (entry > 0 && p * entry > kMinTickSpacing) {
            major = entry;
            break;
        }
    int64_t minor = std::max<int64_t>(major / 2, 1);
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
                const int top = r.y + 2 * r.h / 3;
                canvas.Fill({x0, top, std::max(x1 - x0, 1), r.y + r.h - 3 - top}, ClipColor(clip));
                continue;
            }
            canvas.Fill({x0, r.y + 3, std::max(x1 - x0, 1), r.h - 6}, ClipColor(clip));
            if (row != 1)
                canvas.Text({x0 + 4, r.y + 3, std::max(x1 - x0 - 6, 0), r.h - 6}, ClipLabel(clip),
                            look::kText);
            // The first frame's edge.
            canvas.Line(x0, r.y + 2, x0, r.y + r.h - 3, look::kEdge);
        }
    }
    if (dropX_ >= 0)
        canvas.Fill({dropX_ - 1, kRulerHeight, 3, kRows * kRowHeight}, look::kDropMark);
    // The scrubber: a head on the ruler and a line across the rows.
    if (!list.IsEmpty()) {
        int x = scale_.TimeToX(position_);
        canvas.Fill({x - 5, kRulerHeight - 10, 11, 8}, look::kScrubber);
        canvas.Line(x, kRulerHeight - 2, x, kRulerHeight + kRows * kRowHeight, look::kScrubber);
    }
}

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

void TimelinePane::Mouse(const gui::MouseEvent& e) {
    Scale();
    if (e.type == gui::MouseEvent::press) {
        pressX_ = e.x;
        if (e.y < kRulerHeight) {
            if (editor_.List().IsEmpty())
                return;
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
            if (!(e.modifiers & (gui::kShift | gui::kControl)) &&
                editor_.List().GetFirstSelected(false))
                editor_.SelectNone();
            if (seek)
                seek(scale_.XToTime(e.x));
            return;
        }
        int32_t position = editor_.PositionOf(clip);
        if ((atEnd || atStart) && !clip->IsTransition()) {
            drag_ = atEnd ? Drag::trimEnd : Drag::trimStart;
            dragClip_ = position;
            return;
        }
        Time start = clip->GetStart();
        editor_.Click(position, e.modifiers);
        if (seek)
            seek(start);
        return;
    }
    if (e.type == gui::MouseEvent::move) {
        if (drag_ == Drag::zoom && e.x > 0) {
            double span = (anchor_ - scale_.Start()) * scale_.Width() / e.x;
            Movie& movie = editor_.GetMovie();
            double limit = scale_.ScrollLimit(movie.GetDuration(), editor_.List().GetEnd());
            double before = scale_.Span();
            scale_.SetView(scale_.Start(), span, true, limit);
            if (scale_.Span() != before)
                Invalidate();
        } else if (drag_ == Drag::scrub && seek) {
            seek(scale_.XToTime(e.x));
        }
        return;
    }
    if (e.type != gui::MouseEvent::release)
        return;
    Drag drag = drag_;
    drag_ = Drag::none;
    switch (drag) {
    case Drag::zoom:
        if (scale_.Start() != savedStart_ || scale_.Span() != savedSpan_) {
            ChangeTimeScaleCommand(scale_.Start(), scale_.Span(), savedStart_, savedSpan_)
                .Execute();
            if (editor_.changed)
                editor_.changed();
        } else if (std::abs(e.x - pressX_) < 5 && seek) {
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
        Time by = LengthOf(e.x - pressX_);
        if (by != 0) {
            if (drag == Drag::trimEnd)
                editor_.TrimEnd(dragClip_, by);
            else
                editor_.TrimStart(dragClip_, by);
        }
        break;
    }
    case Drag::none:
        break;
    }
    Invalidate();
}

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
    Movie::ValidViewRange(start, span);
    if (start == movie.GetViewStart() && span == movie.GetViewSpan())
        return;
    editor_.Run(step);
}

bool TimelinePane::KeyDown(int key, uint32_t modifiers) {
    // The keyboard trims: Control with the arrows moves the end of the
    // first selected clip, Alt with them its start.
    if ((key == gui::kKeyLeft || key == gui::kKeyRight) &&
        (modifiers & (gui::kControl | gui::kAlt))) {
        Clip* clip = editor_.List().GetFirstSelected(false);
        if (!clip)
            return true;
        Time by = key == gui::kKeyLeft ? -1 : 1;
        if (modifiers & gui::kControl)
            editor_.TrimEnd(editor_.PositionOf(clip), by);
        else
            editor_.TrimStart(editor_.PositionOf(clip), by);
        return true;
    }
    return SharedKey(key, modifiers);
}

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
        std::string cells[6] = {std::to_string(row),
                                Timecode::Format(clip.GetStart()),
                                Timecode::Format(clip.GetDuration()),
                                std::to_string(clip.GetTrack()),
                                clip.GetAsset() ? clip.GetAsset()->GetKindName(&clip) : "",
                                ClipLabel(clip)};
        for (int i = 0; i < 6; ++i)
            canvas.Text(
                {kColumns[i], y, (i < 5 ? kColumns[i + 1] - kColumns[i] : 400) - 4, kRowHeight},
                cells[i], look::kText);
        y += kRowHeight;
    }
}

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

bool TextListPane::KeyDown(int key, uint32_t modifiers) {
    return SharedKey(key, modifiers);
}

bool TextListPane::DragOver(const std::string&, int, int) {
    return true;
}

bool TextListPane::Drop(const std::string& payload, int, int y) {
    int row = RowAt(y);
    Clip* clip = row >= 0 ? editor_.List().GetNth(row) : nullptr;
    Time at = clip ? clip->GetStart() : editor_.VideoEnd();
    return editor_.Drop(payload, at, clip ? clip->GetTrack() : -1);
}

} // namespace orvik
