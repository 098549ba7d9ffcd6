#pragma once

#include "platform/audio/OutputLevel.h"
#include "platform/gui/Toolkit.h"

#include <memory>

namespace orvik {

// A level meter: one bar from 0 to its range, fed a level now and then. A
// rising level shows at once; a falling one goes a fifth of the way down
// at each feed, as the capture input's meter falls, so that a short sound
// stays readable.
//
// Used on the user-interface thread only.
class LevelMeter : public gui::Pane {
public:
    explicit LevelMeter(int range = 100) : range_(range > 0 ? range : 100) {}

    // A new level (taken into 0 … range).
    void Feed(int level);
    // The level shown now, and the meter's range.
    int Shown() const { return static_cast<int>(shown_ + 0.5); }
    int Range() const { return range_; }

    void Paint(gui::Canvas& canvas, int width, int height) override;

    // One step of the fall: the level shown after `previous` when `level`
    // comes.
    static double Fall(double level, double previous);

private:
    int range_;
    double shown_ = 0;
};

// The meter of the sound going to the sound device: every 100 ms it reads
// the loudest block the sound renderers told since its last look (through
// OutputLevel), 0 … 100 percent of full scale.
class SoundOutputMeter : public LevelMeter {
public:
    static constexpr int kIntervalMs = 100;

    explicit SoundOutputMeter(gui::Toolkit& toolkit);
    ~SoundOutputMeter() override;
    SoundOutputMeter(const SoundOutputMeter&) = delete;
    SoundOutputMeter& operator=(const SoundOutputMeter&) = delete;

    // How many looks it has taken (the timer's ticks).
    int Looks() const { return looks_; }

private:
    gui::Toolkit& toolkit_;
    OutputLevel::Reader reader_;
    int timer_ = 0;
    int looks_ = 0;
};

} // namespace orvik
