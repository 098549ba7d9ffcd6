#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvik {

class SoundInput;

// Keeps the sound input running so that the record level meter moves: a
// listener on the shared input that keeps the peak of the latest window of
// 220 frames (880 bytes of 16-bit stereo, a whole number of frames).
//
// On and Off on the user-interface thread; the blocks arrive on the sound
// library's thread. Off returns only once no block is being measured, so
// nothing the meter owns is freed under a late block.
class WaveMeter {
public:
    static constexpr int kWindowFrames = 220;

    // `input` (not owned) is shared with the recording.
    explicit WaveMeter(SoundInput* input);
    ~WaveMeter();

    // 0 when already on; false (logged) when the input cannot be opened.
    int On();
    // 0 when already off, else 1.
    int Off();
    bool IsOn() const { return on_; }
    // The peak of the latest full window, 0 … 32767.
    int32_t Peak() const { return peak_.load(); }

private:
    struct Window;

    SoundInput* const input_;
    // The listener's removal handle (its pointer is null: test `on_`).
    std::shared_ptr<void> listening_;
    bool on_ = false;
    std::shared_ptr<Window> window_;
    std::atomic<int32_t> peak_{0};
};

} // namespace orvik
