/*
 * Turns a movie clip list into a filter graph and then feeds that graph. Decide looks at each
 * clip's play kind and track, and at the inclusion switches and the mode. From these it sets
 * needed_ and records, in each chain manager, the files that chain must read. BuildPicture and
 * BuildSound then create only the needed wrappers in the EGraphBuilder. Each wrapper they build is
 * pushed onto filters_, and LoadClips, SetVolumeList, SetPlayHint and InitialSeek reach filters
 * only through that list. IsGraphCorrect compares a changed list with needed_ and those file
 * lists, so the caller can tell whether the built graph still serves the list. Build calls Reset
 * first, so no wrapper, flag or pointer from an earlier build survives it.
 */
#include "engine/graph/EngineGraph.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/MovieFormat.h"
#include "model/VolumeList.h"
#include "platform/codec/MjpegCompressor.h"
#include "platform/mf/StockFilters.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvik {

namespace {} // namespace

// The midi_ chain manager is set for MIDI sources before any build, since BuildSound creates it
// like the wave chains.
EngineGraph::EngineGraph() {
    midi_.SetMidiSources(true);
}

EngineGraph::~EngineGraph() {
    // Reset clears filters_, which holds raw pointers to this object's own members, before those
    // members go away.
    Reset();
}

void EngineGraph::SetFileOutputConnector(FileOutputConnector connector) {
    // BuildSound uses the connector only in file mode; a file build without one fails.
    connector_ = std::move(connector);
}

mf::RefTime EngineGraph::SampleDuration(const MovieFormat& format) {
    // The result is in 100-ns units (10,000,000 per second) times scale / rate, truncated. For
    // example, 30000 / 1001 gives 10,000,000 × 1001 / 30000 = 333666, and 25 / 1 gives 400000.
    int64_t rate = format.rate;
    if (rate == 0) {
        LogMessage("PlayerWnd::GetSampleDuration, rate = 0\n");
        // A zero rate is logged and treated as 1, so a frame then lasts `scale` whole seconds
        // rather than dividing by zero.
        rate = 1;
    }
    return 10000000LL * format.scale / rate;
}

// The latest end of any clip, in media time at `base`.
static mf::RefTime MovieEnd(const ClipList& list, const TimeBase& base, Time least) {
    // Starting from `least` makes an empty list give least's media time instead of zero.
    Time end = least;
    for (const RefPtr<Clip>& c : list.GetClips())
        end = std::max(end, c->GetEnd());
    return Timecode::ToMediaTime(base, end);
}

void EngineGraph::LogUnavailableOnce(bool& logged, const char* what) {
    // Each kind has its own flag, so the message appears once per flag for the life of that flag,
    // not once per build.
    if (logged)
        return;
    logged = true;
    LogMessage("EngineGraph: %s not available\n", what);
}

void EngineGraph::Reset() {
    // Every member wrapper appears here, 24 in all. A wrapper added to the class that is missing
    // from this list would keep its filter across builds.
    for (EFilter* f : {static_cast<EFilter*>(&videoA_),      static_cast<EFilter*>(&videoB_),
                       static_cast<EFilter*>(&muxA_),        static_cast<EFilter*>(&muxB_),
                       static_cast<EFilter*>(&graphicsA_),   static_cast<EFilter*>(&graphicsB_),
                       static_cast<EFilter*>(&titlesA_),     static_cast<EFilter*>(&titlesB_),
                       static_cast<EFilter*>(&videoMixer_),  static_cast<EFilter*>(&titleMixer_),
                       static_cast<EFilter*>(&keyer_),       static_cast<EFilter*>(&videoFifo_),
                       static_cast<EFilter*>(&resampler_),   static_cast<EFilter*>(&sceneSoundA_),
                       static_cast<EFilter*>(&sceneSoundB_), static_cast<EFilter*>(&effects_),
                       static_cast<EFilter*>(&music_),       static_cast<EFilter*>(&audioMixer_),
                       static_cast<EFilter*>(&audioFifo_),   static_cast<EFilter*>(&midiMux_),
                       static_cast<EFilter*>(&midi_),        static_cast<EFilter*>(&cd_),
                       static_cast<EFilter*>(&midiVolume_),  static_cast<EFilter*>(&cdVolume_)})
        f->Reset();
    videoOutput_.Reset();
    filters_.clear();
    // Clearing needed_ also makes HasPicture false and IsGraphCorrect compare against nothing
    // until the next Decide.
    needed_ = NeededFlags();
    soundFailed_ = false;
    // New filters start with the default hint.
    playHint_ = 2;
}

// ---- Deciding what to build ----

void EngineGraph::Decide(const ClipList& list, const MovieFormat& format, GraphMode mode,
                         Asset* silence) {
    // Only the first pass over the clips sets flags from actual clips. The steps after it mirror
    // the A parts to B and then widen or narrow the parts by mode, so their order matters.
    NeededFlags& n = needed_;
    const InclusionSwitches& s = switches;
    // In voice-over mode no sound clip sets any flag.
    const bool sound = !IsVoiceOver(mode);
    for (const RefPtr<Clip>& clip : list.GetClips()) {
        const Clip& c = *clip;
        const int track = c.GetTrack();
        // This is the rendered wave file when a clip has one, so such a MIDI or CD clip arrives
        // here as kindSound and joins a wave chain.
        const std::string file = PlayFile(c);
        switch (PlayKind(c)) {
        case Asset::kindTransition:
            if (track == 0)
                n.videoTransitions = true;
            else if (track == 1)
                n.titleTransitions = true;
            break;
        case Asset::kindScene:
            if (s.video) {
                n.videoA = true;
                videoA_.AddFile(file);
                // A scene feeds the scene-sound chain only when its asset has audio; a silent
                // scene needs only the video roll.
                if (s.sceneSound && c.GetAsset()->HasAudio()) {
                    n.sceneSoundA = true;
                    sceneSoundA_.AddFile(file);
                }
            }
            break;
        case Asset::kindGraphic:
            if (track == 0 && s.graphics)
                n.graphicsA = true;
            else if (track == 1 && s.titles)
                n.titlesA = true;
            break;
        case Asset::kindSound:
            if (!sound)
                break;
            if (track == 0 && s.sceneSound) {
                n.sceneSoundA = true;
                sceneSoundA_.AddFile(file);
            } else if (track == 3 && s.waveTracks) {
                n.effects = true;
                effects_.AddFile(file);
            } else if (track == 4 && s.waveTracks) {
                n.music = true;
                music_.AddFile(file);
            }
            break;
        case Asset::kindMidi:
            // MIDI and CD parts exist only in preview, and only for clips that name a file.
            if (mode == GraphMode::kPreview && s.midi && !file.empty()) {
                n.midi = true;
                midi_.AddFile(file);
            }
            break;
        case Asset::kindCd:
            if (mode == GraphMode::kPreview && s.cd && !file.empty()) {
                // Without a CD device (no application) there is nothing to
                // play a disc with: the rest of the movie still plays.
                if (context_.cdDevice)
                    n.cd = true;
                else
                    LogUnavailableOnce(cdLogged_, "CD");
            }
            break;
        default:
            break;
        }
    }
    if (n.videoTransitions) {
        // A transition blends two rolls, so each A part gets a B twin. A scene plus a track-0
        // transition sets videoB and, if the scene has sound, sceneSoundB.
        n.videoB = n.videoA;
        n.graphicsB = n.graphicsA;
        n.sceneSoundB = n.sceneSoundA;
    }
    if (n.titleTransitions)
        n.titlesB = n.titlesA;

    // These two flags are kept for IsGraphCorrect, so that it never asks for parts this mode and
    // format leave out.
    pictureWanted_ = true;
    soundWanted_ = sound;
    if (mode == GraphMode::kPreview) {
        if (n.sceneSoundA && silence)
            sceneSoundA_.AddFile(silence->GetFileName());
        // The own-video and own-audio switches build both rolls even with no such clips. Later
        // clips of that kind then find their part already built, and IsGraphCorrect does not
        // reject the graph.
        if (s.video && s.ownVideo)
            n.videoA = n.videoB = true;
        if (s.graphics)
            n.graphicsA = n.graphicsB = true;
        if (s.titles)
            n.titlesA = n.titlesB = true;
        if (s.waveTracks && s.ownAudio)
            n.effects = n.music = true;
        if (s.sceneSound && s.ownAudio)
            n.sceneSoundA = n.sceneSoundB = true;
    } else if (mode == GraphMode::kFile) {
        if (!format.includeVideo) {
            pictureWanted_ = false;
            // A file without video drops every picture part, whatever the clips asked for.
            n.videoA = n.videoB = n.graphicsA = n.graphicsB = n.titlesA = n.titlesB = false;
        }
        if (format.includeAudio) {
            // A file with audio always gets a scene-sound A chain, even when no clip has sound.
            n.sceneSoundA = true;
        } else {
            soundWanted_ = false;
        }
    }
    if (!soundWanted_)
        n.sceneSoundA = n.sceneSoundB = n.effects = n.music = n.midi = n.cd = false;
    // B chains take A's file lists only after all flags are final, so either roll can play any
    // scene file.
    videoB_.CopyFiles(videoA_);
    sceneSoundB_.CopyFiles(sceneSoundA_);
}

// ---- Building ----

bool EngineGraph::MakeDibSource(EDibSource& source, EGraphBuilder& graph, int track, int mixerIndex,
                                const mf::MediaType& type) {
    // A source is pushed onto filters_ only after it is created and given the frame duration, so a
    // half-made source never receives clips.
    if (!source.Create(graph, track, mixerIndex, &type) ||
        !source.SetSampleDuration(frameDuration_))
        return false;
    filters_.push_back(&source);
    return true;
}

bool EngineGraph::BuildPicture(EGraphBuilder& graph, const MovieFormat& format, GraphMode mode) {
    const NeededFlags& n = needed_;
    // The A roll reads both rolls (-1) unless a B part exists, in which case it reads roll 0 only.
    const int videoIndex = n.videoB || n.graphicsB ? 0 : -1;
    struct Roll {
        bool video, graphics;
        EMultiplexor& mux;
        ECutManager& chain;
        EDibSource& dib;
        int index;
    };
    Roll rolls[2] = {{n.videoA, n.graphicsA, muxA_, videoA_, graphicsA_, videoIndex},
                     {n.videoB, n.graphicsB, muxB_, videoB_, graphicsB_, 1}};
    for (Roll& r : rolls) {
        // A roll with neither video nor graphics gets no multiplexor, which leaves that mux empty
        // and false in the tests below.
        if (!r.video && !r.graphics)
            continue;
        if (!r.mux.Create(graph) || !r.mux.SetSuggestedMediaType(video24_))
            return false;
        if (r.video)
            r.chain.Create(graph, &r.mux, switches.ownVideo, &video24_, r.index, 0, &filters_);
        if (r.graphics) {
            // The graphics source takes a freshly added pin, whose index is the new pin count
            // minus one.
            if (!MakeDibSource(r.dib, graph, 0, r.index, video24_) || !r.mux.AddPin() ||
                !r.dib.Connect(r.mux, r.mux.InputPinCount() - 1))
                return false;
        }
    }
    EFilter picture;
    // Two multiplexors are joined by the video mixer, A on input 0 and B on input 1. A lone A
    // multiplexor is the picture itself.
    if (muxA_ && muxB_) {
        if (!videoMixer_.Create(graph, 0, format.width, format.height, 24) ||
            !videoMixer_.SetSuggestedMediaType(video24_) ||
            !videoMixer_.SetVideoInterleave(format.interleave))
            return false;
        filters_.push_back(&videoMixer_);
        if (!muxA_.Connect(videoMixer_, 0) || !muxB_.Connect(videoMixer_, 1))
            return false;
        picture = videoMixer_;
    } else if (muxA_) {
        picture = muxA_;
    }
    EFilter title;
    if (n.titlesA) {
        // Titles are 32-bit ARGB, unlike the 24-bit pictures. The A source reads roll 0 when a B
        // title source exists, and both rolls otherwise.
        if (!MakeDibSource(titlesA_, graph, 1, n.titlesB ? 0 : -1, video32_))
            return false;
        title = titlesA_;
    }
    if (n.titlesB) {
        if (!MakeDibSource(titlesB_, graph, 1, 1, video32_) ||
            !titleMixer_.Create(graph, 1, format.width, format.height, 32) ||
            !titleMixer_.SetVideoInterleave(format.interleave) ||
            !titleMixer_.SetSuggestedMediaType(video32_))
            return false;
        filters_.push_back(&titleMixer_);
        if (!titlesA_.Connect(titleMixer_, 0) || !titlesB_.Connect(titleMixer_, 1))
            return false;
        title = titleMixer_;
    }
    if (picture && title) {
        // The keyer lays the title (input 1) over the picture (input 0) and puts out 24-bit video.
        if (!keyer_.Create(graph) || !keyer_.SetSuggestedMediaType(video24_))
            return false;
        filters_.push_back(&keyer_);
        if (!picture.Connect(keyer_, 0) || !title.Connect(keyer_, 1))
            return false;
        videoOutput_ = keyer_;
    } else {
        videoOutput_ = picture ? picture : title;
    }
    // With no picture and no title the build is sound-only, and that counts as success.
    if (!videoOutput_)
        return true;
    // File mode renders nothing here; BuildSound later hands videoOutput_ to the file connector.
    if (mode == GraphMode::kFile) {
        if (switches.timeResampler) {
            // One picture per frame of the format up to the movie's end,
            // black after the last picture as the preview shows it.
            int64_t rate = format.rate > 0 ? format.rate : 1;
            int64_t scale = format.scale > 0 ? format.scale : 1;
            // A format rate that is the movie's own but for rounding (29.97
            // for NTSC's 30000 / 1001) takes its frames from the movie, so
            // each picture, transition step and title lands in its own frame.
            const int64_t movieRate = context_.timeBase.rate;
            const int64_t movieScale = context_.timeBase.scale;
            if (movieRate > 0 && movieScale > 0) {
                const double wanted = double(rate) / double(scale);
                const double own = double(movieRate) / double(movieScale);
                // The tolerance is relative. A format of 2997 / 100 (29.97) against a movie at
                // 30000 / 1001 (29.97003) differs by 0.00003, which is at most 0.002997, so the
                // movie's 30000 / 1001 is used. A format of 25 / 1 keeps its own rate.
                if (std::fabs(wanted - own) <= wanted * 1e-4) {
                    rate = movieRate;
                    scale = movieScale;
                }
            }
            // The stop time is movieEnd_, which LoadClips later updates when the list changes.
            if (!resampler_.Create(graph) || !resampler_.SetSampleDuration(frameDuration_) ||
                !resampler_.SetFrameRate(rate, scale) || !resampler_.SetStopTime(movieEnd_) ||
                !videoOutput_.ConnectDirect(resampler_, 0))
                return false;
            videoOutput_ = resampler_;
        }
        return true;
    }
    // Preview and other non-file modes render the output pin to the default renderer here.
    if (!videoOutput_.Render(0)) {
        videoOutput_.Chain();
        return false;
    }
    if (switches.videoFifo) {
        // The FIFO goes in front of the renderer, or in front of a color space converter that sits
        // just before it, so the converter stays directly attached to the renderer.
        EFilter renderer = videoOutput_.LastDownstream();
        EFilter before = renderer.Upstream();
        if (before && before.QueryName() == mf::StockFilters::kColorSpaceConverter)
            renderer = before;
        if (!videoFifo_.Create(graph) || !videoFifo_.InsertBefore(renderer)) {
            LogMessage("EngineGraph: can't insert the video FIFO\n");
            return false;
        }
    }
    return true;
}

bool EngineGraph::AttachVolume(EGraphBuilder& graph, EVolume& volume, const EFilter& upstream,
                               int trackId) {
    // A source with no volume control downstream simply gets no volume filter. This is logged but
    // not treated as a failure.
    if (!EVolume::FindVolumeControl(upstream)) {
        LogMessage("EngineGraph: no volume control for track %d, no volume filter\n", trackId);
        return true;
    }
    // No control is passed, so Create searches again from `upstream`.
    if (!volume.Create(graph, nullptr, &upstream, trackId))
        return false;
    filters_.push_back(&volume);
    return true;
}

bool EngineGraph::BuildSound(EGraphBuilder& graph, GraphMode mode) {
    const NeededFlags& n = needed_;
    // The CD does not feed the mixer, so CD alone creates no audio mixer.
    if (n.sceneSoundA || n.sceneSoundB || n.effects || n.music || n.midi) {
        if (!audioMixer_.Create(graph))
            return false;
        filters_.push_back(&audioMixer_);
    }
    struct Chain {
        bool needed;
        ECutManager& chain;
        int index, track;
    };
    // Scene sound A reads roll 0 only when B exists. Effects (track 3) and music (track 4) read
    // both rolls.
    Chain chains[4] = {{n.sceneSoundA, sceneSoundA_, n.sceneSoundB ? 0 : -1, 0},
                       {n.sceneSoundB, sceneSoundB_, 1, 0},
                       {n.effects, effects_, -1, 3},
                       {n.music, music_, -1, 4}};
    for (Chain& c : chains) {
        if (c.needed)
            c.chain.Create(graph, &audioMixer_, switches.ownAudio, &audioPcm_, c.index, c.track,
                           &filters_);
    }
    // The MIDI part: the MIDI source synthesizes the MIDI clips into the
    // engine's sound format, through the MIDI multiplexor into the mixer,
    // with the music track's envelope from a volume filter on the source.
    if (n.midi) {
        if (!midiMux_.Create(graph) || !midiMux_.SetSuggestedMediaType(audioPcm_))
            return false;
        filters_.push_back(&midiMux_);
        midi_.Create(graph, &midiMux_, true, &audioPcm_, -1, 4, &filters_);
        // The MIDI multiplexor takes a newly added mixer pin, the last one.
        if (!audioMixer_.AddPin() ||
            !midiMux_.Connect(audioMixer_, audioMixer_.InputPinCount() - 1)) {
            LogMessage("EngineGraph: can't connect the MIDI multiplexor\n");
            return false;
        }
        // The MIDI sound carries the envelope of track 4.
        if (switches.volumeFilters && !AttachVolume(graph, midiVolume_, midi_, 4))
            return false;
    }
    if (mode != GraphMode::kFile && audioMixer_) {
        // A sound render failure is only recorded in soundFailed_, and the build goes on so the
        // picture still plays.
        if (!audioMixer_.Render(0)) {
            // The owner shows its message once per run; the picture plays on.
            LogMessage("EngineGraph: the sound can't be played\n");
            soundFailed_ = true;
        } else if (switches.audioFifo) {
            if (!audioFifo_.Create(graph) ||
                !audioFifo_.InsertBefore(audioMixer_.LastDownstream())) {
                LogMessage("EngineGraph: can't insert the audio FIFO\n");
                return false;
            }
        }
    }
    // This runs after the picture part, since the connector needs videoOutput_ as BuildPicture
    // left it.
    if (mode == GraphMode::kFile) {
        if (!connector_) {
            LogMessage("EngineGraph: no file output to connect\n");
            return false;
        }
        if (!connector_(graph, videoOutput_.Get(), audioMixer_.Get())) {
            LogMessage("EngineGraph: file output can't be connected\n");
            return false;
        }
    }
    // The CD plays outside the mixer and is built last, never for a file.
    if (n.cd && mode != GraphMode::kFile) {
        if (!cd_.Create(graph))
            return false;
        filters_.push_back(&cd_);
        // The envelope of the music track follows the CD's own volume.
        if (switches.volumeFilters && !AttachVolume(graph, cdVolume_, cd_, 4))
            return false;
    }
    return true;
}

bool EngineGraph::Build(EGraphBuilder& graph, const ClipList& list, const MovieFormat& format,
                        int number, Asset* silence) {
    Reset();
    // Reset comes first so that nothing from an earlier build is left in filters_ or needed_.
    const GraphMode mode = ActualGraphMode(number);
    context_ = graph.Context();
    silence_ = silence;
    frameDuration_ = SampleDuration(format);
    // movieEnd_ must be known before BuildPicture, which gives it to the resampler as its stop
    // time.
    movieEnd_ = MovieEnd(list, context_.timeBase, leastEnd_);
    video24_ = mf::MediaType::Video(mf::MediaType::kRgb24, format.width, format.height, 24,
                                    frameDuration_);
    video32_ = mf::MediaType::Video(mf::MediaType::kArgb32, format.width, format.height, 32,
                                    frameDuration_);
    const MovieFormat::PcmFormat pcm = format.GetAudioFormat();
    // The movie format's PCM fields are copied one by one into the wave format that the audio
    // media type is built from.
    WaveFormat wave;
    wave.tag = pcm.formatTag;
    wave.channels = pcm.channels;
    wave.samplesPerSec = pcm.samplesPerSecond;
    wave.avgBytesPerSec = pcm.averageBytesPerSecond;
    wave.blockAlign = pcm.blockAlign;
    wave.bitsPerSample = pcm.bitsPerSample;
    audioPcm_ = mf::MediaType::Audio(wave);
    midiType_ = mf::MediaType::Midi();
    // Pictures compressed again as the board's motion-JPEG keep the files'
    // chroma as stored: its averaging then gives it back, unsoftened.
    plainChroma_ = false;
    // plainChroma_ becomes true only in a file build with video whose compressor opens as the
    // motion-JPEG one. A compressor that fails to open leaves it false.
    if (mode == GraphMode::kFile && format.includeVideo && !format.videoCompressor.empty()) {
        std::string why;
        std::unique_ptr<VideoCompressor> codec =
            VideoCompressor::OpenByName(format.videoCompressor, &why);
        plainChroma_ = dynamic_cast<MjpegCompressor*>(codec.get()) != nullptr;
    }

    Decide(list, format, mode, silence);
    // An empty need set fails before the graph is touched.
    if (!needed_.Any()) {
        LogMessage("EngineGraph: nothing to build\n");
        return false;
    }
    // If an exception ends the build partway, the filters already made stay in filters_ until the
    // next Reset.
    try {
        if (BuildPicture(graph, format, mode) && BuildSound(graph, mode)) {
            // A file is made as fast as the graph goes: no writer waits for
            // its samples' times on a clock (a sound-only making's wave
            // writer would take as long as the movie plays).
            if (mode == GraphMode::kFile && mf::Failed(graph.Graph().SetNoClock())) {
                LogMessage("EngineGraph::Build: the file graph keeps a clock\n");
                return false;
            }
            return true;
        }
    } catch (const ComException& e) {
        LogMessage("EngineGraph::Build: %s\n", e.what());
    }
    LogMessage("EngineGraph::Build: failed\n");
    return false;
}

// ---- Handing over ----

bool EngineGraph::LoadClips(const ClipList& list, int number) {
    // Filters receive the mode and chroma setting again before each load, in build order. An
    // exception stops the loop partway and returns false.
    const GraphMode mode = ActualGraphMode(number);
    try {
        for (EFilter* f : filters_) {
            f->SetMode(mode);
            f->SetPlainChroma(plainChroma_);
            f->LoadClips(list);
        }
        // The end is recomputed because the list may have grown, and the resampler's stop time
        // follows it.
        movieEnd_ = MovieEnd(list, context_.timeBase, leastEnd_);
        if (resampler_)
            resampler_.SetStopTime(movieEnd_);
    } catch (const ComException& e) {
        LogMessage("EngineGraph::LoadClips: %s\n", e.what());
        return false;
    }
    return true;
}

void EngineGraph::SetVolumeList(VolumeList* list, int trackId) {
    // Every built filter gets the list and track id. An exception is logged and swallowed, and the
    // filters after it in the list are left unchanged.
    try {
        for (EFilter* f : filters_)
            f->SetVolumeList(list, trackId);
    } catch (const ComException& e) {
        LogMessage("EngineGraph::SetVolumeList: %s\n", e.what());
    }
}

void EngineGraph::SetPlayHint(int hint) {
    // Equal hints are skipped. Since Reset sets 2, a hint of 2 right after a build reaches no
    // filter.
    if (hint == playHint_)
        return;
    playHint_ = hint;
    for (EFilter* f : filters_)
        f->SetPlayHint(hint);
}

bool EngineGraph::InitialSeek(int number) {
    // The mode is set again on each filter before its seek, as in LoadClips.
    const GraphMode mode = ActualGraphMode(number);
    try {
        for (EFilter* f : filters_) {
            f->SetMode(mode);
            f->InitialSeek();
        }
    } catch (const ComException& e) {
        LogMessage("EngineGraph::InitialSeek: %s\n", e.what());
        return false;
    }
    return true;
}

bool EngineGraph::HasPicture() const {
    // Only the A flags are checked, since Decide never sets a B part without its A part.
    return needed_.videoA || needed_.graphicsA || needed_.titlesA;
}

// ---- Can the graph play a changed list? ----

bool EngineGraph::IsGraphCorrect(const ClipList& list, int number, bool haveGraph) const {
    // The graph fits the list unless some clip needs a part, or a file, that Decide did not set
    // up. Any single miss returns false.
    if (!haveGraph)
        return false;
    const GraphMode mode = ActualGraphMode(number);
    const NeededFlags& built = needed_;
    const InclusionSwitches& s = switches;
    // Parts this mode and format never have are not asked for.
    const bool picture = pictureWanted_;
    // Voice-over turns sound off even when the built graph had sound.
    const bool sound = soundWanted_ && !IsVoiceOver(mode);
    bool videoTransitions = false, titleTransitions = false;
    for (const RefPtr<Clip>& clip : list.GetClips()) {
        const Clip& c = *clip;
        const int track = c.GetTrack();
        const std::string file = PlayFile(c);
        switch (PlayKind(c)) {
        case Asset::kindTransition:
            if (track == 0)
                videoTransitions = true;
            else if (track == 1)
                titleTransitions = true;
            break;
        case Asset::kindScene: {
            const bool video = s.video && picture;
            // The scene's file must already be in the A roll's file list.
            if (video && !videoA_.HasFile(file))
                return false;
            if (sound && s.sceneSound && c.GetAsset()->HasAudio()) {
                if (!sceneSoundA_.HasFile(file) || (video && !built.videoA))
                    return false;
            } else if (video && !built.videoA) {
                return false;
            }
            break;
        }
        case Asset::kindGraphic:
            if (!picture)
                break;
            if (track == 0 && s.graphics && !built.graphicsA)
                return false;
            if (track == 1 && s.titles && !built.titlesA)
                return false;
            break;
        case Asset::kindSound:
            if (!sound)
                break;
            if (track == 0) {
                // Sound on track 0 other than the silence asset is only logged. It does not force
                // a rebuild.
                if (c.GetAsset() != silence_.get()) {
                    LogMessage("PlayerWnd::IsGraphCorrect: sound on video track\n");
                } else if (s.sceneSound && !sceneSoundA_.HasFile(file)) {
                    return false;
                }
            } else if (track == 3 && s.waveTracks && !effects_.HasFile(file)) {
                return false;
            } else if (track == 4 && s.waveTracks && !music_.HasFile(file)) {
                return false;
            }
            break;
        case Asset::kindCd:
            // Without a CD device a build would not have made a CD part either, so its absence is
            // not a miss.
            if (mode == GraphMode::kPreview && s.cd && !file.empty() && context_.cdDevice &&
                !built.cd)
                return false;
            break;
        case Asset::kindMidi:
            // One MIDI source plays every MIDI file: a built chain knows
            // them all.
            if (mode == GraphMode::kPreview && s.midi && !file.empty() &&
                (!built.midi || !midi_.HasFile(file)))
                return false;
            break;
        default:
            break;
        }
    }
    // A transition needs each built A picture part to have its B twin.
    if (videoTransitions &&
        ((built.videoA && !built.videoB) || (built.graphicsA && !built.graphicsB)))
        return false;
    if (titleTransitions && built.titlesA && !built.titlesB)
        return false;
    // A voice-over graph must carry no sound parts. Any built one means the graph has to be
    // rebuilt.
    if (IsVoiceOver(mode) &&
        (built.sceneSoundA || built.effects || built.music || built.midi || built.cd))
        return false;
    return true;
}

} // namespace orvik
