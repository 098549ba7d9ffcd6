#pragma once

#include "base/RefPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class Transition;
class Wipe;

// The wipes the transition album offers: the presets of every kind, then a
// bitmap wipe for every picture in the wipe folder.
class WipePresets {
public:
    // The presets in album order (all with noZero off).
    static std::vector<RefPtr<Wipe>> Presets();
    // A bitmap wipe for each bitmap file of `folder` (sorted by name).
    static std::vector<RefPtr<Wipe>> FolderWipes(const std::string& folder);
    // What the transition album names by a number: its plain effects, then
    // the presets.
    static std::vector<RefPtr<Transition>> Numbered();
    // Everything the transition album lists: its plain effects, the presets
    // and the wipes of the wipe folder (BitmapWipe::WipeFolder when empty).
    static std::vector<RefPtr<Transition>> Album(const std::string& wipeFolder = std::string());
    // A new transition of effect kind `kind` and album number `number`, as
    // the album makes it: for a wipe (kind 3) the preset of that number, with
    // its pattern's class and parameters (null when no preset has the
    // number); for any other kind a plain effect.
    static RefPtr<Transition> MakeEffect(int32_t kind, int32_t number);
};

} // namespace orvik
