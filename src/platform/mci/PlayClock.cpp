/*
 * Keeps a device's position in milliseconds on a steady clock. Start records where a stretch
 * begins and when; Position adds the time elapsed since then. Reaching the stretch's end turns the
 * mode to stopped at that end, so GetMode and Pause go through Position.
 */
#include "platform/mci/PlayClock.h"

#include <algorithm>

namespace orvik {

bool PlayClock::Stretch(int64_t fromMs, int64_t toMs, int64_t endMs, int64_t& from, int64_t& to) {
    // Example: fromMs -1, toMs 9000, endMs 5000 gives from as the current position and to as 5000;
    // a start at 5000 or later is refused.
    from = fromMs < 0 ? Position() : fromMs;
    to = toMs < 0 ? endMs : std::min(toMs, endMs);
    return from >= 0 && from < endMs && to > from;
}

void PlayClock::Start(int64_t from, int64_t to) {
    fromMs_ = from;
    toMs_ = to;
    started_ = Clock::now();
    mode_ = Mode::playing;
}

int64_t PlayClock::Position() {
    if (mode_ != Mode::playing)
        return positionMs_;
    int64_t pos =
        fromMs_ +
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    if (pos >= toMs_) {
        // Played to the end of the stretch.
        mode_ = Mode::stopped;
        positionMs_ = toMs_;
        return toMs_;
    }
    return pos;
}

PlayClock::Mode PlayClock::GetMode() {
    Position();
    return mode_;
}

void PlayClock::Pause() {
    if (mode_ != Mode::playing)
        return;
    // Position may itself end the stretch, so the mode is checked again before pausing.
    positionMs_ = Position();
    if (mode_ == Mode::playing)
        mode_ = Mode::paused;
}

void PlayClock::Stop() {
    if (mode_ == Mode::playing)
        positionMs_ = Position();
    if (mode_ != Mode::notReady)
        mode_ = Mode::stopped;
}

// Placing stops a device in any mode, notReady included.
void PlayClock::Place(int64_t ms) {
    mode_ = Mode::stopped;
    positionMs_ = ms;
}

} // namespace orvik
