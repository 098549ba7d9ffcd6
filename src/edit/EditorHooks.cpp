/*
 * Resolves each kind of editor hook to the object installed in the shared services, or to a
 * file-local default instance when none is installed. Install only stores the pointer and takes no
 * ownership, so an installed object must outlive its installation or be replaced by null. Reset
 * clears all six slots at once. The default player and timeline hooks act on Movie::Current() and
 * do nothing, or answer 0, when there is no current movie.
 */
#include "edit/EditorHooks.h"

#include "base/Services.h"
#include "model/Movie.h"

namespace orvik {

namespace {

// Answered while no hook of their kind is installed; their virtual defaults do nothing and answer
// zero, false or null.
PlayerHooks defaultPlayer;
AlbumHooks defaultAlbum;
MovieWindowHooks defaultMovieWindow;
TimelineHooks defaultTimeline;
ToolboxHooks defaultToolbox;
HintHooks defaultHint;

} // namespace

// One function-local mutex is shared by every PlayerHooks object that does not override Lock. It
// is recursive, so a thread already holding it can take it again.
std::recursive_mutex& PlayerHooks::Lock() {
    static std::recursive_mutex lock;
    return lock;
}

void PlayerHooks::ShowMovieAt(Time time) {
    // A negative time leaves the movie's position unchanged.
    if (Movie* movie = Movie::Current(); movie && time >= 0)
        movie->SetPosition(time);
}

double TimelineHooks::GetViewStart() const {
    Movie* movie = Movie::Current();
    return movie ? movie->GetViewStart() : 0;
}

double TimelineHooks::GetViewSpan() const {
    Movie* movie = Movie::Current();
    return movie ? movie->GetViewSpan() : 0;
}

// With no current movie neither step runs.
void TimelineHooks::SetView(double start, double span) {
    if (Movie* movie = Movie::Current()) {
        movie->SetViewRange(start, span);
        movie->RestoreTimelineView();
    }
}

// The services are read again on every call, so an install or reset takes effect at once; a
// reference a caller already holds still names the old object.
PlayerHooks& EditorHooks::Player() {
    return TheServices().player ? *TheServices().player : defaultPlayer;
}
AlbumHooks& EditorHooks::Album() {
    return TheServices().album ? *TheServices().album : defaultAlbum;
}
MovieWindowHooks& EditorHooks::MovieWindow() {
    return TheServices().movieWindow ? *TheServices().movieWindow : defaultMovieWindow;
}
TimelineHooks& EditorHooks::Timeline() {
    return TheServices().timeline ? *TheServices().timeline : defaultTimeline;
}
ToolboxHooks& EditorHooks::Toolbox() {
    return TheServices().toolbox ? *TheServices().toolbox : defaultToolbox;
}
HintHooks& EditorHooks::Hint() {
    return TheServices().hint ? *TheServices().hint : defaultHint;
}

void EditorHooks::Install(PlayerHooks* hooks) {
    TheServices().player = hooks;
}
void EditorHooks::Install(AlbumHooks* hooks) {
    TheServices().album = hooks;
}
void EditorHooks::Install(MovieWindowHooks* hooks) {
    TheServices().movieWindow = hooks;
}
void EditorHooks::Install(TimelineHooks* hooks) {
    TheServices().timeline = hooks;
}
void EditorHooks::Install(ToolboxHooks* hooks) {
    TheServices().toolbox = hooks;
}
void EditorHooks::Install(HintHooks* hooks) {
    TheServices().hint = hooks;
}

void EditorHooks::Reset() {
    Services& s = TheServices();
    s.player = nullptr;
    s.album = nullptr;
    s.movieWindow = nullptr;
    s.timeline = nullptr;
    s.toolbox = nullptr;
    s.hint = nullptr;
}

} // namespace orvik
