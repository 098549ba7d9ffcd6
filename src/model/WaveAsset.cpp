/*
 * A sound-file asset that learns its length in timecode frames, and whether its sound is PCM, by
 * opening the file. The file-name constructor and SetFileName both run Initialize, which opens the
 * file, reads its rate and sample count, and closes it again. GetAudioFile keeps a file open in
 * media_ for later reads and reopens it after Refresh or when the held file is no longer valid.
 * HasWaveform fills its cached flag through GetAudioFile when Initialize never set it.
 */
#include "model/WaveAsset.h"

#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "media/MediaFiles.h"
#include "model/AssetText.h"
#include "platform/archive/Archive.h"
#include "platform/fs/Places.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(WaveAsset, Asset, kVersionableSchema | 1)

WaveAsset::WaveAsset(const std::string& fileName, Time start, Time duration)
    : Asset(fileName, start, duration) {}

WaveAsset::WaveAsset(const std::string& fileName) : Asset(fileName, 0, 0) {
    Initialize();
}

RefObject* WaveAsset::Clone() const {
    return new WaveAsset(*this);
}

void WaveAsset::SetFileName(const std::string& path) {
    Asset::SetFileName(path);
    Initialize();
}

void WaveAsset::Initialize() {
    // Drops the file opened under the old name so that GetAudioFile opens the new one.
    media_ = nullptr;
    RefPtr<MediaFile> file = OpenMediaFile(GetFileName(), 1, 0);
    // When the file cannot be opened, the duration and the waveform flag keep their earlier
    // values; for a new asset the flag stays −1, so HasWaveform tries again later.
    if (!file || !file->IsOpen())
        return;
    double rate = file->GetRate();
    if (rate > 0) {
        // Rounded up to a whole timecode frame.
        double frames =
            static_cast<double>(file->GetSampleCount()) * Timecode::GetFramesPerSecond() / rate;
        // Rounded up, for example 44101 samples at 44100 Hz and 30 fps give 30.0007 frames and so
        // 31, while 44100 samples give exactly 30.
        double whole = std::floor(frames);
        duration_ = static_cast<Time>(frames > whole ? whole + 1 : whole);
    }
    hasWaveformCache_ = file->HasPcmFormat() ? 1 : 0;
    // No file stays open after this; media_ is still null.
    file->Close();
}

bool WaveAsset::HasWaveform() const {
    if (hasWaveformCache_ < 0) {
        // The flag is a cache, so this const query may fill it.
        auto* self = const_cast<WaveAsset*>(this);
        MediaFile* file = self->GetAudioFile();
        // A file that cannot be opened stores 0, and later calls do not look at the file again.
        self->hasWaveformCache_ = file && file->HasPcmFormat() ? 1 : 0;
    }
    return hasWaveformCache_ == 1;
}

MediaFile* WaveAsset::GetAudioFile() {
    if (!media_ || !media_->IsValid())
        media_ = OpenMediaFile(GetFileName(), 1, 0);
    // The returned pointer is held by media_ and is only good until media_ is replaced.
    return media_ && media_->IsOpen() ? media_.get() : nullptr;
}

std::string WaveAsset::GetKindName(const Clip*) const {
    return ResourceText(50312);
}

std::string WaveAsset::GetDescription(const Clip* clip) const {
    return SoundDescription(clip, *this);
}

std::string WaveAsset::GetText(const Clip* clip) const {
    return SoundText(clip, *this);
}

bool WaveAsset::IsSoundFileName(const std::string& path) {
    std::string ext = ExtensionOf(path);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    std::string sound = ResourceText(50300);
    std::transform(sound.begin(), sound.end(), sound.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    // The resource text is used, lowercased, and falls back to ".wav" when it is empty; an
    // extension is then looked up in the other list as it stands, so that list only matches
    // entries written in lowercase.
    if (!ext.empty() && ext == (sound.empty() ? std::string(".wav") : sound))
        return true;
    const std::vector<std::string>& others = SoundFileExtensions();
    return std::find(others.begin(), others.end(), ext) != others.end();
}

} // namespace orvik
