/*
 * Keeps a player window's media graph in step with a clip list. SetClipList prepares the list
 * (silence fillers when the engine's own audio is off, then rolls and media times) and raises the
 * reload level, as list change notices also do. reloadLevel_ is 0 when the graph is up to date, 1
 * when the clips must be handed over again, and 2 when the graph must be rebuilt. Reload does that
 * work. SetPosition, Play and SetRate reload when a level is pending, and SetMode reloads when a
 * rebuild is pending. Cleanup stops the graph, then resets the engine's wrappers, then drops the
 * graph.
 */
#include "engine/player/PlayerWnd.h"

#include "base/DiagnosticsLog.h"
#include "media/MediaFile.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/WaveAsset.h"
#include "platform/avi/WaveWriter.h"
#include "platform/fs/Places.h"
#include "platform/gui/UserInterface.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/MediaSample.h"
#include "platform/mf/RendererFilter.h"

#include <algorithm>
#include <vector>

namespace orvik {

namespace {

bool IsVoiceOverMode(int mode) {
    return IsVoiceOver(static_cast<GraphMode>(mode));
}

// The silence file the fillers play: four seconds of 22 050 Hz 16-bit
// stereo zeros, made once in the working folder when the program's folder
// has none.
std::string FindOrMakeSilenceFile() {
    // The file beside the program wins. Otherwise the cache folder is used. An empty answer (no
    // folder, or a failed write) leaves SilenceAsset null, and the filler passes then only log.
    std::string beside = JoinPath(Places::ProgramFolder(), "silent.wav");
    if (FileExists(beside))
        return beside;
    std::string folder = Places::CacheFolder();
    if (!Places::EnsureFolder(folder))
        return std::string();
    std::string made = JoinPath(folder, "silent.wav");
    if (FileExists(made))
        return made;
    WaveFormat format;
    format.tag = WaveFormat::kPcm;
    format.channels = 2;
    format.samplesPerSec = 22050;
    format.bitsPerSample = 16;
    // Four bytes a frame (2 channels × 2 bytes), so 22 050 × 4 = 88 200 bytes a second.
    format.blockAlign = 4;
    format.avgBytesPerSec = 22050 * 4;
    // Written under a ".part" name and renamed only after a good Close, so the FileExists check
    // above never finds a half-written "silent.wav".
    std::string temp = made + ".part";
    WaveWriter writer;
    if (!writer.Open(temp, format))
        return std::string();
    // One second of zero bytes (88 200), written four times. Only Close and the rename are checked
    // for failure.
    std::vector<uint8_t> zeros(22050 * 4, 0);
    for (int second = 0; second < 4; ++second)
        writer.Write(zeros.data(), zeros.size());
    if (!writer.Close() || std::rename(temp.c_str(), made.c_str()) != 0) {
        std::remove(temp.c_str());
        return std::string();
    }
    return made;
}

} // namespace

// The default's number 3 is turned into the preview's 2 before the base stores it.
PlayerWnd::PlayerWnd(int mode) : QuartzWnd(static_cast<int>(ActualGraphMode(mode))) {
    format_ = MovieFormat::ForPreview();
}

PlayerWnd::~PlayerWnd() {
    PlayerWnd::Cleanup();
    if (list_)
        list_->Unsubscribe(this);
}

// The lookup runs once per window. silenceLooked_ stays true even when no file was found or its
// duration was not positive, so a failed lookup is not retried and the answer stays null.
Asset* PlayerWnd::SilenceAsset() {
    if (!silenceLooked_) {
        silenceLooked_ = true;
        std::string path = FindOrMakeSilenceFile();
        if (!path.empty()) {
            RefPtr<Asset> asset(new WaveAsset(path));
            if (asset->GetDuration() > 0)
                silence_ = asset;
        }
    }
    return silence_.get();
}

void PlayerWnd::RaiseReloadLevel(int level) {
    // A pending rebuild (2) is never lowered to a hand-over (1) by a later RaiseReloadLevel(1).
    reloadLevel_ = std::max(reloadLevel_, level);
}

Time PlayerWnd::ListDuration() const {
    // With no list the duration is 0. SetPosition then clamps any position to duration - 1 = -1,
    // and then up to 0.
    return list_ ? list_->GetEnd() : 0;
}

void PlayerWnd::SetClipList(ClipList* list) {
    // Raised before the old list is dropped, also when the new list is null.
    RaiseReloadLevel(1);
    if (list_)
        list_->Unsubscribe(this);
    list_ = list;
    if (!list_)
        return;
    // Fillers go in only when the engine's own audio is off. Tracks 3 and 4 get silence in their
    // gaps outside the file mode. Track 0 gets silence under its soundless clips in every mode.
    if (!InMode(GraphMode::kFile) && !engine_.switches.ownAudio) {
        Asset* silence = SilenceAsset();
        InsertSilenceInGaps(*list_, 3, Asset::kindSound, silence);
        InsertSilenceInGaps(*list_, 4, Asset::kindSound, silence);
    }
    if (!engine_.switches.ownAudio)
        OverlaySilence(*list_, 0, SilenceAsset());
    // Rolls come after the fillers, because fillers are clips on the track and change which clip
    // follows which.
    AssignRolls(*list_);
    list_->Subscribe(this);
}

void PlayerWnd::Update(Notifier*) {
    // While a voice-over records, list changes raise nothing, so no reload is queued by them.
    if (!InMode(GraphMode::kVoiceRecording))
        RaiseReloadLevel(1);
}

void PlayerWnd::InsertSilenceInGaps(ClipList& list, int track, int kind, Asset* silence) {
    if (!silence || silence->GetDuration() <= 0) {
        LogMessage("PlayerWnd::InsertSilenceInGaps: missing silence");
        return;
    }
    // A gap longer than the silence file gets several fillers. For example, with silence of 100
    // frames and a gap from 0 to 250, fillers run 0–100, 100–200 and 200–250.
    const Time most = silence->GetDuration();
    // The farthest end reached so far by matching clips and fillers. Only time before a clip's
    // start and past this end is filled.
    Time end = 0;
    RefList<Clip>& clips = list.GetClips();
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        Clip* clip = it->get();
        if (clip->GetTrack() != track || clip->GetKind() != kind)
            continue;
        while (end < clip->GetStart()) {
            RefPtr<Clip> filler(new Clip(silence, end, track));
            filler->SetTrimStart(silence->GetStart());
            filler->SetDuration(std::min(clip->GetStart() - end, most));
            filler->SetSilence(true);
            end += filler->GetDuration();
            list.InsertBefore(it, filler.get());
        }
        // max keeps a clip lying inside a longer one from pulling end back.
        end = std::max(end, clip->GetEnd());
    }
}

void PlayerWnd::OverlaySilence(ClipList& list, int track, Asset* silence) {
    if (!silence || silence->GetDuration() <= 0) {
        LogMessage("PlayerWnd::OverlaySilence: missing silence");
        return;
    }
    const Time most = silence->GetDuration();
    RefList<Clip>& clips = list.GetClips();
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        Clip* clip = it->get();
        // Transitions and fillers already in the list get nothing laid under them.
        if (clip->GetTrack() != track || clip->IsTransition() || clip->IsSilence())
            continue;
        Asset* asset = clip->GetAsset();
        // A clip with no asset counts as soundless and is covered.
        if (asset && asset->HasAudio())
            continue;
        // Fillers cover the clip's own span, in pieces no longer than the silence file.
        Time end = clip->GetStart();
        while (end < clip->GetEnd()) {
            RefPtr<Clip> filler(new Clip(silence, end, track));
            filler->SetTrimStart(silence->GetStart());
            filler->SetDuration(std::min(clip->GetEnd() - end, most));
            filler->SetSilence(true);
            end += filler->GetDuration();
            list.InsertBefore(it, filler.get());
        }
    }
}

void PlayerWnd::TakeTimeBaseOf(const ClipList& list) {
    // The graph's time base follows the picture stream of the first scene,
    // at the exact rate its file keeps: NTSC's 30000 / 1001 rounded to a
    // millionth would put the movie's frame times a unit beside the scenes'
    // own, and a transition would pair pictures of different times.
    for (const RefPtr<Clip>& clip : list.GetClips()) {
        // Only the first scene clip counts. The break below ends the search even when that scene
        // has no video file.
        if (clip->GetKind() != Asset::kindScene)
            continue;
        if (MediaFile* media = clip->GetAsset()->GetVideoFile()) {
            int64_t rate = 0, scale = 0;
            // The exact fraction is preferred, then the rounded rate. With neither, the time base
            // stays as it was.
            if (media->GetRateFraction(rate, scale))
                Timecode::SetVideoRate(rate, scale);
            else if (double approximate = media->GetRate(); approximate > 0)
                Timecode::SetVideoRate(approximate);
        }
        break;
    }
}

void PlayerWnd::AssignRolls(ClipList& list) {
    // The time base is set before the loop computes each clip's media times.
    TakeTimeBaseOf(list);
    // Relinked first, because the loop reads each clip's previous and next clip on its track.
    list.Relink();
    bool rollB = false;
    for (const RefPtr<Clip>& clip : list.GetClips()) {
        clip->ComputeMediaTimes();
        // The first clip of each track starts on roll A.
        if (!clip->GetPrevOnTrack())
            rollB = false;
        clip->SetRollB(rollB);
        // A transition takes the roll of the clip after it; a graphic right
        // after a scene shares the scene's roll.
        Clip* next = clip->GetNextOnTrack();
        // For a scene, a transition and a scene: the first scene takes A and flips; the transition
        // takes B and keeps it; the second scene takes B. For a scene before a graphic: the scene
        // takes A and keeps it; the graphic takes A and flips.
        bool keep =
            clip->IsTransition() || clip->IsSilence() ||
            (clip->GetKind() == Asset::kindScene && next && next->GetKind() == Asset::kindGraphic);
        if (!keep)
            rollB = !rollB;
    }
}

void PlayerWnd::SetMode(int mode) {
    // Only crossing into or out of a voice-over mode forces a rebuild. Other changes, such as
    // preview to file, just set mode_, and the next Reload's IsGraphCorrect decides.
    mode = static_cast<int>(ActualGraphMode(mode));
    if (IsVoiceOverMode(mode) != IsVoiceOverMode(mode_))
        RaiseReloadLevel(2);
    mode_ = mode;
    // Only a pending rebuild reloads at once, and only with a list. A level of 1 waits for the
    // next position or play.
    if (reloadLevel_ == 2 && list_)
        Reload(GetPosition());
}

bool PlayerWnd::Rebuild() {
    // Mode 0 stands for no mode, so nothing is built.
    if (mode_ == 0)
        return false;
    UserInterface::Current().SetWaitCursor(true);
    Cleanup();
    bool ok = CreateGraph();
    // The preparer sees the empty graph before the engine adds any filters.
    if (ok && graphPreparer_)
        graphPreparer_(*Graph());
    // Each step runs only when the one before succeeded. The wait cursor is cleared either way.
    ok = ok && engine_.Build(*GraphBuilder(), *list_, format_, mode_, SilenceAsset());
    ok = ok && SetupVideoWindow(engine_.HasPicture());
    UserInterface::Current().SetWaitCursor(false);
    // A failure tears down the partial graph, so Graph() is null afterwards.
    if (!ok) {
        Cleanup();
        return false;
    }
    // A sound card that cannot play goes to the owner, which tells the
    // person; the movie plays on without sound.
    if (engine_.SoundFailed() && soundFailed_)
        soundFailed_();
    // The new filters hear the hint in force.
    engine_.SetPlayHint(playHint_);
    // The sink moves from the old graph's renderer to the new one's.
    AttachVideoSink();
    if (rebuilt_)
        rebuilt_();
    return true;
}

void PlayerWnd::SetVideoSink(VideoSink sink) {
    videoSink_ = std::move(sink);
    AttachVideoSink();
}

void PlayerWnd::AttachVideoSink() {
    // A rebuild has dropped the old graph's renderer already: nothing to
    // take back then.
    if (std::shared_ptr<mf::RendererFilter> before = sinkRenderer_.lock()) {
        before->SetSampleTap(nullptr);
        before->SetPrerollTap(nullptr);
    }
    sinkRenderer_.reset();
    mf::FilterGraph* graph = Graph();
    if (!videoSink_ || !graph)
        return;
    std::shared_ptr<mf::RendererFilter> renderer;
    // The sink goes to the first renderer whose input is connected with a video type.
    for (const auto& filter : graph->EnumFilters()) {
        auto candidate = std::dynamic_pointer_cast<mf::RendererFilter>(filter);
        if (candidate && candidate->Input().IsConnected() &&
            candidate->Input().ConnectionMediaType().IsVideo()) {
            renderer = candidate;
            break;
        }
    }
    if (!renderer)
        return;
    const BitmapInfoHeader h = renderer->Input().ConnectionMediaType().video.header;
    VideoFrame frame;
    frame.width = h.width;
    // A negative height marks top-down rows. The height is stored positive.
    frame.height = h.height < 0 ? -h.height : h.height;
    frame.bytesPerPixel = h.bitCount / 8;
    frame.topDown = h.height < 0;
    // Rows are padded to a multiple of 4 bytes. A width of 641 at 24 bits gives (15 384 + 31) / 32
    // = 481 words, which is 1924 bytes rather than 1923.
    frame.stride = ((static_cast<size_t>(h.width) * h.bitCount + 31) / 32) * 4;
    // Only 3- or 4-byte pictures reach the sink. Otherwise sinkRenderer_ stays empty and
    // HasVideoSinkPicture answers false.
    if (frame.width <= 0 || frame.height <= 0 ||
        (frame.bytesPerPixel != 3 && frame.bytesPerPixel != 4))
        return;
    // Runs on the graph's streaming thread.
    auto tap = [sink = videoSink_, frame](mf::MediaSample& sample) {
        // A sample shorter than stride × height is dropped rather than read past its end.
        if (static_cast<size_t>(sample.ActualDataLength()) < frame.stride * frame.height)
            return;
        VideoFrame given = frame;
        given.bits = sample.Pointer();
        sink(given);
    };
    renderer->SetSampleTap(tap);
    // Stopped, the window shows the picture the paused graph holds.
    renderer->SetPrerollTap(tap);
    sinkRenderer_ = renderer;
}

bool PlayerWnd::Reload(Time position) {
    if (reloadLevel_ == 0)
        return true;
    const int level = reloadLevel_;
    if (!list_) {
        lastError_ = "there is nothing to play";
        return false;
    }
    const bool hasPicture = list_->HasSceneOrGraphic();
    // A rebuild happens when one is pending or when the engine says the built graph (or the lack
    // of one) cannot play the list. Otherwise only the clips are handed over.
    if (level == 2 || !engine_.IsGraphCorrect(*list_, mode_, Graph() != nullptr)) {
        if (!Rebuild()) {
            // The reload stays pending: a later Play tries again instead of
            // "playing" a graph that does not exist.
            lastError_ = "the movie's media graph could not be built (see Message.log)";
            return false;
        }
    }
    // Positions are clipped against the list's own length: the graph knows
    // its length only once the clips are handed over.
    const Time duration = ListDuration();
    // The position is clamped to 0 … duration - 1. An empty list has duration 0 and gives position
    // 0.
    if (position >= duration)
        position = duration - 1;
    if (position < 0)
        position = 0;
    // On failure the graph is torn down and reloadLevel_ stays as it was, so the reload stays
    // pending.
    if (!engine_.LoadClips(*list_, mode_)) {
        Cleanup();
        lastError_ = "the movie's clips could not be handed to the media graph (see Message.log)";
        return false;
    }
    SetKnownDuration(duration);
    // The level is cleared only once the hand-over has succeeded.
    reloadLevel_ = 0;
    lastError_.clear();
    // In the file mode no position is set and no pause is made here. StartFile's InitialSeek
    // positions the filters.
    if (!InMode(GraphMode::kFile)) {
        QuartzWnd::SetPosition(position);
        Pause();
    }
    ShowVideo(hasPicture);
    return true;
}

void PlayerWnd::SetPosition(Time position) {
    // Reload clamps the position the same way.
    if (reloadLevel_ > 0) {
        Reload(position);
        return;
    }
    const Time duration = ListDuration();
    if (position >= duration) {
        LogMessage("PlayerWnd::SetMediaPosition: clipping position(%d) to duration(%d)-1", position,
                   duration);
        position = duration - 1;
    }
    if (position < 0)
        position = 0;
    QuartzWnd::SetPosition(position);
}

void PlayerWnd::Play() {
    // A failed reload leaves the graph unplayed, and LastError says why.
    if (reloadLevel_ > 0 && !Reload(GetPosition()))
        return;
    QuartzWnd::Play();
}

void PlayerWnd::SetRate(double rate) {
    (void)rate;
    if (reloadLevel_ > 0 && !Reload(GetPosition()))
        return;
    mf::FilterGraph* graph = Graph();
    if (!graph)
        return;
    double now = 1.0;
    graph->GetRate(&now);
    if (now != 1.0) {
        QuartzWnd::Stop();
        graph->SetRate(1.0);
        Pause();
    }
}

void PlayerWnd::SetPlayHint(int hint) {
    // Repeated hints are not passed on. Rebuild hands playHint_ to every new graph anyway.
    if (hint == playHint_)
        return;
    playHint_ = hint;
    engine_.SetPlayHint(hint);
}

void PlayerWnd::SetVolumeList(VolumeList* list, int track) {
    engine_.SetVolumeList(list, track);
}

bool PlayerWnd::StartFile() {
    // Needs a built graph, and every filter positioned at its start by the engine.
    if (!Graph() || !engine_.InitialSeek(mode_))
        return false;
    if (QuartzWnd::Play())
        return true;
    // A filter refused to start (a compressor and a format it cannot make):
    // nothing would ever end the making.
    lastError_ = Graph()->LastFailure();
    // A generic message is used when the graph reported no failure text.
    if (lastError_.empty())
        lastError_ = "the file graph would not start";
    return false;
}

void PlayerWnd::Cleanup() {
    // The graph stops before its filters let go of their clips.
    if (mf::FilterGraph* graph = Graph())
        graph->Stop();
    engine_.Reset();
    // The base cleanup comes last and drops the graph.
    QuartzWnd::Cleanup();
}

} // namespace orvik
