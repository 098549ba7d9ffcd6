#pragma once

#include "engine/graph/EWrappers.h"

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvik {

// Builds the sources of one track (a track chain) for the files registered
// with AddFile: own sources shared per format key where they can read the
// files, else a stock source and a sequencer per file. Its filter is the
// first source or sequencer it made, so walks can start from it.
class ECutManager : public EFilter {
public:
    // File states.
    static constexpr int kRegistered = -1;
    static constexpr int kLoaded = 1;

    void AddFile(const std::string& file);
    // Builds the chain into `target` (always succeeds; single files that
    // fail are logged and skipped). `filterList` gets every source and
    // sequencer made.
    bool Create(EGraphBuilder& graph, EFilter* target, bool ownSources, const mf::MediaType* type,
                int mixerIndex, int trackId, std::vector<EFilter*>* filterList);
    // Whether the chain can play `file` as built.
    bool HasFile(const std::string& file);
    void CopyFiles(const ECutManager& other);
    void Reset() override;
    // Forgets the chain's sources but keeps the registered files.
    void ResetSources();

    // The chain's own sound sources are MIDI sources (the MIDI chain); kept
    // across resets.
    void SetMidiSources(bool on) { midiSources_ = on; }

    bool Built() const { return filter_ != nullptr; }
    int MixerIndex() const { return mixerIndex_; }
    int TrackId() const { return trackId_; }
    const std::unordered_map<std::string, int>& Files() const { return files_; }
    const std::unordered_map<std::string, int>& Formats() const { return formats_; }
    const std::list<ESequencer>& Sequencers() const { return sequencers_; }
    const std::list<EAudioSource>& AudioSources() const { return audioSources_; }
    const std::list<EVideoSource>& VideoSources() const { return videoSources_; }

    // The format key of a file for a chain of `type`: the type's own for
    // sound ("BOGUS" without one); for pictures, that of the file's first
    // decoded frame (empty when the file gives none).
    static std::string FileFormatKey(const std::string& file, const mf::MediaType* type);
    // Whether the own video source reads the file (motion-JPEG AVI).
    static bool IsMotionJpeg(const std::string& file);
    // Whether the own sound source reads the file's sound (PCM and block
    // codecs; also a file it cannot open, which it plays as silence).
    static bool OwnReaderHearsSound(const std::string& file);

private:
    enum class Kind { kVideo, kAudio, kOther };
    void CreateOwnSource(const std::string& formatKey);
    void CreateSequencer(const std::string& file);
    // Connects a stock source whose pictures are not the movie's through a
    // scaler and a time resampler; false when they would not connect.
    bool ConformPictures(const EPin& out, EFilter& sequencer);
    // Joins a made source or sequencer to the target and the filter list.
    bool ConnectToTarget(EFilter& source);

    EGraphBuilder* builder_ = nullptr;
    EFilter* target_ = nullptr;
    bool ownSources_ = false;
    bool midiSources_ = false;
    std::optional<mf::MediaType> type_;
    int mixerIndex_ = -1;
    int trackId_ = 0;
    std::vector<EFilter*>* filterList_ = nullptr;
    Kind kind_ = Kind::kOther;
    std::unordered_map<std::string, int> files_;
    std::vector<std::string> fileOrder_;
    std::unordered_map<std::string, int> formats_;
    // Lists of wrappers whose addresses the filter list holds: never moved.
    std::list<ESequencer> sequencers_;
    std::list<EAudioSource> audioSources_;
    std::list<EVideoSource> videoSources_;
    std::list<EScaler> scalers_;
    std::list<ETimeResampler> resamplers_;
};

} // namespace orvik
