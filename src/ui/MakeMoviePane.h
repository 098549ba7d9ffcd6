#pragma once

#include "platform/gui/Toolkit.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvik {

// What the two halves of the Make Movie panel (to a file, to tape) share:
// the panel's form, where each adds its own controls, shown while its
// target is; progress bars told only of a change; message boxes.
//
// Used on the user-interface thread only.
class MakeMoviePane {
public:
    static constexpr int kProgressScale = 1000;

    virtual ~MakeMoviePane() = default;
    MakeMoviePane(const MakeMoviePane&) = delete;
    MakeMoviePane& operator=(const MakeMoviePane&) = delete;

    // Shows or hides the half's controls.
    void SetVisible(bool visible);

protected:
    explicit MakeMoviePane(gui::Form& form) : form_(form) {}

    void SetProgress(const std::string& name, int value);
    static void Message(const std::string& text, bool error);
    static std::string Megabytes(double bytes);
    // "Free space: …" of a folder's kilobytes (-1: unknown).
    static std::string FreeSpaceText(int64_t kilobytes);

    gui::Form& form_;
    // The half's controls, in the order they were added.
    std::vector<std::string> controls_;

private:
    std::map<std::string, int> progressShown_;
};

} // namespace orvik
