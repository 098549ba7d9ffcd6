#pragma once

#include <chrono>
#include <cstdint>

namespace orvik {

// Where a device that plays on the clock stands: playing a stretch since a
// moment, or still at a position. The CD and MIDI devices keep one under
// their lock; milliseconds from the start of what they play.
class PlayClock {
public:
    enum class Mode { notReady, stopped, playing, paused };
    using Clock = std::chrono::steady_clock;

    // The stretch a play of [fromMs, toMs) covers on a device `endMs` long
    // (fromMs < 0: from the position; toMs < 0: to the end). False when it
    // is empty or starts outside.
    bool Stretch(int64_t fromMs, int64_t toMs, int64_t endMs, int64_t& from, int64_t& to);
    // Plays [from, to) from now.
    void Start(int64_t from, int64_t to);
    // The position now; a stretch played to its end stops there.
    int64_t Position();
    // The mode now (a stretch that has ended has stopped).
    Mode GetMode();
    // Playing stands still at the position.
    void Pause();
    // Stops at the position; a device that is not ready stays so.
    void Stop();
    // Stands still at `ms`.
    void Place(int64_t ms);
    void SetMode(Mode mode) { mode_ = mode; }
    // The mode as last set, without looking at the clock (the sound
    // output's feed plays out what the stretch holds).
    Mode LastMode() const { return mode_; }

private:
    Mode mode_ = Mode::stopped;
    int64_t positionMs_ = 0; // when not playing
    int64_t fromMs_ = 0;     // when playing: where and when it started
    int64_t toMs_ = 0;
    Clock::time_point started_;
};

} // namespace orvik
