/*
 * Implements the movie window's selection, paging and scrolling commands on top of replaceable
 * navigation hooks. MovieNavigationHooks::Current returns the hooks installed in the services
 * record, or a default object whose operations select nothing and answer -1. Each command's Do
 * follows the same order: RememberState, clear the album's selection, call the hooks, show the
 * answer with ShowAt where there is one, then SaveRestoreState into the undo data. The mouse
 * command also adjusts the time it shows, using the movie's position and the timeline's visible
 * span.
 */
#include "edit/NavigationCommands.h"

#include "base/FieldVisitor.h"
#include "base/Services.h"

#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(MovieSelectViaKeyboardCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MovieSelectViaMouseCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MovieSelectViaTrackerRectCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MovieNextPageCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MoviePrevPageCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MovieScrollCommand, ClipListCommand, kVersionableSchema | 1)

namespace {

// Resource texts of the command names.
constexpr uint32_t kTextSelectByKey = 50170;
constexpr uint32_t kTextSelectByMouse = 50171;
constexpr uint32_t kTextSelectByRect = 50172;
constexpr uint32_t kTextNextPage = 50173;
constexpr uint32_t kTextPrevPage = 50174;
constexpr uint32_t kTextScroll = 50175;

// The fallback used when no view has installed its own hooks; it uses only the base class's no-op
// operations.
MovieNavigationHooks defaultNavigation;

// A selection in the movie replaces the album's.
void ClearAlbumSelection() {
    AlbumHooks& album = EditorHooks::Album();
    ClipList* list = album.GetList();
    if (!list)
        return;
    std::vector<int32_t> selected;
    list->GetSelectedIndices(selected);
    if (selected.empty())
        return;
    list->ClearSelected();
    album.Refresh();
}

} // namespace

MovieNavigationHooks& MovieNavigationHooks::Current() {
    MovieNavigationHooks* installed = TheServices().navigation;
    // Install(nullptr) therefore falls back to the default object.
    return installed ? *installed : defaultNavigation;
}

void MovieNavigationHooks::Install(MovieNavigationHooks* hooks) {
    TheServices().navigation = hooks;
}

// --- Keyboard ----------------------------------------------------------------

uint32_t MovieSelectViaKeyboardCommand::GetNameId() const {
    return kTextSelectByKey;
}

void MovieSelectViaKeyboardCommand::Fields(FieldVisitor& v) {
    v.Field("key", key);
    v.Field("modifiers", modifiers);
}

void MovieSelectViaKeyboardCommand::Do(Archive& undoData) {
    // RememberState must come before the hooks change the selection, and SaveRestoreState after,
    // for undo to have both sides.
    RememberState();
    ClearAlbumSelection();
    Time time = MovieNavigationHooks::Current().SelectViaKeyboard(key, modifiers);
    ShowAt(time, true, false);
    SaveRestoreState(undoData);
}

// --- Mouse -------------------------------------------------------------------

uint32_t MovieSelectViaMouseCommand::GetNameId() const {
    return kTextSelectByMouse;
}

void MovieSelectViaMouseCommand::Fields(FieldVisitor& v) {
    v.Field("clipPosition", clipPosition);
    v.Field("keys", keys);
    v.Field("clickTime", clickTime);
}

void MovieSelectViaMouseCommand::Do(Archive& undoData) {
    RememberState();
    ClearAlbumSelection();
    Time answer = MovieNavigationHooks::Current().SelectViaMouse(clipPosition, keys);
    Time t = answer;
    Movie* movie = GetMovie();
    ClipList* list = GetMovieList();
    if (movie && list) {
        list->GetEnd(); // current neighbour links for the searches
        // A click on the selected clip that plays at the position leaves
        // the position where it is.
        Time position = movie->GetPosition();
        Clip* atPosition = list->FindAt(position, -1, 0, 2);
        // answer >= 0 excludes the -1 answer. With the position at 4000 inside clip A and an
        // answer of 1000 also inside A, the shown time stays at 4000.
        if (atPosition && answer >= 0 && atPosition == list->FindAt(answer, -1, 0, 2))
            t = position;
        // clickTime takes over only when t lies outside the timeline's visible span [start, start
        // + span) and a clip lies at clickTime. For example, with start 0, span 10000 and t 15000,
        // a clickTime of 3000 over a clip gives t = 3000.
        if (clickTime != -1) {
            TimelineHooks& timeline = EditorHooks::Timeline();
            double start = timeline.GetViewStart();
            double end = start + timeline.GetViewSpan();
            bool visible = t >= start && t < end;
            if (!visible && list->FindAt(clickTime, -1, 0, 2))
                t = clickTime;
        }
    }
    // The time shown is the adjusted t, not the hooks' raw answer.
    ShowAt(t, true, false);
    SaveRestoreState(undoData);
}

// --- Rubber band -------------------------------------------------------------

uint32_t MovieSelectViaTrackerRectCommand::GetNameId() const {
    return kTextSelectByRect;
}

void MovieSelectViaTrackerRectCommand::Fields(FieldVisitor& v) {
    v.Field("rect.left", rect.left);
    v.Field("rect.top", rect.top);
    v.Field("rect.right", rect.right);
    v.Field("rect.bottom", rect.bottom);
    v.Field("keys", keys);
}

void MovieSelectViaTrackerRectCommand::Do(Archive& undoData) {
    RememberState();
    ClearAlbumSelection();
    Time time = MovieNavigationHooks::Current().SelectViaTrackerRect(rect, keys);
    ShowAt(time, true, false);
    SaveRestoreState(undoData);
}

// --- Paging and scrolling ----------------------------------------------------

uint32_t MovieNextPageCommand::GetNameId() const {
    return kTextNextPage;
}

void MovieNextPageCommand::Do(Archive& undoData) {
    RememberState();
    ClearAlbumSelection();
    // Paging and scrolling return no time, so these commands call no ShowAt.
    MovieNavigationHooks::Current().NextPage();
    SaveRestoreState(undoData);
}

uint32_t MoviePrevPageCommand::GetNameId() const {
    return kTextPrevPage;
}

void MoviePrevPageCommand::Do(Archive& undoData) {
    RememberState();
    ClearAlbumSelection();
    MovieNavigationHooks::Current().PrevPage();
    SaveRestoreState(undoData);
}

uint32_t MovieScrollCommand::GetNameId() const {
    return kTextScroll;
}

void MovieScrollCommand::Fields(FieldVisitor& v) {
    v.Field("position", position);
}

void MovieScrollCommand::Do(Archive& undoData) {
    RememberState();
    ClearAlbumSelection();
    // The scroll bar position is passed through to the hooks unchanged.
    MovieNavigationHooks::Current().Scroll(position);
    SaveRestoreState(undoData);
}

} // namespace orvik
