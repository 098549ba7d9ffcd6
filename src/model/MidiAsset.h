#pragma once

#include "base/Services.h"
#include "model/Asset.h"

#include <functional>

namespace orvik {

// A MIDI file, played through the MIDI device.
class MidiAsset : public Asset {
    ORVIK_DECLARE_SERIAL(MidiAsset)
public:
    MidiAsset() = default;
    explicit MidiAsset(const std::string& fileName);
    // A copy renders anew.
    MidiAsset(const MidiAsset& other) : Asset(other) {}
    ~MidiAsset() override;

    RefObject* Clone() const override { return new MidiAsset(*this); }
    int GetKind() const override { return kindMidi; }
    int GetNaturalTrack() const override { return 4; }
    bool HasAudio() const override { return true; }
    std::string GetKindName(const Clip* clip) const override;
    std::string GetDescription(const Clip* clip) const override;
    std::string GetText(const Clip* clip) const override;
    // For making a movie the file is rendered into a sound file, which then
    // plays in its place; it goes with the asset.
    void SetRenderedFileName(const std::string& path) override;
    std::string GetRenderedFileName() const override { return renderedFile_; }

    // Measures the file's length through the MIDI device; negative when the
    // device cannot open it. Installed by the audio layer.
    using LengthProbe = Services::MidiLengthProbe;
    static void SetLengthProbe(LengthProbe probe);

private:
    void Initialize();
    void DeleteRenderedFile();

    std::string renderedFile_;
};

} // namespace orvik
