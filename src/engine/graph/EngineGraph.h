#pragma once

// The graph owner's engine side (held by the player window): what to build
// for a clip list and mode, building it, handing clips, envelopes and the
// play hint to the filters, and whether a built graph can still play a
// changed clip list.
//
// Beyond the agreed shape: NeededFlags/Needed(), FilterList(), the chain and
// wrapper accessors (read by tests and the chain dump), SoundFailed() (the
// last build could not render the sound: the owner shows its message once
// per run) and Build answering false on a fatal check (it is caught here).

#include "base/RefPtr.h"
#include "engine/graph/ECutManager.h"
#include "engine/graph/EGraphBuilder.h"
#include "engine/graph/EWrappers.h"
#include "engine/graph/GraphMode.h"
#include "model/Asset.h"
#include "platform/mf/RefTime.h"

#include <functional>
#include <vector>

namespace orvik {

class ClipList;
class MovieFormat;
class VolumeList;

struct InclusionSwitches {
    bool video = true, graphics = true, titles = true, sceneSound = true;
    bool videoFifo = false, audioFifo = false, waveTracks = true, midi = false, cd = true;
    bool volumeFilters = true, ownAudio = true, ownVideo = true, timeResampler = false;
};

// What file output connects in the file mode: the video output filter (or null) and
// the audio mixer (or null); answers false on failure (the build then fails).
using FileOutputConnector =
    std::function<bool(EGraphBuilder& graph, mf::BaseFilter* video, mf::BaseFilter* audio)>;

// The parts a build needs.
struct NeededFlags {
    bool videoA = false, videoB = false, graphicsA = false, graphicsB = false;
    bool titlesA = false, titlesB = false, sceneSoundA = false, sceneSoundB = false;
    bool effects = false, music = false, midi = false, cd = false;
    bool videoTransitions = false, titleTransitions = false;
    bool Any() const {
        return videoA || videoB || graphicsA || graphicsB || titlesA || titlesB || sceneSoundA ||
               sceneSoundB || effects || music || midi || cd;
    }
};

class EngineGraph {
public:
    EngineGraph();
    ~EngineGraph();
    EngineGraph(const EngineGraph&) = delete;
    EngineGraph& operator=(const EngineGraph&) = delete;

    InclusionSwitches switches;
    void SetFileOutputConnector(FileOutputConnector connector);
    // The graph plays at least to `end` (movie frames), black past the
    // list's clips: a file that must cover a stretch of time whole.
    void SetLeastEnd(Time end) { leastEnd_ = end; }
    // `number` is a player's number for a GraphMode. The movie format of the
    // graph (frame size, rate, sound) and, in the file mode, whether it has
    // video/audio. `silence` is the silence wave asset (may be null). Builds
    // into `graph`, in its context (the time base and the CD device), which
    // the handing over and IsGraphCorrect keep using until the next build;
    // false = failed (logged, caller tears down).
    bool Build(EGraphBuilder& graph, const ClipList& list, const MovieFormat& format, int mode,
               Asset* silence);
    // Stamps each wrapper with mode; false when a fatal check raised.
    bool LoadClips(const ClipList& list, int mode);
    void SetVolumeList(VolumeList* list, int trackId);
    // Passes on only when it differs from the last (initial 2).
    void SetPlayHint(int hint);
    bool InitialSeek(int mode);
    bool IsGraphCorrect(const ClipList& list, int mode, bool haveGraph) const;
    // Video A, graphics A or titles A built.
    bool HasPicture() const;
    // Resets every wrapper, empties the filter list, clears needed-flags.
    void Reset();
    // The frame duration; rate 0 is logged as
    // "PlayerWnd::GetSampleDuration, rate = 0" and treated as 1.
    static mf::RefTime SampleDuration(const MovieFormat& format);

    const NeededFlags& Needed() const { return needed_; }
    const std::vector<EFilter*>& FilterList() const { return filters_; }
    bool SoundFailed() const { return soundFailed_; }
    // The video output of the last build (keyer, mixer, multiplexor, Dib
    // source or resampler), empty when none.
    const EFilter& VideoOutput() const { return videoOutput_; }
    const ECutManager& VideoChain(int roll) const { return roll ? videoB_ : videoA_; }
    const ECutManager& SceneSoundChain(int roll) const {
        return roll ? sceneSoundB_ : sceneSoundA_;
    }
    const ECutManager& EffectsChain() const { return effects_; }
    const ECutManager& MusicChain() const { return music_; }
    const EDibSource& GraphicsSource(int roll) const { return roll ? graphicsB_ : graphicsA_; }
    const EDibSource& TitleSource(int roll) const { return roll ? titlesB_ : titlesA_; }
    const EMultiplexor& VideoMultiplexor(int roll) const { return roll ? muxB_ : muxA_; }
    const EVideoMixer& VideoMixer() const { return videoMixer_; }
    const EVideoMixer& TitleMixer() const { return titleMixer_; }
    const EKeyer& Keyer() const { return keyer_; }
    const EAudioMixer& AudioMixer() const { return audioMixer_; }
    const ECd& Cd() const { return cd_; }
    const EVolume& CdVolume() const { return cdVolume_; }
    const EMultiplexor& MidiMultiplexor() const { return midiMux_; }
    const ECutManager& MidiChain() const { return midi_; }
    const EVolume& MidiVolume() const { return midiVolume_; }

    // Puts a volume filter for `trackId` over the sound that `upstream`
    // feeds (the MIDI and CD parts). A sound with no volume control (a MIDI
    // chain that connected nothing) gets none: logged, and the build goes
    // on. False only when the filter could not be made.
    bool AttachVolume(EGraphBuilder& graph, EVolume& volume, const EFilter& upstream, int trackId);

private:
    void Decide(const ClipList& list, const MovieFormat& format, GraphMode mode, Asset* silence);
    bool BuildPicture(EGraphBuilder& graph, const MovieFormat& format, GraphMode mode);
    bool BuildSound(EGraphBuilder& graph, GraphMode mode);
    bool MakeDibSource(EDibSource& source, EGraphBuilder& graph, int track, int mixerIndex,
                       const mf::MediaType& type);
    void LogUnavailableOnce(bool& logged, const char* what);

    FileOutputConnector connector_;
    // The context of the last build.
    EngineContext context_;
    NeededFlags needed_;
    std::vector<EFilter*> filters_;
    int playHint_ = 2;
    bool soundFailed_ = false;
    // What the last build's mode and format let it have.
    bool pictureWanted_ = true;
    bool soundWanted_ = true;
    RefPtr<Asset> silence_;
    bool cdLogged_ = false;

    mf::MediaType video24_, video32_, audioPcm_, midiType_;
    mf::RefTime frameDuration_ = 0;
    bool plainChroma_ = false;
    mf::RefTime movieEnd_ = 0; // the end of the list the graph was built for
    Time leastEnd_ = 0;
    EFilter videoOutput_;

    // The chains register the files they are asked about (HasFile).
    mutable ECutManager videoA_, videoB_;
    EMultiplexor muxA_, muxB_;
    EDibSource graphicsA_, graphicsB_, titlesA_, titlesB_;
    EVideoMixer videoMixer_, titleMixer_;
    EKeyer keyer_;
    EFifo videoFifo_;
    ETimeResampler resampler_;
    mutable ECutManager sceneSoundA_, sceneSoundB_, effects_, music_;
    EAudioMixer audioMixer_;
    EFifo audioFifo_;
    EMultiplexor midiMux_;
    mutable ECutManager midi_;
    ECd cd_;
    EVolume midiVolume_, cdVolume_;
};

} // namespace orvik
