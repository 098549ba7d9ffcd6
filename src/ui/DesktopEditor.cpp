/*
 * Turns the desktop views' gestures (clicks, drops, trims, clipboard, undo, saving) into EditStep
 * records and passes each one to Run, the one place here that executes steps through the shared
 * EditScriptRunner. Run turns away a step that arrives while another is still running, calls
 * beforeStep first and changed after, and on a refusal stores the text in lastError_ and shows it
 * as a warning box. Drop reads the payload's first word to choose the verb and corrects the track
 * to one that kind of item may use. PositionOf, TrackClips and VideoEnd read the movie's ClipList
 * directly and run no step.
 */
#include "ui/DesktopEditor.h"

#include "base/DiagnosticsLog.h"
#include "base/Version.h"
#include "edit/TapeAlbum.h"
#include "edit/Undoer.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/gui/UserInterface.h"

#include <algorithm>
#include <sstream>

namespace orvik {

namespace {

// The first word of a payload and the rest of it.
void SplitPayload(const std::string& payload, std::string& head, std::string& rest) {
    // Only the first space splits, so a path with spaces stays whole: "graphic /home/a b.png"
    // gives head "graphic" and rest "/home/a b.png". With no space, head is the whole payload and
    // rest is empty.
    size_t space = payload.find(' ');
    head = payload.substr(0, space);
    rest = space == std::string::npos ? std::string() : payload.substr(space + 1);
}

} // namespace

DesktopEditor::DesktopEditor(Movie& movie, Undoer& undoer, const std::string& projectPath)
    : movie_(movie), undoer_(undoer), runner_(movie, undoer, projectPath) {}

ClipList& DesktopEditor::List() {
    return *movie_.GetClipList();
}

bool DesktopEditor::Run(EditStep step) {
    if (running_)
        return false; // a gesture during a step's own message box
    // Set before beforeStep and cleared right after RunStep. A gesture that arrives while the
    // step's own message box pumps events therefore gets false instead of starting a nested step.
    running_ = true;
    if (beforeStep)
        beforeStep();
    std::string why;
    bool ok = runner_.RunStep(step, why);
    // Cleared before the refusal box below is shown, so the guard covers only the runner's own
    // work.
    running_ = false;
    if (!ok) {
        lastError_ = why;
        LogMessage("Desktop: refused: %s\n", why.c_str());
        UserInterface::Current().MessageBox(why, kProductName, UserInterface::ok,
                                            UserInterface::warning);
    }
    // Called whether the step ran or was refused, so the views redraw after a refusal too.
    if (changed)
        changed();
    return ok;
}

bool DesktopEditor::Drop(const std::string& payload, Time at, int track) {
    std::string head, rest;
    SplitPayload(payload, head, rest);
    EditStep step;
    // A drop left of the movie's start lands at frame 0: an `at` of -15 becomes 0.
    step.at = std::max<Time>(at, 0);
    step.track = track;
    if (head == "scene") {
        step.verb = EditStep::Verb::AlbumInsert;
        // A single scene: first and last are the same number. A rest that is not a number reads as
        // 0. Any track but the video track becomes -1.
        step.range.first = step.range.last = std::atoi(rest.c_str());
        if (track != kVideoTrack)
            step.track = -1;
    } else if (head == "transition") {
        step.verb = EditStep::Verb::InsertTransition;
        // The two words after the head are read in order into effect and effectNumber, so
        // "transition K 4" fills effect from "K" and effectNumber with 4. The track is always -1.
        std::istringstream in(rest);
        in >> step.effect >> step.effectNumber;
        step.duration = kTransitionDuration;
        step.track = -1;
    } else if (head == "graphic") {
        step.verb = EditStep::Verb::InsertGraphic;
        step.path = rest;
        step.duration = kGraphicDuration;
        // A graphic may sit on the graphic or the video track. Any other track, -1 included,
        // becomes kGraphicTrack: a drop on track 3 goes to track 1.
        if (track != kGraphicTrack && track != kVideoTrack)
            step.track = kGraphicTrack;
    } else if (head == "sound") {
        step.verb = EditStep::Verb::InsertSound;
        step.path = rest;
        // A sound may sit on the sound or the music track. Anything else, -1 included, becomes
        // kSoundTrack: a drop on track 0 goes to track 3.
        if (track != kSoundTrack && track != kMusicTrack)
            step.track = kSoundTrack;
    } else {
        // An unknown head runs no step, so beforeStep, changed and the message box are all
        // skipped.
        return false;
    }
    return Run(step);
}

bool DesktopEditor::SelectOnly(int32_t position) {
    EditStep step;
    step.verb = EditStep::Verb::SelectClips;
    step.range.first = step.range.last = position;
    return Run(step);
}

bool DesktopEditor::Click(int32_t position, uint32_t modifiers) {
    EditStep step;
    step.range.first = step.range.last = position;
    // Bit 2 is tested before bit 1, so modifiers 3 (both set) toggles rather than adds.
    if (modifiers & 2u)
        step.verb = EditStep::Verb::SelectToggle;
    else if (modifiers & 1u)
        step.verb = EditStep::Verb::SelectAdd;
    else
        step.verb = EditStep::Verb::SelectClips;
    return Run(step);
}

bool DesktopEditor::SelectNone() {
    EditStep step;
    step.verb = EditStep::Verb::SelectNone;
    return Run(step);
}

bool DesktopEditor::SelectAll() {
    return RunVerb(EditStep::Verb::SelectAll);
}

bool DesktopEditor::SelectStep(int32_t code, bool extend) {
    EditStep step;
    step.verb = EditStep::Verb::SelectStep;
    step.step = code;
    step.extend = extend;
    return Run(step);
}

bool DesktopEditor::Delete() {
    return RunVerb(EditStep::Verb::Delete);
}

bool DesktopEditor::Copy() {
    return RunVerb(EditStep::Verb::Copy);
}

bool DesktopEditor::Cut() {
    return RunVerb(EditStep::Verb::Cut);
}

bool DesktopEditor::Paste(Time at) {
    EditStep step;
    step.verb = EditStep::Verb::Paste;
    step.at = at;
    return Run(step);
}

bool DesktopEditor::Split(Time at) {
    EditStep step;
    step.verb = EditStep::Verb::Split;
    step.at = at;
    return Run(step);
}

bool DesktopEditor::TrimEnd(int32_t position, Time by) {
    return Trim(position, by, EditStep::Verb::TrimEnd);
}

bool DesktopEditor::TrimStart(int32_t position, Time by) {
    return Trim(position, by, EditStep::Verb::TrimStart);
}

bool DesktopEditor::Trim(int32_t position, Time by, EditStep::Verb verb) {
    Clip* clip = List().GetNth(position);
    // A trim of zero frames, or at a position with no clip, returns false without running a step
    // or showing a message.
    if (!clip || by == 0)
        return false;
    // The trim acts on the selection: the clip alone, unless it leads it.
    if (!(clip->IsSelected() && List().GetFirstSelected(false) == clip) && !SelectOnly(position))
        return false;
    // The step carries only the amount; which clip it trims comes from the selection fixed above.
    // When SelectOnly ran, one trim makes two calls to Run, each calling both hooks.
    EditStep step;
    step.verb = verb;
    step.amount = by;
    return Run(step);
}

bool DesktopEditor::RunVerb(EditStep::Verb verb) {
    EditStep step;
    step.verb = verb;
    return Run(step);
}

bool DesktopEditor::Undo() {
    return RunVerb(EditStep::Verb::Undo);
}

bool DesktopEditor::Redo() {
    return RunVerb(EditStep::Verb::Redo);
}

bool DesktopEditor::Save(const std::string& path) {
    EditStep step;
    step.verb = EditStep::Verb::Save;
    step.path = path;
    bool ok = Run(step);
    // The runner takes the path back from the movie, not the argument, so it follows whatever name
    // the save gave the movie. An empty path leaves the runner's path unchanged.
    if (ok && !path.empty())
        runner_.SetProjectPath(movie_.GetPathName());
    return ok;
}

bool DesktopEditor::OpenTape(const std::string& path) {
    EditStep step;
    step.verb = EditStep::Verb::AlbumOpen;
    step.path = path;
    return Run(step);
}

int32_t DesktopEditor::PositionOf(const Clip* clip) {
    // A linear scan in list order. A clip that is not in the list, or null, gives -1.
    int32_t i = 0;
    for (const RefPtr<Clip>& c : List().GetClips()) {
        if (c.get() == clip)
            return i;
        ++i;
    }
    return -1;
}

std::vector<Clip*> DesktopEditor::TrackClips(int track, bool transitions) {
    std::vector<Clip*> out;
    List().GetEnd(); // current neighbour links and times
    for (const RefPtr<Clip>& c : List().GetClips())
        if (c->GetTrack() == track && (transitions || !c->IsTransition()))
            out.push_back(c.get());
    // stable_sort keeps list order among clips that start on the same frame.
    std::stable_sort(out.begin(), out.end(),
                     [](const Clip* a, const Clip* b) { return a->GetStart() < b->GetStart(); });
    return out;
}

Time DesktopEditor::VideoEnd() {
    // The largest end among the video track's clips, transitions excluded. An empty track gives 0.
    Time end = 0;
    for (Clip* c : TrackClips(kVideoTrack, false))
        end = std::max(end, c->GetEnd());
    return end;
}

} // namespace orvik
