#pragma once

#include "platform/avi/WaveFormat.h"
#include "platform/avi/WaveWriter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class SoundInput;

// Records the sound input into a wave file: the input is shared (the level
// meter listens to the same stream), the recording is one listener on it.
// Open makes the file, Start lets the sound through until a stop time
// (frames after the start) or until Stop, Close finishes the file.
//
// Control calls on the user-interface thread; the input's blocks arrive on
// the sound library's thread and are written under the graph's lock.
class AudioCaptureGraph {
public:
    // `input` (not owned) is the shared sound input; it is opened with the
    // recording's rate and channels when it is not open yet.
    explicit AudioCaptureGraph(SoundInput* input);
    virtual ~AudioCaptureGraph();
    AudioCaptureGraph(const AudioCaptureGraph&) = delete;
    AudioCaptureGraph& operator=(const AudioCaptureGraph&) = delete;

    // PCM with 8 or 16 bits; false (logged) when the input or the file
    // cannot be opened.
    bool Open(const std::string& fileName, const WaveFormat& format);
    // `stopTime`: media time (100 ns) after which the recording ends; 0
    // runs until Stop.
    bool Start(int64_t stopTime);
    bool Stop();
    void Close();
    bool IsOpen() const { return open_; }
    // Frames written so far.
    int64_t FramesWritten() const;

private:
    void Deliver(const int16_t* samples, size_t count);

    SoundInput* const input_;
    std::shared_ptr<void> listening_;
    mutable std::mutex lock_;
    WaveWriter writer_; // under lock_
    WaveFormat format_;
    int64_t limitFrames_ = -1; // under lock_; −1 none
    int64_t frames_ = 0;       // under lock_
    bool open_ = false;
    bool running_ = false;
};

} // namespace orvik
