#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"

#include <string>
#include <vector>

namespace orvik {

class Movie;

// Material the demo makes for itself: a captured "tape" of synthetic footage
// with distinct scenes and sound, a sound effect, and titles (the showcase)
// or a picture (the small material, quick to make, for checks).
struct DemoMaterial {
    bool small = false;
    std::string tape;                // motion-JPEG AVI with PCM sound
    std::string sound;               // WAV sound effect
    std::string picture;             // bitmap graphic (small)
    std::vector<std::string> titles; // opening and closing title files (showcase)
    // Where each scene lies in the tape, in movie time.
    std::vector<std::pair<Time, Time>> scenes;
};

// Writes the material into `folder`; false with the reason in `error`. The
// showcase's titles are written by the application's titler.
bool MakeDemoMaterial(const std::string& folder, DemoMaterial& out, std::string& error, bool small);

// A movie of the tape's scenes with transitions, titles or a picture over the
// video, the sound effect and generated music.
RefPtr<Movie> BuildDemoMovie(const DemoMaterial& material);

} // namespace orvik
