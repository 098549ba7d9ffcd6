/*
 * Holds the helpers both halves of the Make Movie panel use on the shared form: showing or hiding
 * a half's controls by name, updating a progress bar only when its value changes, message boxes,
 * and size text in decimal megabytes.
 */
#include "ui/MakeMoviePane.h"

#include "base/Version.h"
#include "platform/gui/UserInterface.h"

#include <cstdio>

namespace orvik {

void MakeMoviePane::SetVisible(bool visible) {
    for (const std::string& name : controls_)
        form_.SetVisible(name, visible);
}

void MakeMoviePane::SetProgress(const std::string& name, int value) {
    // A bar is told only of a change: each repaint of one costs the toolkit.
    auto it = progressShown_.find(name);
    // progressShown_ keeps the last value per bar, so the first call for a bar always sets it.
    if (it != progressShown_.end() && it->second == value)
        return;
    progressShown_[name] = value;
    form_.SetValue(name, value);
}

void MakeMoviePane::Message(const std::string& text, bool error) {
    UserInterface::Current().MessageBox(text, kProductName, UserInterface::ok,
                                        error ? UserInterface::error : UserInterface::information);
}

std::string MakeMoviePane::Megabytes(double bytes) {
    char text[32];
    // Decimal units: 30000000 bytes gives "30.0 MB".
    snprintf(text, sizeof text, "%.1f MB", bytes * 0.000001);
    return text;
}

std::string MakeMoviePane::FreeSpaceText(int64_t kilobytes) {
    // Kilobytes are taken as thousands of bytes, so 30000 gives "30.0 MB".
    return kilobytes < 0 ? std::string("Free space: unknown")
                         : "Free space: " + Megabytes(static_cast<double>(kilobytes) * 1000.0);
}

} // namespace orvik
