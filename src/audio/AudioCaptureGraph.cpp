/*
 * Records the shared sound input into a wave file. Open checks the format, opens or matches the
 * input and opens the writer with writing shut; Start sets the frame limit and registers one
 * listener; Deliver, on the sound thread, writes blocks while the limit allows; Stop removes the
 * listener; Close stops and finishes the file. limitFrames_ acts as the gate: 0 blocks writing, −1
 * lets everything through, and a positive value is the frame count at which writing stops.
 */
#include "audio/AudioCaptureGraph.h"

#include "base/DiagnosticsLog.h"
#include "platform/audio/SoundInput.h"

#include <algorithm>
#include <vector>

namespace orvik {

AudioCaptureGraph::AudioCaptureGraph(SoundInput* input) : input_(input) {}

AudioCaptureGraph::~AudioCaptureGraph() {
    Close();
}

bool AudioCaptureGraph::Open(const std::string& fileName, const WaveFormat& format) {
    // Opening again finishes any file still open.
    Close();
    if (!input_) {
        LogMessage("Can't bind '%s'\n", "sound input");
        return false;
    }
    if (format.tag != WaveFormat::kPcm ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
        format.channels > 2) {
        LogMessage("AudioCaptureGraph: cannot set audio format\n");
        LogMessage("  tag %u, %u channels, %u bits\n", format.tag, format.channels,
                   format.bitsPerSample);
        return false;
    }
    if (!input_->IsOpen() &&
        !input_->Open(static_cast<int>(format.samplesPerSec), format.channels)) {
        LogMessage("Can't bind '%s'\n", input_->Error().c_str());
        return false;
    }
    if (input_->Rate() != static_cast<int>(format.samplesPerSec) ||
        input_->Channels() != format.channels) {
        // The shared input runs in another format: the recording would be
        // resampled silently; refuse instead.
        LogMessage("AudioCaptureGraph: cannot set audio format\n");
        LogMessage("  the input runs at %d Hz with %d channels\n", input_->Rate(),
                   input_->Channels());
        return false;
    }
    std::lock_guard guard(lock_);
    if (!writer_.Open(fileName, format)) {
        LogMessage("SetupCapture: cannot set output file\n");
        return false;
    }
    format_ = format;
    frames_ = 0;
    limitFrames_ = 0; // blocked until Start
    open_ = true;
    return true;
}

bool AudioCaptureGraph::Start(int64_t stopTime) {
    if (!open_)
        return false;
    {
        std::lock_guard guard(lock_);
        // The stop time becomes an absolute frame count from the frames already written: 20 000
        // 000 (two seconds) at 44 100 Hz gives frames_ + 88 200.
        limitFrames_ =
            stopTime > 0
                ? frames_ + stopTime * static_cast<int64_t>(format_.samplesPerSec) / 10000000
                : -1;
    }
    // A second Start only moves the limit; the listener is registered once.
    if (!running_) {
        listening_ = input_->Listen([this](const int16_t* s, size_t n) { Deliver(s, n); });
        running_ = true;
    }
    return true;
}

void AudioCaptureGraph::Deliver(const int16_t* samples, size_t count) {
    std::lock_guard guard(lock_);
    if (!writer_.IsOpen() || limitFrames_ == 0)
        return;
    const size_t channels = format_.channels;
    // A block of 1024 stereo samples is 512 frames; near the limit only the frames still allowed
    // are written.
    int64_t frames = static_cast<int64_t>(count / channels);
    if (limitFrames_ > 0)
        frames = std::min(frames, limitFrames_ - frames_);
    if (frames <= 0)
        return;
    if (format_.bitsPerSample == 16) {
        writer_.Write(samples, static_cast<size_t>(frames) * channels * 2);
    } else {
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * channels);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((samples[i] >> 8) + 128);
        writer_.Write(bytes.data(), bytes.size());
    }
    frames_ += frames;
}

bool AudioCaptureGraph::Stop() {
    running_ = false;
    if (!open_)
        return false;
    // Once the listener is gone no block is being written.
    listening_.reset();
    std::lock_guard guard(lock_);
    // With the gate shut a later Start is needed before anything is written again.
    limitFrames_ = 0;
    return true;
}

void AudioCaptureGraph::Close() {
    if (!open_)
        return;
    Stop();
    std::lock_guard guard(lock_);
    if (!writer_.Close())
        LogMessage("AudioCaptureGraph: %s\n", writer_.Error().c_str());
    open_ = false;
}

int64_t AudioCaptureGraph::FramesWritten() const {
    std::lock_guard guard(lock_);
    return frames_;
}

} // namespace orvik
