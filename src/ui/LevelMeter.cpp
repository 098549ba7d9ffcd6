/*
 * Draws a level meter's single bar and smooths its fall with the capture input's Capturer::Smooth;
 * SoundOutputMeter polls OutputLevel on a toolkit timer and feeds the result as a percentage.
 */
#include "ui/LevelMeter.h"

#include "capture/Capturer.h"

#include <algorithm>

namespace orvik {

double LevelMeter::Fall(double level, double previous) {
    return Capturer::Smooth(level, previous);
}

void LevelMeter::Feed(int level) {
    const int before = Shown();
    shown_ = Fall(std::clamp(level, 0, range_), shown_);
    // A level under 0.5 already rounds to 0; setting it to exactly 0 ends the smoothing's tail.
    if (shown_ < 0.5)
        shown_ = 0; // the fall ends at silence
    // Repaints only when the rounded level changes.
    if (Shown() != before)
        Invalidate();
}

void LevelMeter::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, {40, 40, 40});
    const int level = std::clamp(Shown(), 0, range_);
    const int inner = std::max(width - 2, 0);
    // The 64-bit product keeps a large range from overflowing: inner 98, level 50, range 100 gives
    // 49 pixels.
    const int filled = static_cast<int>(static_cast<int64_t>(inner) * level / range_);
    // Green, the loudest tenth red.
    const int green = std::min(filled, inner * 9 / 10);
    canvas.Fill({1, 1, green, std::max(height - 2, 1)}, {60, 190, 80});
    if (filled > green)
        canvas.Fill({1 + green, 1, filled - green, std::max(height - 2, 1)}, {230, 60, 40});
}

SoundOutputMeter::SoundOutputMeter(gui::Toolkit& toolkit) : LevelMeter(100), toolkit_(toolkit) {
    timer_ = toolkit_.StartTimer(kIntervalMs, [this] {
        ++looks_;
        // Scaled to percent of full scale: half of kFullScale gives 50; Feed clamps anything above
        // 100.
        Feed(reader_.Take() * 100 / OutputLevel::kFullScale);
    });
}

SoundOutputMeter::~SoundOutputMeter() {
    if (timer_)
        toolkit_.StopTimer(timer_);
}

} // namespace orvik
