/*
 * Shows the player's latest picture in a full-screen dialog, centred on black at the picture's
 * aspect. Open builds the dialog once, with this object as its pane, and starts a timer that
 * repaints only when the player's count of shown frames differs from the count at the last paint.
 * Double-click, Escape, F or closing the dialog stops the timer.
 */
#include "ui/FullScreenPreview.h"

#include "ui/PlayerPane.h"

#include <vector>

namespace orvik {

namespace {

// The poll runs 25 times a second.
constexpr int kPollMs = 40;

} // namespace

FullScreenPreview::FullScreenPreview(gui::Toolkit& toolkit, PlayerPane& player)
    : toolkit_(toolkit), player_(player) {}

FullScreenPreview::~FullScreenPreview() {
    StopTimer();
    // The close callback captures this, so it is cleared before the dialog is released.
    if (dialog_)
        dialog_->onClose = nullptr;
    // The window goes first: its pane is this one.
    dialog_.reset();
}

void FullScreenPreview::Open() {
    if (!dialog_) {
        dialog_ = toolkit_.CreateDialog("Full Screen", "fullScreen");
        dialog_->AddPane("fullScreenPicture", this, 320, 240, true);
        dialog_->onClose = [this] {
            StopTimer();
            return true;
        };
    }
    // Resets the painted count so the next poll repaints.
    framesPainted_ = -1;
    dialog_->ShowFullScreen();
    if (Site())
        Site()->SetFocus();
    // The pictures come while the player plays: each new one is drawn.
    if (!timer_)
        timer_ = toolkit_.StartTimer(kPollMs, [this] {
            if (player_.FramesShown() != framesPainted_)
                Invalidate();
        });
}

void FullScreenPreview::Close() {
    StopTimer();
    if (dialog_ && dialog_->IsShown())
        dialog_->Close();
}

bool FullScreenPreview::IsOpen() const {
    return dialog_ && dialog_->IsShown();
}

void FullScreenPreview::StopTimer() {
    if (timer_)
        toolkit_.StopTimer(timer_);
    timer_ = 0;
}

gui::Rect FullScreenPreview::PictureRect(int width, int height, int pictureWidth,
                                         int pictureHeight) {
    // Any non-positive size gives an empty rect.
    if (width <= 0 || height <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    int w = width;
    // 64-bit products keep large sizes from overflowing; a 1920 x 1080 pane with a 720 x 576
    // picture gives h 1536, too tall, so h 1080, w 1350, at (285, 0).
    int h = static_cast<int>(int64_t(width) * pictureHeight / pictureWidth);
    if (h > height) {
        h = height;
        w = static_cast<int>(int64_t(height) * pictureWidth / pictureHeight);
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

void FullScreenPreview::Paint(gui::Canvas& canvas, int width, int height) {
    canvas.Fill({0, 0, width, height}, {0, 0, 0});
    // Recorded before fetching, so a frame with no picture still counts as painted.
    framesPainted_ = player_.FramesShown();
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!player_.LastPicture(rgb, w, h))
        return;
    canvas.Image(PictureRect(width, height, w, h), rgb.data(), w, h, w * 3);
}

void FullScreenPreview::Mouse(const gui::MouseEvent& e) {
    if (e.type == gui::MouseEvent::doubleClick && e.left)
        Close();
}

bool FullScreenPreview::KeyDown(int key, uint32_t modifiers) {
    // Only a bare F closes; F with modifiers goes to the player.
    if (key == gui::kKeyEscape || (key == 'F' && modifiers == 0)) {
        Close();
        return true;
    }
    if (key == gui::kKeySpace && modifiers == 0) {
        if (playOrStop)
            playOrStop();
        return true;
    }
    return player_.KeyDown(key, modifiers);
}

} // namespace orvik
