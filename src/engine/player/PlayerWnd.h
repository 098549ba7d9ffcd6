#pragma once

#include "base/RefPtr.h"
#include "base/Subscriber.h"
#include "engine/graph/EngineGraph.h"
#include "engine/player/QuartzWnd.h"
#include "model/MovieFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

class Asset;
class ClipList;
class VolumeList;
namespace mf {
class RendererFilter;
}

// One media graph kept in step with a clip list: it prepares the list for
// the engine (silence fillers, rolls, media times), decides whether an edit
// needs the graph rebuilt or only the clips handed over again, positions and
// runs the graph, and reports the end of playback. The preview player owns
// one in the preview mode; file output makes its own in the file mode.
//
// Used on the user-interface thread; the player's refresh thread reads and
// sets positions under the player's lock.
class PlayerWnd : public QuartzWnd, public Subscriber {
public:
    explicit PlayerWnd(int mode = 2);
    ~PlayerWnd() override;

    // The switches, the wrappers and the file output's connection.
    EngineGraph& Engine() { return engine_; }
    // The output format the graph renders (frame size, rate, sound).
    void SetMovieFormat(const MovieFormat& format) { format_ = format; }
    const MovieFormat& GetMovieFormat() const { return format_; }

    // Prepares and takes a new list (null: none); the clips are handed over
    // at the next reload.
    void SetClipList(ClipList* list);
    ClipList* GetClipList() const { return list_.get(); }
    // `mode` is a GraphMode's number; the default stands for the preview.
    // Going into or out of a voice-over mode rebuilds the graph at once.
    void SetMode(int mode);
    // Brings the graph up to date and positions it; false when the graph
    // could not be built (the window is then torn down, the reload stays
    // pending and LastError says why).
    bool Reload(Time position);
    int ReloadLevel() const { return reloadLevel_; }
    // Raises the reload level (a lower level than the current has no effect).
    void RaiseReloadLevel(int level);
    const std::string& LastError() const { return lastError_; }

    void SetPosition(Time position);
    void Play();
    void SetRate(double rate);
    void SetPlayHint(int hint);
    int PlayHint() const { return playHint_; }
    // An envelope of `track` changed: the filters of that track take `list`.
    void SetVolumeList(VolumeList* list, int track);
    mf::RefTime GetSampleDuration() const { return EngineGraph::SampleDuration(format_); }
    // File output: positions every filter at its start and runs the graph.
    bool StartFile();
    // The duration of the list being played, in frames.
    Time ListDuration() const;

    // Called on every new graph before it is built (renderers, clock).
    void SetGraphPreparer(std::function<void(mf::FilterGraph&)> preparer) {
        graphPreparer_ = std::move(preparer);
    }
    // Called after every successful rebuild (the views that show the movie
    // refresh).
    void SetRebuiltHandler(std::function<void()> handler) { rebuilt_ = std::move(handler); }
    // Called after a rebuild whose sound the sound card cannot play (the
    // picture plays on without it).
    void SetSoundFailedHandler(std::function<void()> handler) { soundFailed_ = std::move(handler); }

    // A picture as the graph's video renderer is given it: rows of blue,
    // green, red (and a fourth byte with 4 bytes a pixel), the bottom row
    // first unless `topDown`.
    struct VideoFrame {
        const uint8_t* bits = nullptr;
        int width = 0, height = 0;
        size_t stride = 0;
        int bytesPerPixel = 3;
        bool topDown = false;
    };
    using VideoSink = std::function<void(const VideoFrame&)>;
    // Where the window's pictures go: each picture the graph presents and
    // the one it holds when paused (after a seek or a step), on the graph's
    // streaming thread, so the sink only copies. It is given the pictures of
    // the present graph and of every graph built after; null lets go of it
    // (before whatever the sink uses goes). User-interface thread, with the
    // graph stopped or paused.
    void SetVideoSink(VideoSink sink);
    // Whether the present graph has a picture that goes to the sink.
    bool HasVideoSinkPicture() const { return !sinkRenderer_.expired(); }

    void Cleanup() override;

    // The silence fillers of a list played by stock sources: the gaps
    // between clips of `kind` on `track`, and under the soundless clips of
    // `track`, get clips of `silence` (generated), each at most as long as
    // the silence file.
    static void InsertSilenceInGaps(ClipList& list, int track, int kind, Asset* silence);
    static void OverlaySilence(ClipList& list, int track, Asset* silence);
    // Numbers the clips and gives each its roll and media times.
    static void AssignRolls(ClipList& list);
    // Sets the movie's time base from the list's first scene (its file's
    // exact picture rate), as a graph built for the list would.
    static void TakeTimeBaseOf(const ClipList& list);

    // Subscriber: the list changed.
    void Update(Notifier* notifier) override;

private:
    bool Rebuild();
    Asset* SilenceAsset();
    // Hands the sink to the present graph's video renderer (and takes it
    // from the one before).
    void AttachVideoSink();

    EngineGraph engine_;
    MovieFormat format_;
    RefPtr<ClipList> list_;
    RefPtr<Asset> silence_;
    bool silenceLooked_ = false;
    int reloadLevel_ = 0;
    int playHint_ = 2;
    std::string lastError_;
    std::function<void()> rebuilt_;
    std::function<void()> soundFailed_;
    std::function<void(mf::FilterGraph&)> graphPreparer_;
    VideoSink videoSink_;
    // The renderer the sink was handed to, while its graph lives.
    std::weak_ptr<mf::RendererFilter> sinkRenderer_;
};

} // namespace orvik
