#include "ui/LibraryPanes.h"

#include "base/Timecode.h"
#include "edit/TapeAlbum.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Transition.h"
#include "ui/DesktopEditor.h"
#include "ui/MoviePanes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace orvik {

int LibraryPane::CellsPerRow() const {
    return std::max(1, (Width() - kMargin) / (kCellWidth + kMargin));
}

gui::Rect LibraryPane::CellRect(int index) const {
    int perRow = CellsPerRow();
    return {kMargin + (index % perRow) * (kCellWidth + kMargin),
            kMargin + (index / perRow) * (kCellHeight + kMargin), kCellWidth, kCellHeight};
}

int LibraryPane::ItemAt(int x, int y) const {
    if (x < kMargin || y < kMargin)
        return -1;
    int column = (x - kMargin) / (kCellWidth + kMargin);
    int row = (y - kMargin) / (kCellHeight + kMargin);
    if (column >= CellsPerRow())
        return -1;
    int index = row * CellsPerRow() + column;
    return CellRect(index).Contains(x, y) ? index : -1;
}

void LibraryPane::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, look::kBackground);
    std::vector<Item> items = Items();
    if (items.empty()) {
        canvas.Text({kMargin, kMargin, width - 2 * kMargin, 24}, EmptyText(), look::kDimText);
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        gui::Rect r = CellRect(static_cast<int>(i));
        if (r.y > height)
            break;
        canvas.Fill(r, static_cast<int>(i) == chosen_ ? look::kSelectedScene : CellColor());
        canvas.Frame(r, look::kEdge);
        canvas.Text({r.x + 5, r.y + 4, r.w - 10, 20}, items[i].label, look::kText);
        canvas.Text({r.x + 5, r.y + r.h - 24, r.w - 10, 20}, items[i].detail, look::kText);
    }
}

void LibraryPane::Mouse(const gui::MouseEvent& e) {
    if (e.type != gui::MouseEvent::press || !e.left)
        return;
    int index = ItemAt(e.x, e.y);
    std::vector<Item> items = Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    chosen_ = index;
    Invalidate();
    if (Site())
        Site()->BeginDrag(items[index].payload);
}

std::vector<LibraryPane::Item> AlbumPane::Items() {
    std::vector<Item> out;
    ClipList* scenes = editor_.Album().GetSceneList();
    if (!scenes || !editor_.Album().GetTape())
        return out;
    int i = 0;
    for (const RefPtr<Clip>& clip : scenes->GetClips()) {
        out.push_back({"Scene " + std::to_string(i + 1), Timecode::FormatShort(clip->GetDuration()),
                       "scene " + std::to_string(i)});
        ++i;
    }
    return out;
}

std::string AlbumPane::EmptyText() const {
    return "No tape: Open Tape shows the scenes of a captured video.";
}

std::vector<LibraryPane::Item> TransitionsPane::Items() {
    if (items_.empty())
        for (const RefPtr<Transition>& t : Transition::AlbumEffects())
            items_.push_back({t->GetName(), "",
                              "transition " + std::to_string(t->GetEffect()) + " " +
                                  std::to_string(t->GetEffectNumber())});
    return items_;
}

void FilesPane::SetFolders(std::vector<std::string> folders) {
    std::set<std::string> seen;
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (std::find(extensions_.begin(), extensions_.end(), ext) == extensions_.end())
                continue;
            std::string path = std::filesystem::absolute(it->path()).lexically_normal().string();
            if (seen.insert(path).second)
                found.push_back(path);
        }
    }
    std::sort(found.begin(), found.end());
    items_.clear();
    for (const std::string& path : found)
        items_.push_back({std::filesystem::path(path).filename().string(), "", kind_ + " " + path});
    Invalidate();
}

std::string FilesPane::EmptyText() const {
    return kind_ == "sound" ? "No sounds in the project's folder."
                            : "No pictures or titles in the project's folder.";
}

gui::Color FilesPane::CellColor() const {
    return kind_ == "sound" ? look::kSound : look::kGraphic;
}

} // namespace orvik
