/*
 * Measures the peak level of the shared sound input. On opens the input if needed and registers a
 * listener that keeps a running maximum in a Window it shares; every kWindowFrames frames the
 * maximum goes to the atomic peak_ and a new window starts.
 */
#include "audio/WaveMeter.h"

#include "base/DiagnosticsLog.h"
#include "platform/audio/SoundInput.h"

#include <algorithm>
#include <cstdlib>

namespace orvik {

// The window being measured; only the sound thread touches it.
struct WaveMeter::Window {
    int frames = 0;
    int32_t peak = 0;
};

WaveMeter::WaveMeter(SoundInput* input) : input_(input) {}

WaveMeter::~WaveMeter() {
    Off();
}

int WaveMeter::On() {
    if (on_)
        return 0;
    if (!input_ || (!input_->IsOpen() && !input_->Open(44100, 2))) {
        LogMessage("WaveMeter::On() - audio device already allocated\n");
        return 0;
    }
    peak_ = 0;
    auto window = std::make_shared<Window>();
    window_ = window;
    // At least 1 keeps the modulo below from dividing by zero.
    const int channels = std::max(1, input_->Channels());
    std::atomic<int32_t>* peak = &peak_;
    listening_ = input_->Listen([window, channels, peak](const int16_t* s, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            window->peak = std::max(window->peak, std::abs(int32_t{s[i]}));
            // A frame ends after every channels-th sample, counted from the start of each block.
            if ((i + 1) % static_cast<size_t>(channels) == 0 && ++window->frames == kWindowFrames) {
                // abs(−32768) is 32768, so the peak is clamped to 32767.
                peak->store(std::min(window->peak, int32_t{32767}));
                window->frames = 0;
                window->peak = 0;
            }
        }
    });
    on_ = true;
    return 1;
}

int WaveMeter::Off() {
    if (!on_)
        return 0;
    on_ = false;
    // Waits for a block being measured.
    listening_.reset();
    window_.reset();
    return 1;
}

} // namespace orvik
