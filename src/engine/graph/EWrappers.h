#pragma once

#include "base/RefPtr.h"
#include "engine/filters/IAudioMixer.h"
#include "engine/filters/IAudioSource.h"
#include "engine/filters/ICd.h"
#include "engine/filters/IDibSource.h"
#include "engine/filters/IKeyer.h"
#include "engine/filters/IMixer.h"
#include "engine/filters/IMultiplexor.h"
#include "engine/filters/ISequencer.h"
#include "engine/filters/ITimeResampler.h"
#include "engine/filters/IVideoMixer.h"
#include "engine/filters/IVideoSource.h"
#include "engine/filters/IVolume.h"
#include "engine/graph/EFilter.h"
#include "model/ClipList.h"
#include "model/VolumeList.h"
#include "platform/mf/BasicAudio.h"
#include "platform/mf/MediaType.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orvik {

class Asset;
class CdDevice;
class CdFilter;
class Clip;

// A copy of the clips of `track` that `select` picks, in list order, linked,
// for a filter to share: later edits of the movie never reach it.
RefPtr<ClipList> MakeClipFeed(const ClipList& list, int track,
                              const std::function<bool(const Clip&)>& select);
// The kind the engine plays a clip as: the asset's kind, with the further
// sound kind and a MIDI or CD clip that carries a rendered wave file played
// as wave sound (Asset::kindSound); 0 without an asset.
int PlayKind(const Clip& clip);
// The file the engine reads for a clip (the rendered wave file when there
// is one).
std::string PlayFile(const Clip& clip);
// Whether a wrapper with `mixerIndex` reads `clip` (−1 reads both rolls).
bool RollMatches(int mixerIndex, const Clip& clip);
// The envelope of `track` built from the movie clip list.
RefPtr<VolumeList> TrackVolumeList(const ClipList& list, int track);

class ESequencer : public EFilter {
public:
    bool Create(EGraphBuilder& graph, int mixerIndex, int trackId, const std::string& file);
    const char* Name() const override { return "Sequencer"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    void SetVolumeList(VolumeList* list, int trackId) override;
    void InitialSeek() override;
    // Also records whether the sequencer carries video or sound.
    void SetSuggestedMediaType(const mf::MediaType& type);

    int MixerIndex() const { return mixerIndex_; }
    int TrackId() const { return trackId_; }
    const std::string& File() const { return file_; }
    bool IsVideo() const { return isVideo_; }
    bool IsAudio() const { return isAudio_; }

private:
    ISequencer* sequencer_ = nullptr;
    int mixerIndex_ = -1;
    int trackId_ = 0;
    std::string file_;
    std::string majorType_;
    bool isVideo_ = false;
    bool isAudio_ = false;
};

class EAudioSource : public EFilter {
public:
    // `midi`: a MIDI source, which plays the MIDI clips (those without a
    // sound file of their own) instead of the sound clips.
    bool Create(EGraphBuilder& graph, int trackId, int mixerIndex, const mf::MediaType* type,
                bool midi = false);
    const char* Name() const override { return midi_ ? "MidiSource" : "AudioSource"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    void SetVolumeList(VolumeList* list, int trackId) override;
    void SetPlayHint(int hint) override;

    int TrackId() const { return trackId_; }
    int MixerIndex() const { return mixerIndex_; }

private:
    IAudioSource* source_ = nullptr;
    int trackId_ = 0;
    int mixerIndex_ = -1;
    bool midi_ = false;
    std::string majorType_;
};

class EVideoSource : public EFilter {
public:
    bool Create(EGraphBuilder& graph, int trackId, int mixerIndex, const mf::MediaType* type,
                const std::string& formatKey);
    const char* Name() const override { return "VideoSource"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    void SetPlayHint(int hint) override;
    void SetPlainChroma(bool plain) override { plainChroma_ = plain; }

    int TrackId() const { return trackId_; }
    int MixerIndex() const { return mixerIndex_; }
    const std::string& FormatKeyText() const { return formatKey_; }

private:
    bool HasMyFormat(const std::string& file);

    IVideoSource* source_ = nullptr;
    bool plainChroma_ = false;
    int trackId_ = 0;
    int mixerIndex_ = -1;
    std::string majorType_;
    std::string formatKey_;
    std::map<std::string, bool> files_;
};

class EDibSource : public EFilter {
public:
    bool Create(EGraphBuilder& graph, int trackId, int mixerIndex, const mf::MediaType* type);
    const char* Name() const override { return "DibSource"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    bool SetSampleDuration(mf::RefTime duration);

    int TrackId() const { return trackId_; }
    int MixerIndex() const { return mixerIndex_; }

private:
    IDibSource* source_ = nullptr;
    int trackId_ = 0;
    int mixerIndex_ = -1;
    mf::MediaType type_;
};

// The CD filter over the application's CD device (the graph's context's);
// Create fails (logged) without one. It plays the CD clips of track 4 whose
// disc is in the drive.
class ECd : public EFilter {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "Cd"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    CdFilter* Filter() const { return wrapper_.get(); }

private:
    ICd* cd_ = nullptr;
    CdDevice* device_ = nullptr;
    std::shared_ptr<CdFilter> wrapper_;
};

// The multi-input filters: the common mixer control.
class EMixer : public EFilter {
public:
    void Reset() override;
    bool AddPin() override;
    bool SetSuggestedMediaType(const mf::MediaType& type);

protected:
    bool QueryMixer();
    IMixer* mixer_ = nullptr;
};

class EVideoMixer : public EMixer {
public:
    bool Create(EGraphBuilder& graph, int trackId, int width, int height, int depth);
    const char* Name() const override { return "VideoMixer"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    bool SetVideoInterleave(int mode);

    int TrackId() const { return trackId_; }

private:
    IVideoMixer* videoMixer_ = nullptr;
    int trackId_ = -1;
    int width_ = 160;
    int height_ = 120;
    int depth_ = 24;
};

class EAudioMixer : public EMixer {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "AudioMixer"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    bool AddPin() override;

private:
    IAudioMixer* audioMixer_ = nullptr;
};

class EKeyer : public EMixer {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "Keyer"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;

private:
    IKeyer* keyer_ = nullptr;
};

class EMultiplexor : public EMixer {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "Multiplexor"; }
    void Reset() override;
    bool AddPin() override;

private:
    IMultiplexor* multiplexor_ = nullptr;
};

class ETimeResampler : public EFilter {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "TimeResampler"; }
    void Reset() override;
    bool SetSampleDuration(mf::RefTime duration);
    bool SetFrameRate(int64_t rate, int64_t scale);
    bool SetStopTime(mf::RefTime stop);

private:
    ITimeResampler* resampler_ = nullptr;
};

class EVolume : public EFilter {
public:
    // `control` is used when given; otherwise the volume is searched from
    // `upstream`'s filter downstream.
    bool Create(EGraphBuilder& graph, std::shared_ptr<mf::BasicAudio> control,
                const EFilter* upstream, int trackId);
    const char* Name() const override { return "Volume"; }
    void Reset() override;
    void LoadClips(const ClipList& list) override;
    void SetVolumeList(VolumeList* list, int trackId) override;
    // The volume control from `from` downstream (null when none).
    static std::shared_ptr<mf::BasicAudio> FindVolumeControl(const EFilter& from);

    int TrackId() const { return trackId_; }

private:
    IVolume* volume_ = nullptr;
    int trackId_ = 0;
};

class EFifo : public EFilter {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "Fifo"; }
};

class EScaler : public EFilter {
public:
    bool Create(EGraphBuilder& graph);
    const char* Name() const override { return "Scaler"; }
};

} // namespace orvik
