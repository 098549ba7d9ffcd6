/*
 * Constructs the settings on a store folder, then loads them at once.
 */
#include "base/Settings.h"

namespace orvik {

Settings::Settings(const std::string& storeFolder) : SettingsBase(storeFolder) {
    Load();
}

Settings::~Settings() = default;

} // namespace orvik
