/*
 * Makes a 44.1 kHz sound file from one of three sources chosen by a Prepare call, then Open and
 * Start. CD and MIDI sources are written to the file in full, synchronously, inside Start. The
 * microphone is recorded live through the inherited capture graph and ends with Stop, or when
 * IsRunning finds its length has passed. A microphone recording turns the main volume down, keeps
 * the old level in the settings, and gives it back when the renderer is destroyed.
 */
#include "audio/WaveRenderer.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "media/CdDevice.h"
#include "platform/audio/SystemMixer.h"
#include "platform/avi/WaveWriter.h"
#include "platform/mci/CdDisc.h"
#include "platform/mci/MidiSynth.h"

#include <algorithm>
#include <vector>

namespace orvik {

namespace {

// The default format, and the only one CD and MIDI accept: 44100 × 2 channels × 2 bytes = 176400
// bytes per second, with 4 bytes per sample frame.
WaveFormat CdFormat() {
    WaveFormat f;
    f.tag = WaveFormat::kPcm;
    f.channels = 2;
    f.samplesPerSec = 44100;
    f.bitsPerSample = 16;
    f.blockAlign = 4;
    f.avgBytesPerSec = 176400;
    return f;
}

// blockAlign and avgBytesPerSec are not compared, so a format differing only in those still
// passes.
bool IsCdFormat(const WaveFormat& f) {
    return f.tag == WaveFormat::kPcm && f.channels == 2 && f.samplesPerSec == 44100 &&
           f.bitsPerSample == 16;
}

// Sample frames at 44.1 kHz in `t` movie frames.
int64_t CdFrames(Time t) {
    // At 30 movie frames per second, 60 frames give 60 × 44100 / 30 = 88200 sample frames.
    return static_cast<int64_t>(t) * 44100 / Timecode::GetFramesPerSecond();
}

} // namespace

// If the read fails, savedMainVolume_ stays −1, and PrepareMicrophone then leaves the main volume
// alone.
WaveRenderer::WaveRenderer(SoundInput* input, SettingsBase* settings)
    : AudioCaptureGraph(input), settings_(settings), format_(CdFormat()) {
    int32_t percent = 0;
    if (SystemMixer::Get().GetMasterVolume(percent))
        savedMainVolume_ = percent;
}

WaveRenderer::~WaveRenderer() {
    Stop();
    GiveBackMainVolume();
}

// The flag is cleared first, so the destructor's call after an earlier one does nothing; −1 in the
// settings means no volume is kept.
void WaveRenderer::GiveBackMainVolume() {
    if (!mainVolumeDown_)
        return;
    mainVolumeDown_ = false;
    if (savedMainVolume_ >= 0)
        SystemMixer::Get().SetMasterVolume(savedMainVolume_);
    if (settings_)
        settings_->SetVoiceoverMasterVolume(-1);
}

// A kept value below 0 means the last run gave its volume back.
void WaveRenderer::RestoreKeptMainVolume(SettingsBase* settings) {
    if (!settings)
        return;
    const int32_t kept = settings->GetVoiceoverMasterVolume();
    if (kept < 0)
        return;
    SystemMixer::Get().SetMasterVolume(kept);
    settings->SetVoiceoverMasterVolume(-1);
    LogMessage("WaveRenderer: main volume %d given back\n", kept);
}

void WaveRenderer::PrepareCd(CdDevice* device, int32_t track, Time start, Time length) {
    mode_ = kCd;
    // With a null device ok_ is false, so Open returns 0 and RenderCd is never reached.
    ok_ = device != nullptr;
    device_ = device;
    sourceTrack_ = track;
    sourceStart_ = start;
    sourceLength_ = length;
}

void WaveRenderer::PrepareMicrophone() {
    mode_ = kMicrophone;
    ok_ = true;
    device_ = nullptr;
    sourceLength_ = 0;
    SystemMixer& mixer = SystemMixer::Get();
    // Without settings the microphone is set to level 100 on both the recording and playback
    // sides.
    const int32_t level = settings_ ? settings_->GetMicrophoneRecordLevel() : 100;
    mixer.SetVolume(SystemMixer::Destination::recording, "Mic", level, level);
    mixer.SetVolume(SystemMixer::Destination::playback, "Mic", level, level);
    // Only a volume actually read is turned down (and later given back).
    if (savedMainVolume_ >= 0 && !mainVolumeDown_) {
        // The level is stored in the settings before the volume drops to 0, so a run that ends
        // here leaves it for RestoreKeptMainVolume.
        if (settings_)
            settings_->SetVoiceoverMasterVolume(savedMainVolume_);
        mixer.SetMasterVolume(0);
        mainVolumeDown_ = true;
    }
}

void WaveRenderer::PrepareMci(const std::string& file, Time start, Time length) {
    mode_ = kMci;
    ok_ = !file.empty();
    device_ = nullptr;
    sourceFile_ = file;
    sourceStart_ = start;
    sourceLength_ = length;
}

// Needs a file name and a successful Prepare; for CD and MIDI nothing is opened here, because the
// file is written in Start.
int WaveRenderer::Open() {
    prepared_ = false;
    if (fileName_.empty() || !ok_)
        return 0;
    Close();
    if (mode_ == kMicrophone) {
        prepared_ = AudioCaptureGraph::Open(fileName_, format_);
    } else if (!IsCdFormat(format_)) {
        LogMessage("WaveRenderer::Open: CD and MIDI sound is made as 44100 Hz 16-bit stereo\n");
    } else {
        // A MIDI source needs no disc; a CD source needs the device to report media.
        prepared_ = mode_ == kMci || device_->MediaPresent();
        if (!prepared_)
            LogMessage("WaveRenderer::Open: no audio CD in the drive\n");
    }
    started_ = rendered_ = false;
    return prepared_ ? 1 : 0;
}

bool WaveRenderer::RenderCd() {
    int32_t trackStart = 0, trackSectors = 0;
    if (!device_->GetTrackSectors(sourceTrack_, trackStart, trackSectors)) {
        LogMessage("WaveRenderer::Start: no track %d on the disc\n", sourceTrack_ + 1);
        return false;
    }
    const int64_t trackFrames = static_cast<int64_t>(trackSectors) * CdDisc::kFramesPerSector;
    const int64_t first = CdFrames(sourceStart_);
    // A length of 0 takes the rest of the track; any length is then cut to what remains after
    // `first`.
    int64_t count = sourceLength_ > 0 ? CdFrames(sourceLength_) : trackFrames - first;
    count = std::min(count, trackFrames - first);
    // Also catches a start at or past the track's end, where the remaining count is 0 or negative.
    if (first < 0 || count <= 0) {
        LogMessage("WaveRenderer::Start: the stretch lies outside the track\n");
        return false;
    }
    WaveWriter writer;
    if (!writer.Open(fileName_, format_)) {
        LogMessage("WaveRenderer::Start: %s\n", writer.Error().c_str());
        return false;
    }
    // The track's first sample frame on the disc; each read position is base + first + at.
    const int64_t base = static_cast<int64_t>(trackStart) * CdDisc::kFramesPerSector;
    std::vector<uint8_t> sectors;
    for (int64_t at = 0; at < count;) {
        const int64_t frame = base + first + at;
        const int64_t sector = frame / CdDisc::kFramesPerSector;
        const int64_t offset = frame % CdDisc::kFramesPerSector;
        const uint32_t n = 75; // a second of sectors at a time
        sectors.resize(n * CdDisc::kSectorBytes);
        // Sectors needed to cover `offset` plus the frames still owed, rounded up and capped at
        // 75: with K frames per sector, offset K−1 and one frame owed need (K−1+1+K−1)/K = 1
        // sector.
        uint32_t want = static_cast<uint32_t>(std::min<int64_t>(
            n, (offset + count - at + CdDisc::kFramesPerSector - 1) / CdDisc::kFramesPerSector));
        if (!device_->ReadAudioSectors(static_cast<int32_t>(sector), want, sectors.data())) {
            LogMessage("WaveRenderer::Start: cannot read sector %lld\n",
                       static_cast<long long>(sector));
            writer.Close();
            return false;
        }
        // Frames usable from the sectors read once the first `offset` frames are skipped, never
        // more than are still owed.
        const int64_t frames =
            std::min<int64_t>(want * CdDisc::kFramesPerSector - offset, count - at);
        // Each sample frame is 4 bytes, so the offset and length are scaled by 4.
        writer.Write(sectors.data() + offset * 4, static_cast<size_t>(frames) * 4);
        at += frames;
    }
    if (!writer.Close()) {
        LogMessage("WaveRenderer::Start: %s\n", writer.Error().c_str());
        return false;
    }
    return true;
}

bool WaveRenderer::RenderMidi() {
    MidiSynth synth;
    std::string error;
    if (!synth.Open(sourceFile_, 44100, &error)) {
        LogMessage("WaveRenderer::Start: %s\n", error.c_str());
        return false;
    }
    const int64_t first = CdFrames(sourceStart_);
    // With length 0 the rest of the file is taken; a count of 0 or less leaves a file with no
    // samples.
    int64_t count = sourceLength_ > 0 ? CdFrames(sourceLength_) : synth.TotalFrames() - first;
    synth.SkipTo(first);
    WaveWriter writer;
    if (!writer.Open(fileName_, format_)) {
        LogMessage("WaveRenderer::Start: %s\n", writer.Error().c_str());
        return false;
    }
    // 4096 stereo frames of int16 samples each pass.
    std::vector<int16_t> block(4096 * 2);
    for (int64_t at = 0; at < count;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(4096, count - at));
        size_t got = synth.Render(block.data(), n);
        // Past the file's end the stretch goes on in silence.
        std::fill(block.begin() + static_cast<ptrdiff_t>(got * 2),
                  block.begin() + static_cast<ptrdiff_t>(n * 2), 0);
        writer.Write(block.data(), n * 4);
        at += static_cast<int64_t>(n);
    }
    return writer.Close();
}

int WaveRenderer::Start() {
    if (!prepared_)
        return 0;
    // Kept for IsRunning and Progress, which compare it with the wall-clock time since Start.
    lengthMs_ = Timecode::ToMilliseconds(sourceLength_);
    if (mode_ == kCd || mode_ == kMci) {
        // The whole stretch is made before Start returns; a failure leaves started_ false.
        rendered_ = mode_ == kCd ? RenderCd() : RenderMidi();
        started_ = rendered_;
        startTime_ = Clock::now();
        return rendered_ ? 1 : 0;
    }
    // A length of 0 is passed as 0, giving no limit to the capture.
    if (!AudioCaptureGraph::Start(sourceLength_ > 0 ? Timecode::ToMediaTime(sourceLength_) : 0))
        return 0;
    started_ = true;
    startTime_ = Clock::now();
    return 1;
}

// For CD and MIDI, Start has already finished the file, so only started_ is cleared.
int WaveRenderer::Stop() {
    if (!prepared_)
        return 0;
    if (mode_ == kMicrophone) {
        AudioCaptureGraph::Stop();
        Close();
    }
    started_ = false;
    return 1;
}

bool WaveRenderer::IsRunning() {
    if (!started_)
        return false;
    if (rendered_)
        return false; // made in full by Start
    // A microphone recording without a length runs until Stop.
    if (sourceLength_ == 0)
        return true;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime_).count();
    if (elapsed < lengthMs_)
        return true;
    // Once its length has passed, the recording stops itself, and the next call sees started_
    // false.
    Stop();
    return false;
}

Time WaveRenderer::Progress() {
    if (rendered_)
        return sourceLength_;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime_).count();
    // Without a length, elapsed time is turned into movie frames: at 30 fps, 2500 ms gives 75.
    if (sourceLength_ == 0 || lengthMs_ <= 0)
        return static_cast<Time>(Timecode::GetFramesPerSecond() * elapsed / 1000);
    // The length is scaled by the share of time elapsed: length 300 with lengthMs_ 10000 after
    // 5000 ms gives 150.
    return static_cast<Time>(static_cast<int64_t>(sourceLength_) * elapsed / lengthMs_);
}

} // namespace orvik
