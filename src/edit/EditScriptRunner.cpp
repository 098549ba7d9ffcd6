/*
 * Runs a parsed edit script against a movie, one step at a time. Each step is checked against the
 * movie as it stands and is either refused with a reason or turned into the command that the
 * matching user gesture would execute. Run stops at the first refusal and prefixes it with the
 * step's script line. RunStep sends each verb to a helper (Insert, InsertCd, RecordVoiceover,
 * Select, Trim, Album, Volume) or handles it inline. The runner shares the movie, its undoer, a
 * headless view attached for its lifetime, an album opened on first use, and a voice-over player
 * and recorder built on the first recording and torn down in reverse order by the destructor.
 */
#include "edit/EditScriptRunner.h"

#include "base/DiagnosticsLog.h"
#include "base/FrameTime.h"
#include "base/Services.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "edit/AlbumCommands.h"
#include "edit/CdCommands.h"
#include "edit/CdTool.h"
#include "edit/ClipCommands.h"
#include "edit/MovieCommands.h"
#include "edit/NavigationCommands.h"
#include "edit/Playee.h"
#include "edit/Player.h"
#include "edit/TimelineCommands.h"
#include "edit/TrimCommands.h"
#include "edit/Undoer.h"
#include "edit/VoiceoverRecorder.h"
#include "edit/VolumeChanger.h"
#include "edit/VolumeCommands.h"
#include "engine/player/PlayerWnd.h"
#include "imaging/Dib.h"
#include "imaging/PictureFile.h"
#include "media/CdDevice.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/MidiAsset.h"
#include "model/Movie.h"
#include "model/Scene.h"
#include "model/Transition.h"
#include "model/VolumeList.h"
#include "model/WaveAsset.h"
#include "model/wipes/WipePresets.h"
#include "platform/audio/SoundInput.h"
#include "platform/fs/Places.h"
#include "platform/gui/Clipboard.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/StockFilters.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace orvik {

namespace {

// Sums such as at plus a length are built in 64 bits, so they can exceed Time; clamping first
// makes an overflowing value print as the nearest representable timecode rather than a wrapped
// one.
std::string TimeText(int64_t t) {
    return Timecode::Format(static_cast<Time>(std::clamp<int64_t>(
        t, std::numeric_limits<Time>::min(), std::numeric_limits<Time>::max())));
}

// Positions count from 0 and are shown counting from 1, as the script does: position 0 prints
// "clip 1".
std::string ClipName(int32_t position) {
    return "clip " + std::to_string(position + 1);
}

// These numbers match the tracks the Insert helper gives its clips: scenes 0, graphics 1, sounds
// 3, MIDI 4. Any other number, 2 included, is printed plainly.
std::string TrackName(int32_t track) {
    switch (track) {
    case 0:
        return "the video track";
    case 1:
        return "the graphic track";
    case 3:
        return "the sound track";
    case 4:
        return "the music track";
    default:
        return "track " + std::to_string(track);
    }
}

// Used only in the messages of inserts; the default case covers InsertTransition.
std::string KindName(const EditStep& step) {
    switch (step.verb) {
    case EditStep::Verb::InsertScene:
        return "a scene";
    case EditStep::Verb::InsertGraphic:
        return "a graphic";
    case EditStep::Verb::InsertGrab:
        return "a grabbed frame";
    case EditStep::Verb::InsertSound:
        return "a sound";
    case EditStep::Verb::InsertCd:
        return "a CD clip";
    case EditStep::Verb::InsertMidi:
        return "a MIDI clip";
    default:
        return "a transition";
    }
}

// The place of a file as the project keeps it: absolute.
std::string AbsoluteFile(const std::string& path) {
    // The error_code overload reports failure instead of throwing, and on failure the path is kept
    // as written. lexically_normal drops "." and ".." segments, so "/a/./b/../c" becomes "/a/c".
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// A file's frames per second as rate / scale: exact when the reader knows
// the fraction, else to a millionth.
bool RateOf(MediaFile& file, int64_t& rate, int64_t& scale) {
    // The reader's fraction is used only when both parts are positive. Otherwise the floating rate
    // is scaled by a million: 29.97 becomes 29970000 / 1000000. The result is false when neither
    // source gives a positive rate.
    if (file.GetRateFraction(rate, scale) && rate > 0 && scale > 0)
        return true;
    const double approximate = file.GetRate();
    rate = approximate > 0 ? std::llround(approximate * 1e6) : 0;
    scale = 1000000;
    return rate > 0;
}

// The rate of the movie's frames once a scene of a file at `fileRate` /
// `fileScale` is put on the video track at `at`: the graph's time base
// follows the file of the movie's first scene (PlayerWnd::AssignRolls), so
// it is this file's when it comes first, else that scene's.
void MovieRateWith(ClipList& list, Time at, int64_t fileRate, int64_t fileScale, int64_t& rate,
                   int64_t& scale) {
    // The new file's rate is assumed to set the time base. The loop looks only at the first scene
    // clip, because of the break. If the new scene lands after that clip's start, that clip stays
    // first and its file's rate wins. At the same start, the new file keeps the base. With no
    // scene in the list, the file's rate is kept.
    rate = fileRate;
    scale = fileScale;
    for (const RefPtr<Clip>& clip : list.GetClips()) {
        if (clip->GetKind() != Asset::kindScene)
            continue;
        if (at > clip->GetStart()) {
            // (the time base as it is when that scene's file does not open)
            MediaFile* media = clip->GetAsset()->GetVideoFile();
            // The first scene's file may not open or may report no rate; the program's video rate
            // then stands in as the time base.
            if (!media || !RateOf(*media, rate, scale))
                Timecode::GetVideoRate(rate, scale);
        }
        break;
    }
    // A movie frame is the time base's sample over its frames per sample.
    rate *= Timecode::GetFramesPerSample();
}

// The first frame of a movie at `movieRate` / `movieScale` frames a second
// that shows frame `n` of a file at `fileRate` / `fileScale` (or a later one),
// by the engine's rule of which file frame a time shows.
int64_t FirstMovieFrameShowing(int64_t n, int64_t fileRate, int64_t fileScale, int64_t movieRate,
                               int64_t movieScale) {
    // shows(t) is the file frame in which the start time of movie frame t falls.
    auto shows = [&](int64_t t) {
        return FrameTime::FrameAt(FrameTime::StartOf(t, movieRate, movieScale), fileRate,
                                  fileScale);
    };
    // The first guess converts frame n by the ratio of the two rates, with the products in 128
    // bits so that large rates and scales cannot overflow. For frame 25 of a 25 / 1 file in a 30 /
    // 1 movie, the guess is 25 * 30 * 1 / (1 * 25) = 30.
    int64_t t = static_cast<int64_t>(static_cast<__int128>(n) * movieRate * fileScale /
                                     (static_cast<__int128>(movieScale) * fileRate));
    // This steps back while the previous movie frame still shows n or later, so rounding up in the
    // guess is undone.
    while (t > 0 && shows(t - 1) >= n)
        --t;
    // This steps forward until frame n is reached. Together the two loops give the smallest t that
    // shows n or later, provided shows never decreases as t grows.
    while (shows(t) < n)
        ++t;
    return t;
}

// Matches by pointer identity in list order. The result is -1 when the clip is not in the list.
int32_t PositionOf(const ClipList& list, const Clip* clip) {
    int32_t i = 0;
    for (const RefPtr<Clip>& c : list.GetClips()) {
        if (c.get() == clip)
            return i;
        ++i;
    }
    return -1;
}

// The summed durations of the clips of `list` that `take` accepts.
template <class F> int64_t Length(const ClipList& list, F take) {
    // The sum is kept in 64 bits. CopyTo and Move use it over the selected clips, and Paste over
    // every clipboard clip, as the most the movie can grow.
    int64_t sum = 0;
    for (const RefPtr<Clip>& c : list.GetClips())
        if (take(*c))
            sum += c->GetDuration();
    return sum;
}

} // namespace

// The view is attached here so that Select can measure cells and the album steps can place items
// in it; the destructor detaches it.
EditScriptRunner::EditScriptRunner(Movie& movie, Undoer& undoer, std::string projectPath)
    : movie_(movie), undoer_(undoer), projectPath_(std::move(projectPath)) {
    view_.Attach(&movie_);
}

EditScriptRunner::~EditScriptRunner() {
    // The teardown order follows the build order in RecordVoiceover. The recorder is disarmed
    // while its parts still exist, and the global voiceover pointer is cleared only if it still
    // names this recorder. The recorder goes before the voice player and sound input it was given,
    // and the voice player before the player and playee it was built on. The player is stopped
    // before it is destroyed.
    if (recorder_) {
        if (recorder_->GetState() != VoiceoverRecorder::kOff)
            recorder_->Disarm();
        if (TheServices().voiceover == recorder_.get())
            TheServices().voiceover = nullptr;
        recorder_.reset();
    }
    voicePlayer_.reset();
    if (player_)
        player_->StopPlaying();
    player_.reset();
    playee_.reset();
    input_.reset();
    view_.Detach();
    album_.Uninstall();
}

// The movie may grow to twice the longest script time, so the movie's end plus any one script time
// still fits.
Time EditScriptRunner::MaxMovieTime() {
    return 2 * MaxScriptTime();
}

// The list is read through the movie on every call rather than held, so each helper sees it as the
// last command left it.
ClipList& EditScriptRunner::List() {
    return *movie_.GetClipList();
}

bool EditScriptRunner::Run(const EditScript& script, std::string& error) {
    for (const EditStep& step : script.steps) {
        std::string why;
        if (!RunStep(step, why)) {
            error = "line " + std::to_string(step.line) + ": " + why;
            return false;
        }
    }
    return true;
}

// The new end is the later of the movie's end and at, plus the growth; a negative growth counts as
// 0. With an end of 1000, at 1500 and growth 200, the value 1700 is checked against MaxMovieTime.
bool EditScriptRunner::Fits(Time at, int64_t extra, std::string& why) {
    int64_t end = std::max<int64_t>(List().GetEnd(), at) + std::max<int64_t>(extra, 0);
    if (end <= MaxMovieTime())
        return true;
    why = "the movie would grow past " + TimeText(MaxMovieTime());
    return false;
}

// Delete, Cut, Copy, CopyTo and Move refuse with this reason before any command is built.
bool EditScriptRunner::NeedSelection(std::string& why) {
    if (List().GetFirstSelected(false))
        return true;
    why = "no clip is selected";
    return false;
}

// Only clips whose transition flag equals `transition` count. The position is counted over all
// clips, so it is the list position that ClipName prints. When nothing matches, the result is null
// and *position is left unchanged.
Clip* EditScriptRunner::FirstSelected(bool transition, int32_t* position) {
    int32_t i = 0;
    for (const RefPtr<Clip>& c : List().GetClips()) {
        if (c->IsSelected() && c->IsTransition() == transition) {
            if (position)
                *position = i;
            return c.get();
        }
        ++i;
    }
    return nullptr;
}

bool EditScriptRunner::Volume(const EditStep& step, std::string& why) {
    using V = EditStep::Verb;
    // The envelope is fetched by track number; a missing envelope and an empty movie give the same
    // refusal.
    RefPtr<VolumeList> envelope = VolumeCommand::TakeTrackEnvelope(step.track);
    if (!envelope || List().IsEmpty()) {
        why = TrackName(step.track) + " has no sound";
        return false;
    }
    if (step.verb == V::VolumeAdd) {
        // A new point must lie before the envelope's end, and some sound must play at that time on
        // that track.
        if (step.at >= envelope->GetDuration() || !SoundPlaysAt(List(), step.track, step.at)) {
            why = "no sound plays at " + TimeText(step.at) + " on " + TrackName(step.track);
            return false;
        }
        AddVolumeSettingCommand(step.track, VolumeSetting(step.level, step.at)).Execute();
        return true;
    }
    // For VolumeMove and VolumeDelete, range.first is the point's 0-based index and must name an
    // existing point. The message counts the points, for example "has 1 point".
    const int32_t index = step.range.first;
    const int32_t count = envelope->GetCount();
    if (index < 0 || index >= count) {
        why = "the envelope of " + TrackName(step.track) + " has " + std::to_string(count) +
              (count == 1 ? " point" : " points");
        return false;
    }
    if (step.verb == V::VolumeDelete) {
        DeleteVolumeSettingCommand(step.track, index).Execute();
        return true;
    }
    // A point keeps its place among its neighbours; the first one holds the
    // level at the start and changes only its level.
    const VolumeSetting old = envelope->GetSetting(index);
    // An inner point may move only between its neighbours, with both ends exclusive: with
    // neighbours at 100 and 200, it may go from 101 to 199. The last point may go up to one before
    // the envelope's end. The first point's time is fixed, so only its level may change.
    const Time lowest = index == 0 ? old.time : envelope->GetSetting(index - 1).time + 1;
    const Time highest = index == 0          ? old.time
                         : index + 1 < count ? envelope->GetSetting(index + 1).time - 1
                                             : envelope->GetDuration() - 1;
    if (step.at < lowest || step.at > highest) {
        why = "point " + std::to_string(index + 1) +
              (index == 0 ? " stays at " + TimeText(old.time)
                          : " may move from " + TimeText(lowest) + " to " + TimeText(highest));
        return false;
    }
    const VolumeSetting point(step.level, step.at);
    // A move that changes neither the level nor the time is refused, so the step leaves no history
    // entry that changes nothing.
    if (point == old) {
        why = "point " + std::to_string(index + 1) + " is there already";
        return false;
    }
    ChangeVolumeSettingCommand(step.track, index, point).Execute();
    return true;
}

bool EditScriptRunner::RunStep(const EditStep& step, std::string& why) {
    using V = EditStep::Verb;
    List().GetEnd(); // current neighbour links for the searches below
    switch (step.verb) {
    case V::InsertScene:
    case V::InsertGraphic:
    case V::InsertGrab:
    case V::InsertSound:
    case V::InsertTransition:
    case V::InsertMidi:
        return Insert(step, why);
    case V::InsertCd:
        return InsertCd(step, why);
    case V::RecordVoiceover:
        return RecordVoiceover(step, why);

    case V::SelectClips:
    case V::SelectAdd:
    case V::SelectToggle:
    case V::SelectAt:
    case V::SelectAll:
    case V::SelectNone:
    case V::SelectStep:
        return Select(step, why);

    case V::Delete:
        if (!NeedSelection(why))
            return false;
        DeleteClipsCommand().Execute();
        return true;
    case V::Cut:
        if (!NeedSelection(why))
            return false;
        CutClipsCommand().Execute();
        return true;
    case V::Copy: {
        // The selected clips as they lie, onto the clipboard; the movie and
        // its history do not change.
        if (!NeedSelection(why))
            return false;
        // The clips are copied into a list of their own that goes only to the clipboard, so
        // nothing enters the undo history.
        RefPtr<ClipList> copy = new ClipList;
        copy->CreateSelectedList(List(), false, true);
        if (!copy->CopyToClipboard(ClipList::MovieClipListFormat(), true)) {
            why = "cannot put the clips on the clipboard";
            return false;
        }
        return true;
    }
    case V::CopyTo:
    case V::Move: {
        if (!NeedSelection(why))
            return false;
        // The summed length of all selected clips bounds how far a copy or a move can push the
        // movie's end.
        if (!Fits(step.at, Length(List(), [](const Clip& c) { return c.IsSelected(); }), why))
            return false;
        if (step.verb == V::Move)
            MoveSelectedClipsCommand(step.at, step.track).Execute();
        else
            CopySelectedClipsCommand(step.at, step.track).Execute();
        return true;
    }
    case V::Paste: {
        uint32_t format = ClipList::MovieClipListFormat();
        // The probe reads the clipboard into a throwaway list, only to see that it holds clips and
        // to measure how much they could add. The paste command itself is given only the place and
        // the track.
        RefPtr<ClipList> probe = new ClipList;
        if (!Clipboard::Get().IsFormatAvailable(format) || !probe->ReadFromClipboard(format) ||
            probe->IsEmpty()) {
            why = "the clipboard holds no clips (cut or copy some first)";
            return false;
        }
        if (!Fits(step.at, Length(*probe, [](const Clip&) { return true; }), why))
            return false;
        PasteClipsCommand paste(step.at, step.track);
        // Here, as in every helper, CanExecute is asked before Execute, so a refused step leaves
        // the movie and its history as they were.
        if (!paste.CanExecute()) {
            why = "the movie does not take the clipboard's clips at " + TimeText(step.at);
            return false;
        }
        paste.Execute();
        return true;
    }

    case V::TrimStart:
    case V::TrimEnd:
    case V::OverlapTrim:
    case V::TransitionDuration:
    case V::ResetStart:
    case V::ResetEnd:
    case V::Split:
        return Trim(step, why);

    case V::Reverse: {
        // Reverse acts on the transition found at the movie's current position, not on a range of
        // the script. Setting the state the transition already has is refused.
        Time position = movie_.GetPosition();
        Clip* transition = List().FindAt(position, -1, Asset::kindTransition, 2);
        if (!transition) {
            why = "no selected transition plays at the movie's position " + TimeText(position);
            return false;
        }
        if (transition->IsReversed() == step.on) {
            why = std::string("the transition is ") + (step.on ? "reversed" : "not reversed") +
                  " already";
            return false;
        }
        ReverseTransitionCommand(step.on ? 1 : 0).Execute();
        return true;
    }
    case V::Comment: {
        // Comment writes to the first selected clip; setting the text it already has is refused.
        Clip* clip = List().GetFirstSelected(false);
        if (!clip) {
            why = "no clip is selected";
            return false;
        }
        if (clip->GetComment() == step.text) {
            why = ClipName(PositionOf(List(), clip)) + " has this comment already";
            return false;
        }
        CommentClipCommand(step.text).Execute();
        return true;
    }

    case V::Undo:
        // Undo and Redo go straight to the undoer and are refused when its history has nothing on
        // that side.
        if (!undoer_.CanUndo()) {
            why = "nothing to undo";
            return false;
        }
        undoer_.Undo();
        return true;
    case V::Redo:
        if (!undoer_.CanRedo()) {
            why = "nothing to redo";
            return false;
        }
        undoer_.Redo();
        return true;
    case V::AlbumOpen:
    case V::AlbumDetect:
    case V::AlbumSubdivide:
    case V::AlbumCombine:
    case V::AlbumSplit:
    case V::AlbumThumbnail:
    case V::AlbumInsert:
        return Album(step, why);

    case V::VolumeAdd:
    case V::VolumeMove:
    case V::VolumeDelete:
        return Volume(step, why);

    case V::Zoom: {
        TimelineHooks& timeline = EditorHooks::Timeline();
        double oldStart = timeline.GetViewStart();
        double oldSpan = timeline.GetViewSpan();
        // "Whole movie" of an empty movie asks for a span of 0: the
        // smallest span is shown instead.
        double start = step.amount == 0 ? 0 : oldStart;
        // An amount of 0 means the whole movie: start 0 and a span of the movie's end. Any other
        // amount keeps the current start and uses the amount as the span. ValidViewRange may
        // adjust both values in place.
        double span = step.amount == 0 ? static_cast<double>(List().GetEnd()) : step.amount;
        Movie::ValidViewRange(start, span);
        // The comparison is made after adjustment, so a request that clamps back to the current
        // view is refused. The old view goes to the command alongside the new one.
        if (start == oldStart && span == oldSpan) {
            why = "the timeline shows that view already";
            return false;
        }
        ChangeTimeScaleCommand(start, span, oldStart, oldSpan).Execute();
        return true;
    }

    case V::Save: {
        // An empty path saves to the project path the runner was constructed with; any other path
        // is made absolute first.
        std::string path = step.path.empty() ? projectPath_ : AbsoluteFile(step.path);
        MovieSaveCommand save(path);
        save.Execute();
        // Success is read from the command's result after it executes, and the reason from the
        // movie's last error.
        if (!save.result) {
            why = "cannot save " + path + ": " + movie_.LastError();
            return false;
        }
        return true;
    }
    }
    // Reached only for a verb value that none of the cases name.
    why = "unknown step";
    return false;
}

// Runs at most once per runner. Later album steps use whatever tape the album then shows,
// including one that AlbumOpen chose.
void EditScriptRunner::OpenAlbum() {
    if (albumOpened_)
        return;
    // The album a person sees at start-up: the last captured tape.
    album_.OpenLastTape();
    albumOpened_ = true;
}

// Only the upper bound is checked here. For example, with 3 scenes and index 4, the message is
// "the album has 3 scenes; there is no scene 5".
Clip* EditScriptRunner::AlbumScene(int32_t index, std::string& why) {
    ClipList* scenes = album_.GetSceneList();
    Clip* clip = index < scenes->GetCount() ? scenes->GetNth(index) : nullptr;
    if (!clip)
        why = "the album has " + std::to_string(scenes->GetCount()) +
              " scenes; there is no scene " + std::to_string(index + 1);
    return clip;
}

bool EditScriptRunner::Album(const EditStep& step, std::string& why) {
    using V = EditStep::Verb;
    OpenAlbum();
    ClipList* scenes = album_.GetSceneList();
    // Scenes first..last become both selected and marked, and every other scene loses both, so the
    // album command that follows sees exactly that run.
    auto selectOnly = [&](int32_t first, int32_t last) {
        int32_t i = 0;
        for (auto& clip : scenes->GetClips()) {
            bool in = i >= first && i <= last;
            clip->SetSelected(in);
            clip->SetMarked(in);
            ++i;
        }
    };
    if (step.verb == V::AlbumOpen) {
        std::string path = AbsoluteFile(step.path);
        // An existing path must be a regular file. A path that does not exist goes on to
        // OpenMediaFile, and its failure then gives the "cannot read" message.
        if (FileExists(path) && !IsFileToRead(path, step.path, why))
            return false;
        // The video is opened only to prove it can be read. It is closed again before the open
        // command takes the tape.
        RefPtr<MediaFile> video = OpenMediaFile(path, MediaFile::kindVideo, 0);
        if (!video || !video->IsOpen()) {
            why = "cannot read the video of " + step.path;
            return false;
        }
        video->Close();
        TapeAlbumOpenCommand(path).Execute();
        return true;
    }
    // Every album step except AlbumOpen needs a tape in the album.
    if (!album_.GetTape()) {
        why = "the album shows no tape (album open TAPE first)";
        return false;
    }
    switch (step.verb) {
    case V::AlbumDetect:
    case V::AlbumSubdivide: {
        if (scenes->IsEmpty()) {
            why = "the album has no scenes";
            return false;
        }
        // Only range.last is checked, because a Range keeps first <= last.
        if (step.hasRange && !AlbumScene(step.range.last, why))
            return false;
        if (step.hasRange)
            selectOnly(step.range.first, step.range.last);
        else
            selectOnly(0, scenes->GetCount() - 1);
        if (step.verb == V::AlbumDetect)
            DetectScenesCommand().Execute();
        else
            SubdivideScenesCommand(step.amount * Timecode::GetFramesPerSecond()).Execute();
        return true;
    }
    case V::AlbumCombine: {
        if (!AlbumScene(step.range.last, why))
            return false;
        selectOnly(step.range.first, step.range.last);
        CombineScenesCommand().Execute();
        return true;
    }
    case V::AlbumSplit:
    case V::AlbumThumbnail: {
        Clip* clip = AlbumScene(step.range.first, why);
        if (!clip)
            return false;
        // A thumbnail may be any frame from 0 to duration - 1. A split must also leave a part
        // before it, so it must lie from 1 to duration - 1: in a scene 90 frames long, 0 and 90
        // are both refused for a split.
        if (step.at >= clip->GetDuration() || (step.verb == V::AlbumSplit && step.at == 0)) {
            why = "scene " + std::to_string(step.range.first + 1) + " is " +
                  TimeText(clip->GetDuration()) + " long; " + TimeText(step.at) +
                  (step.verb == V::AlbumSplit ? " does not lie inside it" : " is past its end");
            return false;
        }
        selectOnly(step.range.first, step.range.first);
        // The view is placed on the scene at the tape time of the scene's start plus at, before
        // the split or thumbnail command is asked CanExecute.
        view_.SetAlbumItem(scenes, album_.GetTape(), clip->GetStart() + step.at, true);
        if (step.verb == V::AlbumSplit) {
            SplitSceneCommand split;
            if (!split.CanExecute()) {
                why = "the album's player cannot split here";
                return false;
            }
            split.Execute();
        } else {
            SetAlbumThumbnailCommand thumbnail;
            if (!thumbnail.CanExecute()) {
                why = "scene " + std::to_string(step.range.first + 1) + " already shows that frame";
                return false;
            }
            thumbnail.Execute();
        }
        return true;
    }
    case V::AlbumInsert: {
        Clip* clip = AlbumScene(step.range.first, why);
        if (!clip)
            return false;
        // A clone is inserted, so the album's own scene is never moved into the movie. The copy
        // drops the album's selection and mark and gets track 0 before any explicit track is
        // checked.
        RefPtr<Clip> copy = clip->CloneClip();
        copy->SetSelected(false);
        copy->SetMarked(false);
        copy->SetTrack(0);
        if (step.track >= 0 && !ClipListCommand::TrackAccepts(step.track, copy->GetAsset())) {
            why = TrackName(step.track) + " does not take a scene";
            return false;
        }
        if (!Fits(step.at, copy->GetDuration(), why))
            return false;
        RefPtr<ClipList> list = new ClipList;
        list->Add(copy.get());
        InsertClipsCommand insert(list.get(), step.at, step.track);
        if (!insert.CanExecute()) {
            why = "the movie does not take the scene at " + TimeText(step.at);
            return false;
        }
        insert.Execute();
        return true;
    }
    default:
        break;
    }
    why = "unknown album step";
    return false;
}

bool EditScriptRunner::IsFileToRead(const std::string& path, const std::string& shown,
                                    std::string& why) {
    // A pipe would hold the reader until something writes to it, and a
    // device (/dev/zero) has no end: only a file is read.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes. `shown` is the path as the
    // script wrote it, used only in messages.
    if (::stat(path.c_str(), &st) != 0) {
        why = "no such file: " + shown;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = shown + " is not a regular file";
        return false;
    }
    return true;
}

bool EditScriptRunner::Insert(const EditStep& step, std::string& why) {
    using V = EditStep::Verb;
    // Only transitions may have an empty path. For any other verb, an empty path fails in stat as
    // "no such file".
    std::string path = step.path.empty() ? std::string() : AbsoluteFile(step.path);
    if (step.verb != V::InsertTransition && !IsFileToRead(path, step.path, why))
        return false;
    RefPtr<Clip> clip;
    switch (step.verb) {
    case V::InsertScene: {
        RefPtr<MediaFile> video = OpenMediaFile(path, MediaFile::kindVideo, 0);
        if (!video || !video->IsOpen() || video->GetRate() <= 0) {
            const std::string reason = video ? video->GetOpenError() : std::string();
            why = "cannot read the video of " + step.path +
                  (reason.empty() ? std::string() : ": " + reason);
            return false;
        }
        // FIRST and END count the file's own frames: a phone's 25 or 60 fps
        // clip in a movie of 30 begins where its frame FIRST shows and ends
        // where its frame END would.
        const int64_t frames = video->GetSampleCount();
        // For example, a 25 / 1 file placed in a 30 / 1 movie with FIRST 25 starts from the guess
        // 30 in FirstMovieFrameShowing.
        int64_t fileRate = 0, fileScale = 1, movieRate = 0, movieScale = 1;
        const bool timed = RateOf(*video, fileRate, fileScale);
        // The file is closed before the movie's rate is worked out; MovieRateWith may open another
        // scene's file.
        video->Close();
        if (timed)
            MovieRateWith(List(), step.at, fileRate, fileScale, movieRate, movieScale);
        if (!timed || movieRate <= 0 || movieScale <= 0) {
            why = "cannot read the frame rate of " + step.path;
            return false;
        }
        // END may equal the frame count, which means up to the file's end.
        if (step.to > frames) {
            why = step.path + " has " + std::to_string(frames) +
                  " frames: " + std::to_string(step.to) + " is past its end";
            return false;
        }
        const int64_t first =
            FirstMovieFrameShowing(step.from, fileRate, fileScale, movieRate, movieScale);
        const int64_t end =
            FirstMovieFrameShowing(step.to, fileRate, fileScale, movieRate, movieScale);
        // Only the end is checked, because first never exceeds it: both come from the same
        // function, which grows with its frame number.
        if (end > MaxMovieTime()) {
            why = step.path + " is too long for a movie";
            return false;
        }
        // The scene's start and length are in movie frames: first, and end - first.
        RefPtr<Scene> scene =
            new Scene(path, static_cast<Time>(first), static_cast<Time>(end - first));
        clip = new Clip(scene.get(), 0, 0);
        break;
    }
    case V::InsertGraphic:
    case V::InsertGrab: {
        // A picture that does not load would show as a white frame: refused
        // here, where the user can still pick another file. Titles are drawn
        // by the titling library when shown.
        if (!GraphicAsset::IsTitleFile(path)) {
            RefPtr<Dib> picture = new Dib;
            std::string reason;
            if (!LoadPictureFile(*picture, path, &reason)) {
                why = "cannot read the picture " + step.path + ": " + reason;
                return false;
            }
        }
        RefPtr<GraphicAsset> graphic = new GraphicAsset(path, step.duration);
        clip = new Clip(graphic.get(), 0, 1);
        clip->SetDuration(step.duration);
        break;
    }
    case V::InsertSound: {
        RefPtr<WaveAsset> sound = new WaveAsset(path);
        // When the sound has no length, the audio is opened once more only for a reason. A file
        // that opens but has no length is reported as holding no sound; otherwise the reader's own
        // error is shown.
        if (sound->GetDuration() <= 0) {
            // What the readers found, for the person to act on.
            RefPtr<MediaFile> media = OpenMediaFile(path, MediaFile::kindAudio, 0);
            const std::string reason =
                media->IsOpen() ? std::string("it holds no sound") : media->GetOpenError();
            why = "cannot read the sound of " + step.path +
                  (reason.empty() ? std::string() : ": " + reason);
            return false;
        }
        clip = new Clip(sound.get(), 0, 3);
        // With a range, the clip starts FROM into the sound and lasts TO - FROM; without one, it
        // keeps the whole sound.
        if (step.hasRange) {
            if (step.to > sound->GetDuration()) {
                why = step.path + " is only " + TimeText(sound->GetDuration()) + " long";
                return false;
            }
            clip->SetTrimStart(step.from);
            clip->SetDuration(step.to - step.from);
        }
        break;
    }
    case V::InsertMidi: {
        RefPtr<MidiAsset> midi = new MidiAsset(path);
        if (midi->GetDuration() <= 0) {
            why = "cannot read the MIDI file " + step.path;
            return false;
        }
        clip = new Clip(midi.get(), 0, 4);
        break;
    }
    default: {
        // A wipe is the album's preset of that number, the class and
        // pattern parameters a project file holding it names.
        RefPtr<Transition> effect = WipePresets::MakeEffect(step.effect, step.effectNumber);
        // The message names effectNumber only, even though the lookup also uses step.effect.
        if (!effect) {
            why = "the transition album has no wipe numbered " + std::to_string(step.effectNumber);
            return false;
        }
        clip = new Clip(effect.get(), 0, 0);
        clip->SetDuration(step.duration);
        break;
    }
    }
    // An explicit track must accept the asset. A track of -1 goes on unchecked, and the insert
    // command places the clip on the clip's natural track.
    if (step.track >= 0 && !ClipListCommand::TrackAccepts(step.track, clip->GetAsset())) {
        why = TrackName(step.track) + " does not take " + KindName(step);
        return false;
    }
    if (!Fits(step.at, clip->GetDuration(), why))
        return false;
    RefPtr<ClipList> list = new ClipList;
    list->Add(clip.get());
    // A grab with no track goes to track 1, the graphic track. The insert command is built only to
    // ask CanExecute. For a grab, the grabbed-frame command is executed instead, with the same
    // file, time, length and track.
    const int32_t track = step.verb == V::InsertGrab && step.track < 0 ? 1 : step.track;
    InsertClipsCommand insert(list.get(), step.at, track);
    if (!insert.CanExecute()) {
        why = "the movie does not take " + KindName(step) + " at " + TimeText(step.at);
        return false;
    }
    if (step.verb == V::InsertGrab)
        InsertGrabbedFrameCommand(path, step.at, clip->GetDuration(), track).Execute();
    else
        insert.Execute();
    return true;
}

bool EditScriptRunner::InsertCd(const EditStep& step, std::string& why) {
    CdDevice* device = TheServices().cdDevice;
    SettingsBase* settings = SettingsBase::Current();
    // A device and the current settings are both needed, because the title is looked up by the
    // disc's identity.
    if (!device || !settings) {
        why = "there is no CD device";
        return false;
    }
    if (!device->MediaPresent()) {
        why = "there is no audio CD in the drive";
        return false;
    }
    const std::string id = device->GetIdentity();
    const std::string title = settings->GetCdTitle(id);
    // An empty title means the disc was never registered, and the step is refused before the CD
    // tool is used.
    if (title.empty()) {
        why = "the CD in the drive has no title yet (orvik cd register TITLE)";
        return false;
    }
    // The CD tool's own choice of title and track, as the user makes it.
    CdTool tool(device, settings, nullptr);
    tool.SelectTitle(title);
    CdClipData data;
    // The script counts tracks from 1, as on the disc, while the tool counts from 0: track 1 is
    // tool track 0.
    if (!tool.SelectTrack(step.cdTrack - 1) || !tool.SelectedData(data)) {
        why = "the CD \"" + title + "\" has no track " + std::to_string(step.cdTrack) +
              " with a length";
        return false;
    }
    if (step.to > data.trackLength) {
        why = "track " + std::to_string(step.cdTrack) + " is only " + TimeText(data.trackLength) +
              " long";
        return false;
    }
    // FROM and TO cut the clip out of the track: FROM 100 and TO 400 give a clip 300 long. The
    // clip always goes on track 4, the music track.
    data.trimStart = step.from;
    data.clipDuration = step.to - step.from;
    if (!Fits(step.at, data.clipDuration, why))
        return false;
    NewCdCommand command(data, step.at, 4);
    if (!command.CanExecute()) {
        why = "the movie does not take a CD clip at " + TimeText(step.at);
        return false;
    }
    command.Execute();
    return true;
}

bool EditScriptRunner::RecordVoiceover(const EditStep& step, std::string& why) {
    // Recording may start exactly at the movie's end, but not after it.
    if (step.at > List().GetEnd()) {
        why = "the movie ends at " + TimeText(List().GetEnd());
        return false;
    }
    // The voice-over graph plays the picture only: without one there is no
    // movie to play while recording.
    const bool picture =
        std::any_of(List().GetClips().begin(), List().GetClips().end(), [](const RefPtr<Clip>& c) {
            return c->GetKind() == Asset::kindScene || c->GetKind() == Asset::kindGraphic;
        });
    if (!picture) {
        why = "the movie has no picture to play while recording";
        return false;
    }
    // Recording is refused from the start when a sound effect plays at that time; during the take,
    // the recorder stops on its own when one comes up ahead.
    if (VoiceoverRecorder::SoundEffectAt(step.at)) {
        why = "a sound effect plays at " + TimeText(step.at);
        return false;
    }
    // The first recording builds the chain; later recordings reuse it. The recorder is given the
    // voice player and the sound input, and these are torn down in reverse order in the
    // destructor.
    if (!recorder_) {
        // The preview player with the movie, as the main view has it, and
        // the recorder over it and the sound input.
        auto window = std::make_unique<PlayerWnd>(2);
        window->SetGraphPreparer([](mf::FilterGraph& graph) {
            graph.SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
        });
        player_ = std::make_unique<Player>(std::move(window));
        playee_ = std::make_unique<Playee>(Playee::kMovieId, &List());
        voicePlayer_ = std::make_unique<PlayerVoiceover>(*player_, playee_.get());
        input_ = std::make_unique<SoundInput>();
        recorder_ = std::make_unique<VoiceoverRecorder>(voicePlayer_.get(), input_.get(),
                                                        SettingsBase::Current());
        // The tool's half second before an automatic stop, as the desktop
        // waits it (the movie plays on meanwhile).
        recorder_->wait = [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    }
    // The recorder is published and the player pointed at the movie again on every recording,
    // before the record command runs, so each take starts from the movie as it now stands.
    TheServices().voiceover = recorder_.get();
    player_->SetPlayee(playee_.get());
    player_->BuildPlayedList();
    player_->SetPosition(step.at);
    // The record button: arms, and starts the movie and the recording.
    VoiceoverRecordCommand record;
    record.Execute(false);
    // If arming did not reach the recording state, the recorder is disarmed again, so nothing is
    // left armed for the next step.
    if (recorder_->GetState() != VoiceoverRecorder::kRecording) {
        recorder_->Disarm();
        why = "the sound input cannot be recorded";
        return false;
    }
    // The voice-over tool's 100 ms ticks until the duration has passed; a
    // sound effect ahead, or the movie's end, stops the recording early.
    const auto start = std::chrono::steady_clock::now();
    // The loop ends after the duration in milliseconds has passed on the steady clock, or earlier
    // when Tick reports that the recorder stopped. Between ticks it pumps the player's messages
    // and sleeps 10 ms.
    const auto length = std::chrono::milliseconds(Timecode::ToMilliseconds(step.duration));
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() - start < length) {
        player_->PumpMessages();
        stopped = recorder_->Tick();
        if (!stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stop button: the take becomes the line's one entry of the history.
    if (!stopped)
        VoiceoverStopCommand().Execute();
    player_->StopPlaying();
    return true;
}

bool EditScriptRunner::Select(const EditStep& step, std::string& why) {
    using V = EditStep::Verb;
    using Nav = MovieNavigationHooks;
    const int32_t count = List().GetCount();
    // SelectNone is allowed on an empty movie, because clearing nothing still succeeds; every
    // other selection needs a clip.
    if (step.verb != V::SelectNone && count == 0) {
        why = "the movie has no clips";
        return false;
    }
    switch (step.verb) {
    case V::SelectClips:
    case V::SelectAdd:
    case V::SelectToggle: {
        // Only range.last is checked, because a Range keeps first <= last.
        if (step.range.last >= count) {
            why = "there is no " + ClipName(step.range.last) + " (the movie has " +
                  std::to_string(count) + (count == 1 ? " clip)" : " clips)");
            return false;
        }
        // The selections replay mouse gestures. A toggle is a control-click on the clip, and a
        // single SelectClips is a plain click. Any run, or an added run, is a rubber band from the
        // left of the first cell to the right of the last, with shift held for SelectAdd.
        if (step.verb == V::SelectToggle) {
            MovieSelectViaMouseCommand(step.range.first, SelectionMap::kControlKey).Execute();
        } else if (step.verb == V::SelectClips && step.range.first == step.range.last) {
            MovieSelectViaMouseCommand(step.range.first, 0).Execute();
        } else {
            TrackerRect band = view_.CellRect(step.range.first);
            band.right = view_.CellRect(step.range.last).right;
            uint32_t keys = step.verb == V::SelectAdd ? SelectionMap::kShiftKey : 0;
            MovieSelectViaTrackerRectCommand(band, keys).Execute();
        }
        return true;
    }
    case V::SelectAt: {
        Clip* clip = List().FindAt(step.at, step.track, 0, 0);
        if (!clip) {
            why = "no clip plays at " + TimeText(step.at) +
                  (step.track >= 0 ? " on " + TrackName(step.track) : std::string());
            return false;
        }
        // The click carries the time as well as the clip's position, like a click at that point of
        // the clip.
        MovieSelectViaMouseCommand(PositionOf(List(), clip), 0, step.at).Execute();
        return true;
    }
    case V::SelectAll:
        // Select all is replayed as control-A.
        MovieSelectViaKeyboardCommand(Nav::kKeyA, SelectionMap::kControlKey).Execute();
        return true;
    case V::SelectNone: {
        // A rubber band before the first cell catches no clip.
        TrackerRect band = view_.CellRect(0);
        // Moving the first cell's rectangle two cell widths to the left places the band wholly
        // before any cell, so the plain band clears the selection.
        band.left -= 2 * HeadlessMovieView::kCellWidth;
        band.right -= 2 * HeadlessMovieView::kCellWidth;
        MovieSelectViaTrackerRectCommand(band, 0).Execute();
        return true;
    }
    default: {
        static const uint32_t kKeys[] = {Nav::kKeyHome,  Nav::kKeyEnd,    Nav::kKeyLeft,
                                         Nav::kKeyRight, Nav::kKeyPageUp, Nav::kKeyPageDown};
        // Step codes 0 to 5 are Home, End, Left, Right, PageUp and PageDown. Any value outside
        // that range takes the nearest end of the table: 9 acts as PageDown, and -1 as Home.
        uint32_t key = kKeys[std::clamp(step.step, 0, 5)];
        MovieSelectViaKeyboardCommand(key, step.extend ? SelectionMap::kShiftKey : 0).Execute();
        return true;
    }
    }
}

bool EditScriptRunner::Trim(const EditStep& step, std::string& why) {
    using V = EditStep::Verb;
    const bool onTransition = step.verb == V::TransitionDuration;
    int32_t position = -1;
    // TransitionDuration needs a selected transition. Every other trim needs a selected clip that
    // is not a transition, even when a transition comes first in the list.
    Clip* clip = FirstSelected(onTransition, &position);
    if (!clip) {
        why = onTransition ? "no transition is selected"
                           : "no clip (other than a transition) is "
                             "selected";
        return false;
    }
    const std::string name = ClipName(position);
    const Time start = clip->GetStart();
    const int32_t track = clip->GetTrack();
    const Asset* asset = clip->GetAsset();
    // An asset with a positive length bounds how far a trim may reach; with no length, the source
    // limits are not checked.
    const bool bounded = asset && asset->GetDuration() > 0;
    // Every trim is checked as if the movie could grow by the whole amount, in either direction:
    // the end plus |amount|.
    const int64_t magnitude = std::abs(static_cast<int64_t>(step.amount));

    switch (step.verb) {
    case V::TrimStart: {
        // A start trim is placed at the clip's start, and an end trim at the clip's end.
        TrimStartCommand trim(start, step.amount, track);
        if (!Fits(0, magnitude, why))
            return false;
        if (!trim.CanExecute()) {
            why = "the start of " + name + " cannot move by " + TimeText(step.amount);
            return false;
        }
        trim.Execute();
        return true;
    }
    case V::TrimEnd: {
        TrimEndCommand trim(clip->GetEnd(), step.amount, track);
        if (!Fits(0, magnitude, why))
            return false;
        if (!trim.CanExecute()) {
            why = "the end of " + name + " cannot move by " + TimeText(step.amount);
            return false;
        }
        trim.Execute();
        return true;
    }
    case V::OverlapTrim: {
        // The cut may not take the clip outside what its source holds, nor
        // before the movie's start.
        int64_t trimStart = clip->GetTrimStart() + int64_t{step.amount};
        int64_t trimEnd = clip->GetTrimEnd() + int64_t{step.amount};
        bool inside =
            step.amount < 0
                ? start + int64_t{step.amount} >= 0 && (!bounded || trimStart >= asset->GetStart())
                : !bounded || trimEnd <= int64_t{asset->GetStart()} + asset->GetDuration();
        if (!inside) {
            why = "the " + std::string(step.amount < 0 ? "start" : "end") + " of " + name +
                  " cannot move by " + TimeText(step.amount);
            return false;
        }
        if (!Fits(0, magnitude, why))
            return false;
        // The command works at the cut being moved: the clip's start for an earlier cut, the
        // clip's end for a later one.
        OverlapTrimCommand trim(step.amount < 0 ? start : clip->GetEnd(), step.amount, track);
        if (!trim.CanExecute()) {
            why = "no cut to move at " + name;
            return false;
        }
        trim.Execute();
        return true;
    }
    case V::TransitionDuration: {
        // A transition must keep at least one frame: a length of 10 changed by -10 is refused.
        int64_t length = clip->GetDuration() + int64_t{step.amount};
        if (length < 1) {
            why =
                "the transition (" + name + ") is only " + TimeText(clip->GetDuration()) + " long";
            return false;
        }
        if (!Fits(0, magnitude, why))
            return false;
        TransitionDurationCommand trim(start, step.amount, track);
        if (!trim.CanExecute()) {
            why = "the transition (" + name + ") cannot change by " + TimeText(step.amount);
            return false;
        }
        trim.Execute();
        return true;
    }
    case V::ResetStart:
    case V::ResetEnd: {
        bool atStart = step.verb == V::ResetStart;
        // A reset can restore at most the source's whole length, so that is the growth checked; an
        // unbounded asset adds nothing.
        if (!Fits(0, bounded ? asset->GetDuration() : 0, why))
            return false;
        std::unique_ptr<TrimCommand> reset;
        // Both resets are given the clip's start and an amount of 0; they differ only in which end
        // they restore.
        if (atStart)
            reset.reset(new ResetTrimStartCommand(start, 0, track));
        else
            reset.reset(new ResetTrimEndCommand(start, 0, track));
        if (!reset->CanExecute()) {
            why = "the " + std::string(atStart ? "start" : "end") + " of " + name +
                  " is where its source " + (atStart ? "begins" : "ends") + " already";
            return false;
        }
        reset->Execute();
        return true;
    }
    default: {
        // The split point is an offset from the clip's start, clamped to plus or minus
        // MaxMovieTime so that narrowing it to Time cannot wrap. Whether the offset lies inside
        // the clip is left to CanExecute.
        int64_t offset = int64_t{step.at} - start;
        SplitClipCommand split(
            start, static_cast<Time>(std::clamp<int64_t>(offset, -MaxMovieTime(), MaxMovieTime())),
            track);
        if (!split.CanExecute()) {
            why = TimeText(step.at) + " does not lie inside " + name + " (from " + TimeText(start) +
                  " to 2 frames before " + TimeText(clip->GetEnd()) + ")";
            return false;
        }
        split.Execute();
        return true;
    }
    }
}

} // namespace orvik
