#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "platform/gui/Toolkit.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class DesktopEditor;
class Dib;
class ThumbnailCache;
class Transition;

// A page of the library: a grid of labelled cells, each of which can be
// dragged onto the movie's views as its payload (see DesktopEditor).
class LibraryPane : public gui::Pane {
public:
    static constexpr int kCellWidth = 104;
    static constexpr int kCellHeight = 78;
    static constexpr int kMargin = 6;
    // The line above the cells of a pane that turns pages.
    static constexpr int kTitleHeight = 22;

    struct Item {
        std::string label;
        std::string detail;
        std::string payload;
    };

    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Mouse(const gui::MouseEvent& e) override;
    // The cell of item `index`, and the item at (x, y) or -1.
    gui::Rect CellRect(int index) const;
    int ItemAt(int x, int y) const;
    int Count() { return static_cast<int>(Items().size()); }
    // The cells chosen: one by a click, a run of them with Shift.
    int ChosenFirst() const { return std::min(chosen_, anchor_); }
    int ChosenLast() const { return std::max(chosen_, anchor_); }

protected:
    virtual std::vector<Item> Items() = 0;
    virtual std::string EmptyText() const = 0;
    virtual gui::Color CellColor() const = 0;
    // Draws what the cell shows of item `index` over its colour.
    virtual void PaintCell(gui::Canvas& /*canvas*/, const gui::Rect& /*cell*/, int /*index*/) {}
    // The space above the cells (a title line).
    virtual int Top() const { return 0; }
    virtual void DoubleClicked(int /*index*/) {}
    void Choose(int index) { chosen_ = anchor_ = index; }
    // Pages of cells: as many as the pane holds below Top().
    int PerPage() const;
    int Page() const { return page_; }
    void SetPage(int page, int count);
    // The title line of a pane that turns pages: `text` on the left and,
    // when `count` cells take more than one page, the pager on the right.
    void PaintTitle(gui::Canvas& canvas, int width, const std::string& text, int count);
    // A left press on the title line turns the page of `count` cells (the
    // pager's left half back, its right half on); true when the press was
    // on the title line.
    bool TitlePress(const gui::MouseEvent& e, int count);

private:
    int CellsPerRow() const;
    int chosen_ = -1;
    int anchor_ = -1;
    int page_ = 0;
};

// The scene album: the scenes of the tape shown, each with its first
// picture (decoded off the user-interface thread), under the tape's title.
// A double-click plays the scene in its cell; a click stops it there, and
// Split cuts the scene at that picture. While a detection runs the album
// shows the scenes found so far.
class AlbumPane : public LibraryPane {
public:
    AlbumPane(DesktopEditor& editor, gui::Toolkit& toolkit);
    ~AlbumPane() override;

    void Mouse(const gui::MouseEvent& e) override;
    void Paint(gui::Canvas& canvas, int width, int height) override;
    ThumbnailCache& Thumbnails() { return *thumbnails_; }

    // A detection starts over these scenes (tape start, duration; none:
    // the whole file), has found the scenes starting at `starts` in
    // stretch `stretch` (the whole file's length `wholeLength`), and ends.
    void SetDetecting(std::vector<std::pair<Time, Time>> scenes);
    void ShowFound(size_t stretch, const std::vector<Time>& starts, int64_t wholeLength);
    void EndDetecting();
    bool Detecting() const { return detecting_; }

    // The scene playing in its cell (-1 none), and its position from the
    // scene's start.
    int PlayingScene() const { return playing_; }
    Time PlayingOffset() const { return playOffset_; }
    bool IsPlaying() const { return timer_ != 0; }
    void StopPlaying();
    // Told when the choice of scenes or the scene playing changed.
    std::function<void()> changed;

protected:
    std::vector<Item> Items() override;
    std::string EmptyText() const override;
    gui::Color CellColor() const override { return {118, 160, 214}; }
    void PaintCell(gui::Canvas& canvas, const gui::Rect& cell, int index) override;
    int Top() const override { return kTitleHeight; }
    void DoubleClicked(int index) override;

private:
    // The scenes shown: tape start and duration of each.
    std::vector<std::pair<Time, Time>> Scenes();
    void Step();

    DesktopEditor& editor_;
    gui::Toolkit& toolkit_;
    std::unique_ptr<ThumbnailCache> thumbnails_;
    int thumbnailTimer_ = 0;
    bool detecting_ = false;
    std::vector<std::pair<Time, Time>> detectScenes_;
    std::vector<std::vector<Time>> found_;
    int64_t wholeLength_ = 0;
    int playing_ = -1;
    Time playOffset_ = 0;
    int timer_ = 0;
};

// The effects of the transition album that a number names: the plain
// effects and the wipes, in pages. Each cell plays its effect between two
// small pictures, mixed by the effect itself at a few steps of its
// progress, while the page is drawn.
class TransitionsPane : public LibraryPane {
public:
    static constexpr int kSteps = 8;
    static constexpr int kPictureWidth = 88;
    static constexpr int kPictureHeight = 52;

    explicit TransitionsPane(gui::Toolkit& toolkit);
    ~TransitionsPane() override;
    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Mouse(const gui::MouseEvent& e) override;
    // The step of the effects shown (0 .. kSteps - 1 and a few held at the
    // end), and whether they move (only while the page is drawn).
    int Step() const { return step_; }
    bool Animating() const { return timer_ != 0; }

protected:
    std::vector<Item> Items() override;
    std::string EmptyText() const override { return "No transitions."; }
    gui::Color CellColor() const override { return {170, 120, 200}; }
    void PaintCell(gui::Canvas& canvas, const gui::Rect& cell, int index) override;
    int Top() const override { return kTitleHeight; }

private:
    void Tick();
    // The effect `index` at step `step`, RGB rows top-down (empty when the
    // mix failed).
    const std::vector<uint8_t>& Picture(int index, int step);

    gui::Toolkit& toolkit_;
    std::vector<Item> items_;
    std::vector<RefPtr<Transition>> effects_;
    std::map<std::pair<int, int>, std::vector<uint8_t>> pictures_;
    RefPtr<Dib> from_, to_;
    int step_ = 0;
    int timer_ = 0;
    bool painted_ = false;
};

// Files of one kind ("graphic" pictures and titles, or "sound" WAV files)
// found in the folders given.
class FilesPane : public LibraryPane {
public:
    FilesPane(std::string kind, std::vector<std::string> extensions)
        : kind_(std::move(kind)), extensions_(std::move(extensions)) {}
    void SetFolders(std::vector<std::string> folders);

protected:
    std::vector<Item> Items() override { return items_; }
    std::string EmptyText() const override;
    gui::Color CellColor() const override;

private:
    std::string kind_;
    std::vector<std::string> extensions_;
    std::vector<Item> items_;
};

} // namespace orvik
