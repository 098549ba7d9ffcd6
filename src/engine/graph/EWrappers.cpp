/*
 * Implements the typed wrappers that create the engine's own filters, fetch their control
 * interfaces and feed them clip lists. Each Create attaches a new filter to the graph and queries
 * its interface with the fatal flag. Each Reset hands the interface a null list where it takes
 * one, clears its own state, then calls the base Reset. LoadClips builds a feed with MakeClipFeed
 * by cloning the clips of one track that pass a per-wrapper test, and audio wrappers also build a
 * volume list. The mode stamped on the wrapper decides voice-over silence and the file-output
 * settings.
 */
#include "engine/graph/EWrappers.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "engine/filters/AudioMixerFilter.h"
#include "engine/filters/AudioSource.h"
#include "engine/filters/CdFilter.h"
#include "engine/filters/DibSource.h"
#include "engine/filters/FifoFilter.h"
#include "engine/filters/FormatKey.h"
#include "engine/filters/KeyerFilter.h"
#include "engine/filters/MidiSource.h"
#include "engine/filters/MultiplexorFilter.h"
#include "engine/filters/ScalerFilter.h"
#include "engine/filters/SequencerFilter.h"
#include "engine/filters/TimeResamplerFilter.h"
#include "engine/filters/VideoMixerFilter.h"
#include "engine/filters/VideoSource.h"
#include "engine/filters/VolumeFilter.h"
#include "engine/graph/ECutManager.h"
#include "engine/graph/EGraphBuilder.h"
#include "media/CdDevice.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/GraphicAsset.h"
#include "model/Transition.h"

#include <algorithm>
#include <cstdlib>

namespace orvik {

// ---- Helpers ----

int PlayKind(const Clip& clip) {
    // Classifies how a clip plays. Music always plays as sound, and so do MIDI and CD assets that
    // have a rendered file; other kinds pass through, and a clip with no asset gives 0.
    Asset* asset = clip.GetAsset();
    if (!asset)
        return 0;
    int kind = asset->GetKind();
    if (kind == Asset::kindMusic)
        return Asset::kindSound;
    if ((kind == Asset::kindMidi || kind == Asset::kindCd) && !asset->GetRenderedFileName().empty())
        return Asset::kindSound;
    return kind;
}

std::string PlayFile(const Clip& clip) {
    return clip.GetPlaybackFileName();
}

bool RollMatches(int mixerIndex, const Clip& clip) {
    // A mixerIndex of -1 accepts both rolls; 0 takes A-roll clips and 1 takes B-roll clips.
    return mixerIndex == -1 || mixerIndex == (clip.IsRollB() ? 1 : 0);
}

RefPtr<ClipList> MakeClipFeed(const ClipList& list, int track,
                              const std::function<bool(const Clip&)>& select) {
    RefPtr<ClipList> feed = new ClipList;
    // Each selected clip is cloned, so the feed does not share clips with the movie list. Relink
    // runs once, after all copies are added. A track with no matches still yields an empty list.
    for (const RefPtr<Clip>& c : list.GetClips()) {
        if (c->GetTrack() != track || !select(*c))
            continue;
        RefPtr<Clip> copy = c->CloneClip();
        feed->Add(copy.get());
    }
    feed->Relink();
    return feed;
}

RefPtr<VolumeList> TrackVolumeList(const ClipList& list, int track) {
    RefPtr<VolumeList> volume = new VolumeList;
    // Building reads the clips only; the iterator wants a list it could edit.
    volume->BuildFromClipList(const_cast<ClipList&>(list), track);
    return volume;
}

namespace {

// The media time of the end of the last clip of the list.
int64_t ListLength(const ClipList& list) {
    // An empty list gives media time 0. Every clip of every track counts toward the end.
    Time end = 0;
    for (const RefPtr<Clip>& c : list.GetClips())
        end = std::max(end, c->GetEnd());
    return Timecode::ToMediaTime(end);
}

template <class F> bool AttachNew(EFilter& wrapper, EGraphBuilder& graph) {
    // Attach stores the filter before adding it to the graph, so this reports whether a filter is
    // held, not the result of AddFilter.
    wrapper.Attach(std::make_shared<F>(), graph);
    return static_cast<bool>(wrapper);
}

} // namespace

// ---- ESequencer ----

bool ESequencer::Create(EGraphBuilder& graph, int mixerIndex, int trackId,
                        const std::string& file) {
    // Returns true in every case; attach and query failures surface only through CheckResult.
    AttachNew<SequencerFilter>(*this, graph);
    sequencer_ = QueryInterface<ISequencer>(true);
    mixerIndex_ = mixerIndex;
    trackId_ = trackId;
    file_ = file;
    return true;
}

void ESequencer::Reset() {
    // The filter gets a null clip list before the interface pointer is dropped.
    if (sequencer_)
        sequencer_->SetClipList(nullptr);
    sequencer_ = nullptr;
    majorType_.clear();
    isVideo_ = isAudio_ = false;
    EFilter::Reset();
}

void ESequencer::SetSuggestedMediaType(const mf::MediaType& type) {
    if (!sequencer_)
        return;
    CheckResult(sequencer_->SetSuggestedMediaType(type), "ISequencer::SetSuggestedMediaType");
    // The cached major name and video/audio flags are set even when the call fails; LoadClips
    // reads isAudio_ to decide silence and the volume list.
    majorType_ = type.MajorName();
    isVideo_ = type.IsVideo();
    isAudio_ = type.IsAudio();
}

void ESequencer::LoadClips(const ClipList& list) {
    if (!sequencer_)
        return;
    // An audio sequencer in a voice-over mode still receives a list, but every clip is rejected,
    // so the list is empty.
    const bool silent = isAudio_ && IsVoiceOver(mode_);
    RefPtr<ClipList> feed = MakeClipFeed(list, trackId_, [&](const Clip& c) {
        // A clip must be on this track, on the matching roll, and play from this sequencer's file.
        // For example, mixerIndex_ 1 with file a.avi keeps only B-roll clips whose playback file
        // is a.avi.
        return !silent && RollMatches(mixerIndex_, c) && PlayFile(c) == file_;
    });
    CheckResult(sequencer_->SetClipList(feed.get()), "ESequencer::SetClipList", true);
    if (isAudio_) {
        RefPtr<VolumeList> volume = TrackVolumeList(list, trackId_);
        CheckResult(sequencer_->SetVolumeList(volume.get()), "ESequencer::SetVolumeList", true);
    }
}

void ESequencer::SetVolumeList(VolumeList* list, int trackId) {
    // Only audio sequencers take volume lists, and only for their own track.
    if (sequencer_ && isAudio_ && trackId == trackId_)
        CheckResult(sequencer_->SetVolumeList(list), "ESequencer::SetVolumeList", true);
}

void ESequencer::InitialSeek() {
    if (sequencer_)
        CheckResult(sequencer_->InitialSeek(), "IMixer::InitialSeek", true);
}

// ---- EAudioSource ----

bool EAudioSource::Create(EGraphBuilder& graph, int trackId, int mixerIndex,
                          const mf::MediaType* type, bool midi) {
    Reset();
    // Without a type nothing is attached: the wrapper is left reset and false is returned.
    if (!type) {
        LogMessage("EAudioSource::Create: no media type\n");
        return false;
    }
    // midi_ chooses the filter class here and the clip test in LoadClips.
    midi_ = midi;
    if (midi)
        AttachNew<MidiSource>(*this, graph);
    else
        AttachNew<AudioSource>(*this, graph);
    source_ = QueryInterface<IAudioSource>(true);
    trackId_ = trackId;
    mixerIndex_ = mixerIndex;
    majorType_ = type->MajorName();
    // Only the media type result decides the return value.
    return CheckResult(source_->SetMediaType(*type), "EAudioSource::SetMediaType");
}

void EAudioSource::Reset() {
    if (source_)
        source_->SetClipList(nullptr);
    source_ = nullptr;
    EFilter::Reset();
}

void EAudioSource::LoadClips(const ClipList& list) {
    if (!source_)
        return;
    const bool silent = IsVoiceOver(mode_);
    RefPtr<ClipList> feed = MakeClipFeed(list, trackId_, [&](const Clip& c) {
        // CD and MIDI clips without a sound file of their own play
        // through their devices, not from a file.
        const int kind = PlayKind(c);
        if (silent || !RollMatches(mixerIndex_, c))
            return false;
        // A MIDI source takes only MIDI clips whose asset has a file name. A plain source takes
        // clips with audio other than transitions and the CD and MIDI kinds. Because PlayKind
        // reports MIDI or CD with a rendered file as sound, those clips go to the plain source.
        if (midi_)
            return kind == Asset::kindMidi && !c.GetAsset()->GetFileName().empty();
        return c.GetAsset()->HasAudio() && kind != Asset::kindTransition && kind != Asset::kindCd &&
               kind != Asset::kindMidi;
    });
    CheckResult(source_->SetClipList(feed.get()), "EAudioSource::EndLoadClips", true);
    RefPtr<VolumeList> volume = TrackVolumeList(list, trackId_);
    // The call goes through the virtual SetVolumeList with this wrapper's own track, so the track
    // test always passes.
    SetVolumeList(volume.get(), trackId_);
    // Only the source on the first input of the next filter pads the sound
    // up to the end of the movie.
    mf::Pin* out = filter_->FindPin(mf::PinDirection::kOutput, 0);
    mf::Pin* peer = out ? out->ConnectedTo() : nullptr;
    // The peer pin is compared with its filter's input 0. Only the source feeding input 0 of the
    // next filter sets the movie length, which is the latest clip end over the whole list; a
    // source on input 1 or later, or an unconnected one, sets none.
    if (peer && peer == peer->Filter().FindPin(mf::PinDirection::kInput, 0))
        CheckResult(source_->SetMovieLength(ListLength(list)), "EAudioSource::SetMovieLength");
}

void EAudioSource::SetVolumeList(VolumeList* list, int trackId) {
    if (source_ && trackId == trackId_)
        CheckResult(source_->SetVolumeList(list), "EAudioSource::SetVolumeList", true);
}

void EAudioSource::SetPlayHint(int hint) {
    if (source_)
        CheckResult(source_->SetPlayHint(hint), "EAudioSource::SetPlayHint");
}

// ---- EVideoSource ----

bool EVideoSource::Create(EGraphBuilder& graph, int trackId, int mixerIndex,
                          const mf::MediaType* type, const std::string& formatKey) {
    Reset();
    if (!type) {
        LogMessage("EVideoSource::Create: no media type\n");
        return false;
    }
    AttachNew<VideoSource>(*this, graph);
    source_ = QueryInterface<IVideoSource>(true);
    trackId_ = trackId;
    mixerIndex_ = mixerIndex;
    majorType_ = type->MajorName();
    formatKey_ = formatKey;
    return CheckResult(source_->SetMediaType(*type), "EVideoSource::SetMediaType");
}

void EVideoSource::Reset() {
    if (source_)
        source_->SetClipList(nullptr);
    source_ = nullptr;
    files_.clear();
    formatKey_.clear();
    EFilter::Reset();
}

bool EVideoSource::HasMyFormat(const std::string& file) {
    // Memoizes, per playback file, whether its format key equals formatKey_, so each file is
    // probed once until Reset clears the map.
    auto it = files_.find(file);
    if (it == files_.end())
        it = files_.emplace(file, ECutManager::FileFormatKey(file, nullptr) == formatKey_).first;
    return it->second;
}

void EVideoSource::LoadClips(const ClipList& list) {
    if (!source_)
        return;
    RefPtr<ClipList> feed = MakeClipFeed(list, trackId_, [&](const Clip& c) {
        // Takes scene clips of this track and roll whose playback file has this source's format
        // key.
        return RollMatches(mixerIndex_, c) && c.GetKind() == Asset::kindScene &&
               HasMyFormat(PlayFile(c));
    });
    CheckResult(source_->SetClipList(feed.get()), "EVideoSource::EndLoadClips", true);
    // File mode selects output mode 2 and every other mode selects 0. Plain chroma is switched on
    // only in file mode, and only when plainChroma_ is set.
    CheckResult(source_->SetOutputMode(mode_ == GraphMode::kFile ? 2 : 0),
                "EVideoSource::SetOutputMode");
    CheckResult(source_->SetPlainChroma(mode_ == GraphMode::kFile && plainChroma_),
                "EVideoSource::SetPlainChroma");
}

void EVideoSource::SetPlayHint(int hint) {
    if (source_)
        CheckResult(source_->SetPlayHint(hint), "EVideoSource::SetPlayHint");
}

// ---- EDibSource ----

bool EDibSource::Create(EGraphBuilder& graph, int trackId, int mixerIndex,
                        const mf::MediaType* type) {
    Reset();
    if (!type) {
        LogMessage("EDibSource::Create: no media type\n");
        return false;
    }
    AttachNew<DibSource>(*this, graph);
    source_ = QueryInterface<IDibSource>(true);
    trackId_ = trackId;
    mixerIndex_ = mixerIndex;
    type_ = *type;
    return CheckResult(source_->SetMediaType(*type), "EDibSource::SetMediaType");
}

void EDibSource::Reset() {
    if (source_)
        source_->SetClipList(nullptr);
    source_ = nullptr;
    type_ = mf::MediaType();
    EFilter::Reset();
}

bool EDibSource::SetSampleDuration(mf::RefTime duration) {
    return source_ &&
           CheckResult(source_->SetSampleDuration(duration), "EDibSource::SetSampleDuration");
}

void EDibSource::LoadClips(const ClipList& list) {
    // A VideoInfo format is required for the picture size. Otherwise no clip list is set at all,
    // not even an empty one.
    if (!source_ || type_.formatType != mf::FormatType::kVideoInfo)
        return;
    const BitmapInfoHeader& h = type_.video.header;
    // Bit counts 12 and 20 become 24 and 32 for the pictures; any other count passes through
    // unchanged, so 16 stays 16.
    int bits = h.bitCount == 12 ? 24 : h.bitCount == 20 ? 32 : h.bitCount;
    RefPtr<ClipList> feed = MakeClipFeed(list, trackId_, [&](const Clip& c) {
        if (c.IsTransition() || !RollMatches(mixerIndex_, c))
            return false;
        auto* graphic = DynamicCast<GraphicAsset>(c.GetAsset());
        if (!graphic)
            return false;
        // The picture is made here, on this thread, at the output size; the
        // source takes it from the asset when it receives the feed.
        if (!graphic->GetPicture(h.width, std::abs(h.height), bits)) {
            LogMessage("EDibSource::LoadClips: missing preview dib\n");
            return false;
        }
        return true;
    });
    CheckResult(source_->SetClipList(feed.get()), "EDibSource::EndLoadClips", true);
}

// ---- ECd ----

bool ECd::Create(EGraphBuilder& graph) {
    // The CD device comes from the graph's context. Without one, the wrapper is reset and false is
    // returned before any filter is made.
    CdDevice* device = graph.Context().cdDevice;
    if (!device) {
        Reset();
        LogMessage("ECd::Create: no CD device\n");
        return false;
    }
    auto filter = std::make_shared<CdFilter>(device);
    Attach(filter, graph);
    device_ = device;
    // wrapper_ keeps a typed pointer to the same CdFilter that was attached.
    wrapper_ = std::move(filter);
    cd_ = QueryInterface<ICd>(true);
    return cd_ != nullptr;
}

void ECd::Reset() {
    if (cd_)
        cd_->SetClipList(nullptr);
    cd_ = nullptr;
    device_ = nullptr;
    wrapper_.reset();
    EFilter::Reset();
}

void ECd::LoadClips(const ClipList& list) {
    if (!cd_)
        return;
    // Only a disc in the drive plays; the voice-over modes play no sound.
    const bool playable = !IsVoiceOver(mode_) && device_ && device_->MediaPresent();
    // CD clips are always taken from track 4. Only CD assets without a rendered file qualify,
    // because PlayKind sends rendered ones to the audio sources; when nothing is playable, the
    // list is empty but is still set.
    RefPtr<ClipList> feed = MakeClipFeed(list, 4, [&](const Clip& c) {
        return playable && c.GetAsset() && c.GetAsset()->GetKind() == Asset::kindCd &&
               c.GetAsset()->GetRenderedFileName().empty();
    });
    CheckResult(cd_->SetClipList(feed.get()), "ECd::SetClipList", true);
}

// ---- The mixer family ----

bool EMixer::QueryMixer() {
    // Shared by every mixer-family Create. It sets mixer_, which EMixer::Reset and the mixer
    // LoadClips test.
    mixer_ = QueryInterface<IMixer>(true);
    return mixer_ != nullptr;
}

void EMixer::Reset() {
    if (mixer_)
        mixer_->SetClipList(nullptr);
    mixer_ = nullptr;
    EFilter::Reset();
}

bool EMixer::AddPin() {
    // Defers to the base, which logs and refuses; EAudioMixer and EMultiplexor override this for
    // their variable inputs.
    return EFilter::AddPin();
}

bool EMixer::SetSuggestedMediaType(const mf::MediaType& type) {
    return mixer_ &&
           CheckResult(mixer_->SetSuggestedMediaType(type), "IMixer::SetSuggestedMediaType", true);
}

bool EVideoMixer::Create(EGraphBuilder& graph, int trackId, int width, int height, int depth) {
    AttachNew<VideoMixerFilter>(*this, graph);
    QueryMixer();
    videoMixer_ = QueryInterface<IVideoMixer>(true);
    trackId_ = trackId;
    width_ = width;
    height_ = height;
    depth_ = depth;
    // Returns true even if the attach or the queries failed.
    return true;
}

void EVideoMixer::Reset() {
    videoMixer_ = nullptr;
    trackId_ = -1;
    // Restores the defaults, 160x120 at 24 bits on track -1, before the shared mixer reset.
    width_ = 160;
    height_ = 120;
    depth_ = 24;
    EMixer::Reset();
}

bool EVideoMixer::SetVideoInterleave(int mode) {
    return videoMixer_ &&
           CheckResult(videoMixer_->SetVideoInterleave(mode), "IVideoMixer::SetVideoInterleave");
}

void EVideoMixer::LoadClips(const ClipList& list) {
    if (!mixer_)
        return;
    // aspect = 4/3 * height / width. For example, 720x576 gives 4/3 * 0.8 ≈ 1.067 and 640x480
    // gives 1.0; a zero width falls back to 1.0.
    const double aspect = width_ > 0 ? 4.0 / 3.0 * height_ / width_ : 1.0;
    RefPtr<ClipList> feed = MakeClipFeed(list, trackId_, [&](const Clip& c) {
        // The feed holds only this track's transitions. Selecting one builds its wipe pattern at
        // the mixer's size as a side effect.
        if (!c.IsTransition())
            return false;
        // The wipe pattern is made here at the mixer's size.
        if (auto* transition = DynamicCast<Transition>(c.GetAsset()))
            transition->GetPattern(width_, height_, aspect);
        return true;
    });
    CheckResult(mixer_->SetClipList(feed.get()), "IMixer::SetClipList", true);
}

bool EAudioMixer::Create(EGraphBuilder& graph) {
    AttachNew<AudioMixerFilter>(*this, graph);
    QueryMixer();
    audioMixer_ = QueryInterface<IAudioMixer>(true);
    return true;
}

void EAudioMixer::Reset() {
    audioMixer_ = nullptr;
    EMixer::Reset();
}

bool EAudioMixer::AddPin() {
    return audioMixer_ && CheckResult(audioMixer_->AddPin(), "IAudioMixer::AddPin");
}

void EAudioMixer::LoadClips(const ClipList& list) {
    if (!mixer_)
        return;
    // The audio mixer takes only the transitions of track 0.
    RefPtr<ClipList> feed = MakeClipFeed(list, 0, [](const Clip& c) { return c.IsTransition(); });
    CheckResult(mixer_->SetClipList(feed.get()), "EMixer::SetClipList", true);
}

bool EKeyer::Create(EGraphBuilder& graph) {
    AttachNew<KeyerFilter>(*this, graph);
    QueryMixer();
    keyer_ = QueryInterface<IKeyer>(true);
    return true;
}

void EKeyer::Reset() {
    if (keyer_)
        keyer_->SetClipList(nullptr);
    keyer_ = nullptr;
    EMixer::Reset();
}

void EKeyer::LoadClips(const ClipList& list) {
    // Tests keyer_, not mixer_, and feeds the keyer interface.
    if (!keyer_)
        return;
    // The keyer takes every non-transition clip of track 1.
    RefPtr<ClipList> feed = MakeClipFeed(list, 1, [](const Clip& c) { return !c.IsTransition(); });
    CheckResult(keyer_->SetClipList(feed.get()), "EKeyer::SetClipList", true);
}

bool EMultiplexor::Create(EGraphBuilder& graph) {
    AttachNew<MultiplexorFilter>(*this, graph);
    QueryMixer();
    multiplexor_ = QueryInterface<IMultiplexor>(true);
    return true;
}

void EMultiplexor::Reset() {
    multiplexor_ = nullptr;
    EMixer::Reset();
}

bool EMultiplexor::AddPin() {
    // Without the multiplexor interface this returns false without logging.
    return multiplexor_ && CheckResult(multiplexor_->AddPin(), "IMultiplexor::AddPin");
}

// ---- The small filters ----

bool ETimeResampler::Create(EGraphBuilder& graph) {
    AttachNew<TimeResamplerFilter>(*this, graph);
    resampler_ = QueryInterface<ITimeResampler>(true);
    return true;
}

void ETimeResampler::Reset() {
    resampler_ = nullptr;
    EFilter::Reset();
}

bool ETimeResampler::SetSampleDuration(mf::RefTime duration) {
    // Each setter returns false without a call when the resampler interface is missing.
    return resampler_ && CheckResult(resampler_->SetSampleDuration(duration),
                                     "ITimeResampler::SetSampleDuration");
}

bool ETimeResampler::SetFrameRate(int64_t rate, int64_t scale) {
    return resampler_ &&
           CheckResult(resampler_->SetFrameRate(rate, scale), "ITimeResampler::SetFrameRate");
}

bool ETimeResampler::SetStopTime(mf::RefTime stop) {
    return resampler_ && CheckResult(resampler_->SetStopTime(stop), "ITimeResampler::SetStopTime");
}

std::shared_ptr<mf::BasicAudio> EVolume::FindVolumeControl(const EFilter& from) {
    std::shared_ptr<mf::BaseFilter> f = from.FilterPtr();
    // Walks downstream along output 0 from `from` itself and returns the first filter exposing
    // BasicAudio. The aliasing shared_ptr shares ownership with that filter, so holding the
    // interface keeps the filter alive.
    while (f) {
        if (auto* audio = mf::Query<mf::BasicAudio>(f.get()))
            return std::shared_ptr<mf::BasicAudio>(f, audio);
        mf::Pin* out = f->FindPin(mf::PinDirection::kOutput, 0);
        mf::Pin* peer = out ? out->ConnectedTo() : nullptr;
        f = peer ? peer->Filter().shared_from_this() : nullptr;
    }
    return nullptr;
}

bool EVolume::Create(EGraphBuilder& graph, std::shared_ptr<mf::BasicAudio> control,
                     const EFilter* upstream, int trackId) {
    // The volume filter is built with the context's frames per second.
    Attach(std::make_shared<VolumeFilter>(graph.Context().timeBase.framesPerSecond), graph);
    volume_ = QueryInterface<IVolume>(true);
    trackId_ = trackId;
    // An explicit control takes precedence; otherwise the search starts at upstream. If nothing is
    // found, the filter stays attached and false is returned.
    if (!control && upstream)
        control = FindVolumeControl(*upstream);
    if (!control) {
        LogMessage("EVolume::Create: IBasicAudio not found\n");
        return false;
    }
    CheckResult(volume_->SetBasicAudio(std::move(control)), "SetBasicAudio", true);
    return true;
}

void EVolume::Reset() {
    // The volume list and the audio control are both cleared before the interface pointer is
    // dropped.
    if (volume_) {
        volume_->SetVolumeList(nullptr);
        volume_->SetBasicAudio(nullptr);
    }
    volume_ = nullptr;
    EFilter::Reset();
}

void EVolume::LoadClips(const ClipList& list) {
    if (!volume_)
        return;
    RefPtr<VolumeList> volume = TrackVolumeList(list, trackId_);
    // Routed through SetVolumeList with the wrapper's own track, so the track test always passes.
    SetVolumeList(volume.get(), trackId_);
}

void EVolume::SetVolumeList(VolumeList* list, int trackId) {
    if (volume_ && trackId == trackId_)
        CheckResult(volume_->SetVolumeList(list), "EVolume::SetVolumeList", true);
}

bool EFifo::Create(EGraphBuilder& graph) {
    // The result reports whether a filter is held after Attach.
    return AttachNew<FifoFilter>(*this, graph);
}

bool EScaler::Create(EGraphBuilder& graph) {
    return AttachNew<ScalerFilter>(*this, graph);
}

} // namespace orvik
