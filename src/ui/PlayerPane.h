#pragma once

#include "base/Time.h"
#include "platform/gui/Toolkit.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik {

class ClipList;
class Playee;
class Player;

// The player's preview: the video window of the preview graph, drawn with
// the last picture the player window's video sink was given. The transport
// (play, stop, fast play, fast reverse, steps) plays the movie through the
// preview player.
class PlayerPane : public gui::Pane {
public:
    // `toolkit` runs the player's posted messages and the display's timer.
    PlayerPane(gui::Toolkit& toolkit, ClipList* movieList);
    ~PlayerPane() override;
    PlayerPane(const PlayerPane&) = delete;
    PlayerPane& operator=(const PlayerPane&) = delete;

    // The position bar along the bottom: a slider over the movie's length
    // with the timecode beside it.
    static constexpr int kBarHeight = 20;
    static constexpr int kTimecodeWidth = 90;

    void Paint(gui::Canvas& canvas, int width, int height) override;
    void Resized(int width, int height) override;
    // Pressing or dragging on the position bar seeks there; a double click
    // on the picture asks for the full-screen preview (fullScreen).
    void Mouse(const gui::MouseEvent& e) override;
    // The player's keys: J, K and L play backwards, stop and play forwards
    // (J or L again plays faster that way), Left and Right step one frame,
    // Home and End go to the first and the last frame, F asks for the
    // full-screen preview. Space is the window's (play and stop).
    bool KeyDown(int key, uint32_t modifiers) override;
    // J (-1) and L (1): plays that way at normal speed, or, while it plays
    // that way already, twice as fast up to the engine's fast speed.
    void Shuttle(int direction);
    // The speed of the playing now (1 normal, negative backwards; 0
    // stopped).
    double Speed() const { return IsPlaying() ? speed_ : 0.0; }
    // The bar's track (where the slider runs) in a pane of that size, and
    // the position at x on it, and the other way.
    static gui::Rect SliderRect(int width, int height);
    Time PositionAtX(int x) const;
    int XOfPosition(Time position) const;
    // The movie's length as the player plays it.
    Time Duration() const;

    void Play();
    void PlaySelection();
    // Plays the movie, or the selection, from its start again each time
    // it reaches its end, until Stop.
    void PlayLoop(bool selection);
    bool IsLooping() const;
    void Stop();
    void FastPlay();
    void FastReverse();
    // One frame forwards (1) or backwards (-1).
    void Step(int frames);
    void Seek(Time position);
    bool IsPlaying() const;
    Time Position() const { return position_.load(); }
    // How many pictures the video window has been given.
    int64_t FramesShown() const { return framesShown_.load(); }
    // The last picture: width, height and mean brightness (0 .. 255).
    bool LastFrame(int& width, int& height, double& brightness) const;
    // The last picture itself: rows top-down, R, G, B bytes.
    bool LastPicture(std::vector<uint8_t>& rgb, int& width, int& height) const;
    // Told on the user-interface thread when the position or state changed.
    std::function<void(Time)> positionChanged;
    std::function<void(bool playing)> stateChanged;
    // F or a double click on the picture.
    std::function<void()> fullScreen;

private:
    struct Picture {
        std::mutex lock;
        std::vector<uint8_t> rgb; // top-down rows, width * 3 bytes each
        int width = 0;
        int height = 0;
    };
    // Places the video window of a new graph in the pane.
    void PlaceVideo();
    // Stops, and readies the movie or its selection to be played; false
    // when there is nothing to play.
    bool StopToPlay(bool selection);
    void StartPlaying(double speed, bool selection);
    void Poll();

    gui::Toolkit& toolkit_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Playee> playee_;
    // The last picture the player window's video sink was given.
    std::shared_ptr<Picture> picture_;
    std::atomic<Time> position_{0};
    std::atomic<int64_t> framesShown_{0};
    int64_t framesPainted_ = -1;
    bool sliding_ = false;
    Time positionShown_ = -1;
    bool playingShown_ = false;
    int timer_ = 0;
    double speed_ = 0;
};

} // namespace orvik
