#pragma once

#include "platform/gui/Toolkit.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace orvik {

class PlayerPane;

// The player's picture over the whole screen, black around it: F or a
// double click on the player's picture opens it; Esc, F or a double click
// leave it. The player's keys (J, K, L, the arrows, Home, End) and Space
// work in it.
//
// Used on the user-interface thread only.
class FullScreenPreview : public gui::Pane {
public:
    FullScreenPreview(gui::Toolkit& toolkit, PlayerPane& player);
    ~FullScreenPreview() override;
    FullScreenPreview(const FullScreenPreview&) = delete;
    FullScreenPreview& operator=(const FullScreenPreview&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;

    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Mouse(const gui::MouseEvent& e) override;
    bool KeyDown(int key, uint32_t modifiers) override;
    // Where the picture goes in a pane of that size: as large as fits, its
    // shape kept, in the middle.
    static gui::Rect PictureRect(int width, int height, int pictureWidth, int pictureHeight);

    // Space: play or stop, as the main window does it.
    std::function<void()> playOrStop;

private:
    void StopTimer();

    gui::Toolkit& toolkit_;
    PlayerPane& player_;
    std::unique_ptr<gui::Dialog> dialog_;
    int timer_ = 0;
    int64_t framesPainted_ = -1;
};

} // namespace orvik
