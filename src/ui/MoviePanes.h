#pragma once

#include "base/Time.h"
#include "platform/gui/Toolkit.h"
#include "ui/TimelineScale.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class Clip;
class DesktopEditor;
class ThumbnailCache;
class VolumeChanger;
class WaveformManager;

// The colours the desktop draws with.
namespace look {
inline constexpr gui::Color kBackground{236, 236, 232};
inline constexpr gui::Color kRowBackground{250, 250, 246};
inline constexpr gui::Color kText{20, 20, 20};
inline constexpr gui::Color kDimText{110, 110, 110};
inline constexpr gui::Color kScene{118, 160, 214};
inline constexpr gui::Color kSelectedScene{236, 176, 64};
inline constexpr gui::Color kTransition{170, 120, 200};
inline constexpr gui::Color kGraphic{120, 190, 130};
inline constexpr gui::Color kSound{214, 140, 120};
inline constexpr gui::Color kMusic{200, 200, 110};
// A clip's first frame: a dark line at TimeToX of its start.
inline constexpr gui::Color kEdge{0, 0, 0};
inline constexpr gui::Color kScrubber{230, 0, 0};
inline constexpr gui::Color kRuler{214, 214, 206};
inline constexpr gui::Color kDropMark{0, 140, 0};
inline constexpr gui::Color kVideoBlack{0, 0, 0};
// The sound's peaks over a sound clip, and the volume envelope over it.
inline constexpr gui::Color kWaveform{70, 40, 30};
inline constexpr gui::Color kEnvelope{0, 70, 200};
inline constexpr gui::Color kRubberBand{40, 40, 160};
} // namespace look

// What the three views of the movie share: the editor they act through and
// the player's position they mark.
class MoviePane : public gui::Pane {
public:
    // How often (ms) a view looks for what its threads have made.
    static constexpr int kPollMs = 40;

    explicit MoviePane(DesktopEditor& editor) : editor_(editor) {}
    // The movie position the views mark (the player's).
    void SetPosition(Time position);
    Time Position() const { return position_; }
    // Told when a click asks the player to go to a time.
    std::function<void(Time)> seek;

protected:
    // The keys every view shares: selection steps, Delete, copy and paste.
    bool SharedKey(int key, uint32_t modifiers);
    // Of the selected items (indices in a view's order), the one a key
    // moved to: the last for the keys that step forward (End, Right, Down,
    // Page Down), else the first; -1 when none is selected.
    static int FocusAfterKey(int key, const std::vector<int>& selected);
    gui::Color ClipColor(const Clip& clip) const;

    DesktopEditor& editor_;
    Time position_ = 0;
};

// The storyboard: the scenes of the video track in order, one cell each,
// with the transitions between them as marks on the cell edges. A drop on a
// cell edge inserts there; a picture or sound dropped on a cell goes over
// that cell's scene.
class StoryboardPane : public MoviePane {
public:
    static constexpr int kCellWidth = 110;
    static constexpr int kCellHeight = 96;
    static constexpr int kMargin = 8;

    explicit StoryboardPane(DesktopEditor& editor);
    ~StoryboardPane() override;
    StoryboardPane(const StoryboardPane&) = delete;
    StoryboardPane& operator=(const StoryboardPane&) = delete;

    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Mouse(const gui::MouseEvent& e) override;
    bool KeyDown(int key, uint32_t modifiers) override;
    bool DragOver(const std::string& payload, int x, int y) override;
    void DragLeave() override;
    bool Drop(const std::string& payload, int x, int y) override;

    // Starts decoding the first pictures of the scenes for the cells in the
    // background; each one ready redraws the storyboard.
    void StartThumbnails(gui::Toolkit& toolkit);
    // Whether pictures wait to be decoded (tests).
    bool ThumbnailsBusy() const;
    // Where a cell shows its scene's first picture.
    gui::Rect PictureRect(int index) const;

    // The cell at (x, y), or -1; the boundary nearest to x (0 .. count).
    int CellAt(int x, int y) const;
    int BoundaryAt(int x) const;
    gui::Rect CellRect(int index) const;
    int CellsPerRow() const;
    bool Wheel(int notches, int x, int y, uint32_t modifiers) override;
    // The first row of cells in view (the view scrolls by rows).
    int FirstRow() const { return firstRow_; }
    // The rows of cells in view at the pane's height, and in all.
    int RowsInView() const;
    int RowCount();

private:
    std::vector<Clip*> Scenes();
    int firstRow_ = 0;
    int dropBoundary_ = -1;
    // A scene pressed on (the cell), to be dragged to another place.
    int dragCell_ = -1;
    int pressX_ = 0, pressY_ = 0;
    bool clickOnRelease_ = false;
    std::unique_ptr<ThumbnailCache> thumbnails_;
    // The timer that looks for new pictures.
    gui::Toolkit* toolkit_ = nullptr;
    int timer_ = 0;
};

// The timeline: a ruler with ticks and labels over five rows (video, its
// sound, graphics, sound effects, music), each clip at TimeToX of its start
// and end, and the scrubber at TimeToX of the player's position.
class TimelinePane : public MoviePane {
public:
    static constexpr int kRulerHeight = 26;
    static constexpr int kRowHeight = 30;
    static constexpr int kRows = 5;
    // How near (pixels) a press must be to a clip's edge to trim it.
    static constexpr int kEdgeZone = 4;
    // How far (pixels) the pointer moves before a press becomes a drag.
    static constexpr int kDragStart = 5;
    // The scroll bar along the bottom of the pane.
    static constexpr int kScrollBarHeight = 14;

    explicit TimelinePane(DesktopEditor& editor);
    ~TimelinePane() override;
    TimelinePane(const TimelinePane&) = delete;
    TimelinePane& operator=(const TimelinePane&) = delete;

    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Mouse(const gui::MouseEvent& e) override;
    bool KeyDown(int key, uint32_t modifiers) override;
    bool Wheel(int notches, int x, int y, uint32_t modifiers) override;
    bool DragOver(const std::string& payload, int x, int y) override;
    void DragLeave() override;
    bool Drop(const std::string& payload, int x, int y) override;

    // While the movie plays: a position that has left the view turns it a
    // page (not a step of the history).
    void Follow(Time position);
    static gui::Rect ScrollBarRect(int width, int height);
    // The scroll bar's thumb as the pane draws it now.
    TimelineScale::Thumb Thumb();

    // Starts computing the waveforms of the sound clips in the background;
    // a finished one redraws the timeline through `toolkit`'s event loop.
    void StartWaveforms(gui::Toolkit& toolkit);
    // Whether waveforms are being computed or wait to be (tests).
    bool WaveformsBusy() const;
    // The envelope gesture of the sound row of `track` (0, 3 or 4).
    VolumeChanger* Envelope(int track);

    // The scale as laid out now (the movie's view over the pane's width).
    const TimelineScale& Scale();
    // The track of the row at y (the sound row of the video answers 2), or
    // -1 on the ruler and below the rows.
    static int TrackAt(int y);
    static gui::Rect RowRect(int row, int width);
    // The zoom presets: "whole movie" (0) and 1 s, 10 s, 30 s, 1 min, 5 min,
    // 20 min and 1 hour (1 .. 7).
    void Zoom(int preset);

    struct Rows;

private:
    enum class Drag { none, zoom, scrub, trimEnd, trimStart, envelope, move, band, thumb };
    // The end of the scrollable range of the movie as it is.
    double Limit();
    // Scrolls to `start` (kept within the range) as one merging step of the
    // history.
    void ScrollTo(double start);
    void PaintRuler(gui::Canvas& canvas, int width);
    void PaintSound(gui::Canvas& canvas, const Clip& clip, int row, int width);
    void PaintEnvelope(gui::Canvas& canvas, int row, int width);
    // The row (0 .. 4) at y, or -1.
    static int RowAt(int y);
    // Runs the change a released envelope drag asks for as an editing line.
    void CommitEnvelope(int track, int mode, int32_t index, int32_t level, Time time);
    // The clips a rubber band from (x0, y0) to (x1, y1) touches, as list
    // positions.
    std::vector<int32_t> ClipsInBand(int x0, int y0, int x1, int y1);
    // The clip under (x, y) and whether the press is at its end or start
    // edge.
    Clip* ClipAt(int x, int y, bool* atEnd, bool* atStart);
    Time LengthOf(int pixels) const;

    TimelineScale scale_;
    Drag drag_ = Drag::none;
    int pressX_ = 0;
    int thumbGrab_ = 0; // where in the thumb a thumb drag holds it
    double anchor_ = 0;
    double savedStart_ = 0, savedSpan_ = 0;
    int32_t dragClip_ = -1;
    int dropX_ = -1;
    // A drag's press and its pointer now (moves and the rubber band).
    int pressY_ = 0;
    int dragX_ = 0, dragY_ = 0;
    uint32_t pressModifiers_ = 0;
    bool clickOnRelease_ = false;
    VolumeChanger* dragEnvelope_ = nullptr;
    int dragEnvelopeRow_ = -1;
    // The envelope rows and the waveform thread (it goes first).
    std::unique_ptr<Rows> rows_;
    std::unique_ptr<WaveformManager> waveforms_;
    // The timer that looks for finished waveforms.
    gui::Toolkit* toolkit_ = nullptr;
    int timer_ = 0;
};

// The text list: every clip of the movie as a row of its list position,
// start, duration, track, kind and name.
class TextListPane : public MoviePane {
public:
    static constexpr int kRowHeight = 20;

    using MoviePane::MoviePane;
    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Mouse(const gui::MouseEvent& e) override;
    bool KeyDown(int key, uint32_t modifiers) override;
    bool DragOver(const std::string& payload, int x, int y) override;
    bool Drop(const std::string& payload, int x, int y) override;
    bool Wheel(int notches, int x, int y, uint32_t modifiers) override;
    // The list position of the row at y, or -1.
    int RowAt(int y) const;
    // The first row in view, and how many rows the pane's height shows.
    int FirstRow() const { return first_; }
    int RowsInView() const;

private:
    int first_ = 0;
};

// A clip's name as the views show it: the file name without its folder, or
// the kind of clip.
std::string ClipLabel(const Clip& clip);

} // namespace orvik
