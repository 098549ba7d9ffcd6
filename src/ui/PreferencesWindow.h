#pragma once

#include <functional>

namespace orvik {

namespace gui {
class Toolkit;
}
class Settings;

// The few settings a person at home changes, in one window: the folder of
// the movies, the tool tips, how often an unsaved movie is copied aside,
// and the sound rate of made movies. OK writes them through the settings
// store; Cancel leaves them.
//
// Used on the user-interface thread only.
class PreferencesWindow {
public:
    // The sound rates offered (Hz).
    static constexpr int kRates[] = {22050, 32000, 44100, 48000};

    PreferencesWindow(gui::Toolkit& toolkit, Settings& settings);
    // Shows the window and waits for its answer; true when it was OK.
    bool Run();

private:
    gui::Toolkit& toolkit_;
    Settings& settings_;
};

} // namespace orvik
