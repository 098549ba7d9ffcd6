/*
 * Keeps a storyboard without windows: keys, clicks and dragged rectangles become selections
 * through a SelectionMap bound to the movie's clip list, are applied to that list, and scroll the
 * visible page until the focus cell shows. Attach must come before any selecting, because with no
 * movie every selection call answers -1. The overrides of the hook classes read and write plain
 * fields: position, first visible cell, page and album state. Each selection call answers the
 * focus clip's start, or -1.
 */
#include "edit/HeadlessMovieView.h"

#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"

#include <algorithm>

namespace orvik {

// A page size below 1 is raised to 1, so ShowFirst never divides by zero.
HeadlessMovieView::HeadlessMovieView(int32_t pageSize) : pageSize_(std::max(pageSize, 1)) {}

HeadlessMovieView::~HeadlessMovieView() {
    Detach();
}

void HeadlessMovieView::Attach(Movie* movie) {
    // Detaching first releases any earlier movie and hooks. A null movie still installs the hooks,
    // but List() then stays null.
    Detach();
    movie_ = movie;
    if (movie_) {
        movie_->SetView(this);
        map_.SetList(movie_->GetClipList());
    }
    EditorHooks::Install(static_cast<PlayerHooks*>(this));
    EditorHooks::Install(static_cast<MovieWindowHooks*>(this));
    MovieNavigationHooks::Install(this);
}

void HeadlessMovieView::Detach() {
    // Only what still points here is taken back.
    if (&EditorHooks::Player() == static_cast<PlayerHooks*>(this))
        EditorHooks::Install(static_cast<PlayerHooks*>(nullptr));
    if (&EditorHooks::MovieWindow() == static_cast<MovieWindowHooks*>(this))
        EditorHooks::Install(static_cast<MovieWindowHooks*>(nullptr));
    if (&MovieNavigationHooks::Current() == static_cast<MovieNavigationHooks*>(this))
        MovieNavigationHooks::Install(nullptr);
    if (movie_ && &movie_->View() == static_cast<MovieView*>(this))
        movie_->SetView(nullptr);
    // Clearing the map's list stops the selection map from referring to the released movie's
    // clips.
    movie_ = nullptr;
    map_.SetList(nullptr);
}

// Example: cell 2 covers x from 200 to 300 and y from 0 to 100.
TrackerRect HeadlessMovieView::CellRect(int32_t position) const {
    return {position * kCellWidth, 0, (position + 1) * kCellWidth, kCellHeight};
}

// Only the id and the position are filled; option and counter stay 0.
PlayerSnapshot HeadlessMovieView::GetState() const {
    PlayerSnapshot state;
    state.itemId = kMoviePreviewId;
    state.position = position_;
    return state;
}

// Only the position is taken from the snapshot.
void HeadlessMovieView::RestoreState(const PlayerSnapshot& state) {
    position_ = state.position;
}

void HeadlessMovieView::ShowMovieAt(Time time) {
    // The album stops being current even when a negative time leaves the position unchanged.
    albumCurrent_ = false;
    if (time >= 0)
        position_ = time;
}

void HeadlessMovieView::SetAlbumItem(ClipList*, SourceTape*, Time position, bool makeCurrent) {
    albumPosition_ = position;
    if (makeCurrent)
        albumCurrent_ = true;
}

ClipList* HeadlessMovieView::List() {
    ClipList* list = movie_ ? movie_->GetClipList() : nullptr;
    // The map is rebound whenever the movie's clip list differs from the one it holds, so a
    // selection always works on the list in use.
    if (map_.GetList() != list)
        map_.SetList(list);
    return list;
}

int32_t HeadlessMovieView::Count() {
    ClipList* list = List();
    return list ? list->GetCount() : 0;
}

void HeadlessMovieView::ShowFirst(int32_t first) {
    first_ = first;
    // Example: with a page size of 8, first cell 10 lies on page 1.
    page_ = first / PageSize();
}

Time HeadlessMovieView::Apply(const std::vector<int32_t>& result, int32_t focus) {
    ClipList* list = List();
    if (!list)
        return -1;
    // The selection is applied before the focus is checked, so a focus outside the list keeps the
    // new selection but answers -1.
    list->SetSelected(result);
    list->MarkSelected();
    list->Notify();
    Clip* clip = list->GetNth(focus);
    if (!clip)
        return -1;
    // Scroll just far enough for the focus cell to be shown.
    if (focus < first_)
        ShowFirst(focus);
    else if (focus >= first_ + PageSize())
        ShowFirst(focus - PageSize() + 1);
    // Example with a page size of 8 and first cell 0: focus 10 scrolls to first cell 3, which
    // shows cells 3 to 10.
    return clip->GetStart();
}

Time HeadlessMovieView::SelectViaKeyboard(uint32_t key, uint32_t modifiers) {
    if (!List())
        return -1;
    const bool extend = (modifiers & SelectionMap::kShiftKey) != 0;
    int32_t step = 0;
    switch (key) {
    case kKeyHome:
        step = SelectionMap::kFirstClip;
        break;
    case kKeyEnd:
        step = SelectionMap::kLastClip;
        break;
    case kKeyLeft:
    case kKeyUp:
        step = SelectionMap::kBack;
        break;
    case kKeyRight:
    case kKeyDown:
        step = SelectionMap::kForward;
        break;
    case kKeyPageUp:
        step = SelectionMap::kPageBack;
        break;
    case kKeyPageDown:
        step = SelectionMap::kPageForward;
        break;
    case kKeyA:
        // A without Control is not a storyboard key.
        if (!(modifiers & SelectionMap::kControlKey))
            return -1;
        step = SelectionMap::kAllClips;
        break;
    default:
        return -1; // not a key of the storyboard
    }
    std::vector<int32_t> result;
    int32_t focus = -1, anchor = -1;
    map_.SelectViaKeyboard(PageSize(), 1, step, extend, result, focus, anchor);
    return Apply(result, focus);
}

Time HeadlessMovieView::SelectViaMouse(int32_t clipPosition, uint32_t keys) {
    if (!List())
        return -1;
    std::vector<int32_t> result;
    int32_t focus = -1, anchor = -1;
    // When the map rejects the click, the answer is -1 and the selection is unchanged.
    if (!map_.SelectViaMouseClick(false, clipPosition, keys, result, focus, anchor))
        return -1;
    return Apply(result, focus);
}

Time HeadlessMovieView::SelectViaTrackerRect(const TrackerRect& rect, uint32_t keys) {
    if (!List())
        return -1;
    // The corners are put in order, so a rectangle dragged leftward or upward works as well. The
    // overlap test is strict, so a rectangle that only touches a cell's edge leaves that cell out.
    // Example: left 150 and right 250 pick cells 1 and 2.
    int32_t left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    int32_t top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
    std::vector<int32_t> inside;
    int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        TrackerRect cell = CellRect(i);
        if (cell.left < right && left < cell.right && cell.top < bottom && top < cell.bottom)
            inside.push_back(i);
    }
    std::vector<int32_t> result;
    int32_t focus = -1, anchor = -1;
    map_.SelectViaIndexList(inside, keys, result, focus, anchor);
    return Apply(result, focus);
}

int32_t HeadlessMovieView::LastFirst() {
    // Example: 20 clips at 8 a page give 12; fewer clips than a page give 0.
    return std::max(0, Count() - PageSize());
}

void HeadlessMovieView::NextPage() {
    // Example: 20 clips, a page of 8 and first cell 8 turn to first cell 12, not 16, so the last
    // page ends with the last clip.
    ShowFirst(std::clamp(first_ + PageSize(), 0, LastFirst()));
}

void HeadlessMovieView::PrevPage() {
    ShowFirst(std::clamp(first_ - PageSize(), 0, LastFirst()));
}

void HeadlessMovieView::Scroll(int32_t position) {
    // An out-of-range position is clamped the same way.
    ShowFirst(std::clamp(position, 0, LastFirst()));
}

} // namespace orvik
