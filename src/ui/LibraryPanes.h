#pragma once

#include "platform/gui/Toolkit.h"

#include <string>
#include <vector>

namespace orvik {

class DesktopEditor;

// A page of the library: a grid of labelled cells, each of which can be
// dragged onto the movie's views as its payload (see DesktopEditor).
class LibraryPane : public gui::Pane {
public:
    static constexpr int kCellWidth = 104;
    static constexpr int kCellHeight = 78;
    static constexpr int kMargin = 6;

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

protected:
    virtual std::vector<Item> Items() = 0;
    virtual std::string EmptyText() const = 0;
    virtual gui::Color CellColor() const = 0;

private:
    int CellsPerRow() const;
    int chosen_ = -1;
};

// The scene album: the scenes of the tape shown.
class AlbumPane : public LibraryPane {
public:
    explicit AlbumPane(DesktopEditor& editor) : editor_(editor) {}

protected:
    std::vector<Item> Items() override;
    std::string EmptyText() const override;
    gui::Color CellColor() const override { return {118, 160, 214}; }

private:
    DesktopEditor& editor_;
};

// The transition effects of the transition album.
class TransitionsPane : public LibraryPane {
protected:
    std::vector<Item> Items() override;
    std::string EmptyText() const override { return "No transitions."; }
    gui::Color CellColor() const override { return {170, 120, 200}; }

private:
    std::vector<Item> items_;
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
