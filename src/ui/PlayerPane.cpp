/*
 * Shows the movie preview and its transport. A Player drives a PlayerWnd whose video sink copies
 * each frame into a shared Picture on the graph's streaming thread, while a timer on the
 * user-interface thread repaints when the frame count or position has moved and reports position
 * and play-state changes. The position bar under the picture maps x to time and back through
 * SliderRect, so painting, dragging and seeking agree. Every transport call stops the player first
 * and ends with Poll, so listeners hear of the new state at once rather than on the next tick.
 */
#include "ui/PlayerPane.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "edit/Playee.h"
#include "edit/Player.h"
#include "engine/player/PlayerWnd.h"
#include "model/ClipList.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/StockFilters.h"
#include "ui/MoviePanes.h"

#include <algorithm>
#include <cmath>

namespace orvik {

namespace {

// How often the display looks for a new picture and position (ms).
constexpr int kPollMs = 30;

} // namespace

// The window is fully wired before the Player takes it over, and the timer starts last, once
// player_ and playee_ exist for Poll to use.
PlayerPane::PlayerPane(gui::Toolkit& toolkit, ClipList* movieList)
    : toolkit_(toolkit), picture_(std::make_shared<Picture>()) {
    auto window = std::make_unique<PlayerWnd>(2);
    window->SetGraphPreparer([](mf::FilterGraph& graph) {
        graph.SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
    });
    // Runs on the graph's streaming thread: the picture is copied under its
    // own lock and drawn by the user-interface thread.
    std::shared_ptr<Picture> picture = picture_;
    // The sink keeps the Picture alive through its own shared pointer, but reaches the frame
    // counter through a raw pointer into this pane, so the pane must outlive the sink.
    std::atomic<int64_t>* shown = &framesShown_;
    window->SetVideoSink([picture, shown](const PlayerWnd::VideoFrame& frame) {
        std::lock_guard<std::mutex> hold(picture->lock);
        // Rows are always stored top-down: a bottom-up frame is read from its last row first. The
        // first three bytes of each source pixel are taken in reverse order to give R, G, B, and
        // bytesPerPixel skips any bytes after them.
        picture->rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
        for (int y = 0; y < frame.height; ++y) {
            const uint8_t* row =
                frame.bits + frame.stride * (frame.topDown ? y : frame.height - 1 - y);
            uint8_t* out = picture->rgb.data() + static_cast<size_t>(y) * frame.width * 3;
            for (int x = 0; x < frame.width; ++x) {
                out[3 * x] = row[frame.bytesPerPixel * x + 2];
                out[3 * x + 1] = row[frame.bytesPerPixel * x + 1];
                out[3 * x + 2] = row[frame.bytesPerPixel * x];
            }
        }
        picture->width = frame.width;
        picture->height = frame.height;
        // Only the count changes what Poll sees; it compares counts, not pixels, to decide on a
        // repaint.
        shown->fetch_add(1);
    });
    // A rebuilt graph brings a new video window, so it has to be placed in the pane again.
    window->SetRebuiltHandler([this] { PlaceVideo(); });
    // Standing still, the window shows the frame at the position itself.
    window->SetSeekNudge(1);
    player_ = std::make_unique<Player>(std::move(window));
    player_->SetPoster(
        [&toolkit](std::function<void()> message) { toolkit.Post(std::move(message)); });
    // Told on the refresh thread: the display's timer picks it up.
    player_->positionShown = [this](Time position) { position_.store(position); };
    playee_ = std::make_unique<Playee>(Playee::kMovieId, movieList);
    player_->SetPlayee(playee_.get());
    timer_ = toolkit_.StartTimer(kPollMs, [this] { Poll(); });
}

// Teardown runs roughly in reverse of construction: the timer stops first so Poll cannot reach a
// half-destroyed player, positionShown is cleared because it captures this, and the player goes
// before the playee it was given.
PlayerPane::~PlayerPane() {
    toolkit_.StopTimer(timer_);
    player_->StopPlaying();
    // The sink uses this pane's counter: the graph lets go of it first.
    player_->Window()->SetVideoSink(nullptr);
    player_->positionShown = nullptr;
    player_->SetPlayee(static_cast<Playee*>(nullptr));
    player_.reset();
    playee_.reset();
}

// The graph's window is placed only once the sink has a picture; its height is the pane's less the
// bar, floored at 0 so a pane shorter than the bar gives an empty window.
void PlayerPane::PlaceVideo() {
    mf::FilterGraph* graph = player_->Window()->Graph();
    if (graph && player_->Window()->HasVideoSinkPicture())
        graph->Window().SetWindowPosition(0, 0, Width(), std::max(Height() - kBarHeight, 0));
}

// Unlike PlaceVideo, this places the window whenever a graph exists, using the new size passed in.
void PlayerPane::Resized(int width, int height) {
    if (mf::FilterGraph* graph = player_->Window()->Graph())
        graph->Window().SetWindowPosition(0, 0, width, std::max(height - kBarHeight, 0));
}

// framesPainted_ and positionShown_ start at -1, so the first poll always repaints and reports the
// position; playingShown_ starts false, so stateChanged is first told only when playing begins.
void PlayerPane::Poll() {
    int64_t frames = framesShown_.load();
    if (frames != framesPainted_) {
        framesPainted_ = frames;
        Invalidate();
    }
    Time position = position_.load();
    if (position != positionShown_) {
        positionShown_ = position;
        Invalidate();
        if (positionChanged)
            positionChanged(position);
    }
    bool playing = IsPlaying();
    if (playing != playingShown_) {
        playingShown_ = playing;
        if (stateChanged)
            stateChanged(playing);
    }
}

void PlayerPane::Paint(gui::Canvas& canvas, int width, int height) {
    const int videoHeight = std::max(height - kBarHeight, 0);
    canvas.Fill({0, 0, width, videoHeight}, look::kVideoBlack);
    {
        std::lock_guard<std::mutex> hold(picture_->lock);
        if (picture_->width > 0 && videoHeight > 0) {
            // The picture keeps its shape inside the video window.
            double scale =
                std::min(double(width) / picture_->width, double(videoHeight) / picture_->height);
            int w = static_cast<int>(picture_->width * scale);
            int h = static_cast<int>(picture_->height * scale);
            canvas.Image({(width - w) / 2, (videoHeight - h) / 2, w, h}, picture_->rgb.data(),
                         picture_->width, picture_->height, picture_->width * 3);
        }
    }
    // The position bar: the slider's track, its thumb at the position, and
    // the timecode.
    canvas.Fill({0, videoHeight, width, kBarHeight}, look::kRuler);
    const gui::Rect track = SliderRect(width, height);
    // The track is drawn as a 3-pixel line through its middle; the thumb is 7 pixels wide, centred
    // on the position's x.
    canvas.Fill({track.x, track.y + track.h / 2 - 1, track.w, 3}, look::kDimText);
    const Time position = position_.load();
    const int x = XOfPosition(position);
    canvas.Fill({x - 3, track.y, 7, track.h}, look::kScrubber);
    // The timecode sits right-aligned in the last kTimecodeWidth pixels, 4 pixels in from the
    // edge.
    canvas.Text({width - kTimecodeWidth, videoHeight, kTimecodeWidth - 4, kBarHeight},
                Timecode::Format(position), look::kText, gui::Canvas::right);
}

// For a 400 by 300 pane: x 8, y 283, width 400 - 90 - 16 = 294, height 14. The width never drops
// below 1.
gui::Rect PlayerPane::SliderRect(int width, int height) {
    return {8, std::max(height - kBarHeight, 0) + 3, std::max(width - kTimecodeWidth - 16, 1),
            kBarHeight - 6};
}

Time PlayerPane::Duration() const {
    ClipList* list = playee_->GetClipList();
    return list ? list->GetEnd() : 0;
}

// The track's two ends map to frame 0 and the last frame, duration - 1. With track.x 8, width 101
// and duration 1001, x 58 gives at 50 and position round(50 * 1000 / 100) = 500. A movie of one
// frame or less, or a track one pixel wide, gives 0.
Time PlayerPane::PositionAtX(int x) const {
    const gui::Rect track = SliderRect(Width(), Height());
    const Time duration = Duration();
    if (duration <= 1 || track.w <= 1)
        return 0;
    const int at = std::clamp(x - track.x, 0, track.w - 1);
    return static_cast<Time>(std::lround(double(at) * (duration - 1) / (track.w - 1)));
}

// The inverse of PositionAtX: position 500 in the same case gives 8 + round(500 * 100 / 1000) =
// 58. Positions past the end are pinned to the last frame.
int PlayerPane::XOfPosition(Time position) const {
    const gui::Rect track = SliderRect(Width(), Height());
    const Time duration = Duration();
    if (duration <= 1 || track.w <= 1)
        return track.x;
    const Time p = std::clamp<Time>(position, 0, duration - 1);
    return track.x + static_cast<int>(std::lround(double(p) * (track.w - 1) / (duration - 1)));
}

void PlayerPane::Mouse(const gui::MouseEvent& e) {
    // A double click on the picture area goes to fullScreen and never seeks.
    if (e.type == gui::MouseEvent::doubleClick && e.left && e.y < Height() - kBarHeight) {
        if (fullScreen)
            fullScreen();
        return;
    }
    if (e.type == gui::MouseEvent::press) {
        // Only a left press on the bar starts a drag; any other press ends here, and moves and
        // releases are ignored until a drag has begun.
        sliding_ = e.left && e.y >= Height() - kBarHeight;
        if (!sliding_)
            return;
    } else if (!sliding_) {
        return;
    }
    if (e.type == gui::MouseEvent::release)
        sliding_ = false;
    const Time position = PositionAtX(e.x);
    // A move that lands on the position already shown seeks nothing; a press or release always
    // seeks, and a release also ends the drag.
    if (position != position_.load() || e.type != gui::MouseEvent::move)
        Seek(position);
}

bool PlayerPane::LastFrame(int& width, int& height, double& brightness) const {
    std::lock_guard<std::mutex> hold(picture_->lock);
    width = picture_->width;
    height = picture_->height;
    if (picture_->rgb.empty())
        return false;
    uint64_t sum = 0;
    for (uint8_t v : picture_->rgb)
        sum += v;
    // The mean is over every byte of all three channels, so it lies between 0 and 255. On an empty
    // picture width and height are still set but brightness is left untouched.
    brightness = double(sum) / picture_->rgb.size();
    return true;
}

bool PlayerPane::LastPicture(std::vector<uint8_t>& rgb, int& width, int& height) const {
    std::lock_guard<std::mutex> hold(picture_->lock);
    // The bytes are copied under the lock, so the caller's copy cannot change while the sink
    // writes the next frame.
    rgb = picture_->rgb;
    width = picture_->width;
    height = picture_->height;
    return !rgb.empty();
}

bool PlayerPane::IsPlaying() const {
    return player_->GetTransportState() != Player::stopped;
}

bool PlayerPane::StopToPlay(bool selection) {
    player_->StopPlaying();
    ClipList* list = playee_->GetClipList();
    // A missing or empty movie leaves the player stopped and returns false, so no caller starts
    // playing.
    if (!list || list->IsEmpty())
        return false;
    playee_->selectionOnly = selection;
    player_->MarkDirty();
    return true;
}

void PlayerPane::StartPlaying(double speed, bool selection) {
    if (!StopToPlay(selection))
        return;
    speed_ = speed;
    player_->SetSpeed(speed);
    player_->Start();
    // An error the window recorded is logged only; the call goes on to Poll either way.
    if (!player_->Window()->LastError().empty())
        LogMessage("Player: %s\n", player_->Window()->LastError().c_str());
    Poll();
}

void PlayerPane::Play() {
    StartPlaying(1.0, false);
}

void PlayerPane::PlaySelection() {
    StartPlaying(1.0, true);
}

void PlayerPane::PlayLoop(bool selection) {
    if (!StopToPlay(selection))
        return;
    player_->PlayLoop();
    Poll();
}

bool PlayerPane::IsLooping() const {
    return player_->GetTransportState() == Player::looping;
}

void PlayerPane::FastPlay() {
    StartPlaying(player_->FastSpeed(), false);
}

void PlayerPane::FastReverse() {
    StartPlaying(-player_->FastSpeed(), false);
}

// J and L double the speed while it already plays that way: forward at 1, L gives 2, then 4,
// clamped to FastSpeed. Pressing the other way, or pressing while stopped, starts at normal speed
// in that direction.
void PlayerPane::Shuttle(int direction) {
    const double fast = player_->FastSpeed();
    const double now = Speed();
    double speed = direction > 0 ? 1.0 : -1.0;
    if (now != 0 && (now > 0) == (direction > 0))
        speed = std::clamp(now * 2, -fast, fast);
    StartPlaying(speed, false);
}

bool PlayerPane::KeyDown(int key, uint32_t modifiers) {
    // Keys with Control or Alt are not handled here, so they return false and are left for whoever
    // handles them next.
    if (modifiers & (gui::kControl | gui::kAlt))
        return false;
    switch (key) {
    case 'J':
        Shuttle(-1);
        return true;
    case 'K':
        Stop();
        return true;
    case 'L':
        Shuttle(1);
        return true;
    case gui::kKeyLeft:
        Step(-1);
        return true;
    case gui::kKeyRight:
        Step(1);
        return true;
    case gui::kKeyHome:
        Seek(0);
        return true;
    case gui::kKeyEnd:
        // The last frame is Duration() - 1, or 0 for an empty movie.
        Seek(std::max<Time>(Duration() - 1, 0));
        return true;
    case 'F':
        if (fullScreen)
            fullScreen();
        return true;
    default:
        return false;
    }
}

void PlayerPane::Stop() {
    player_->StopPlaying();
    Poll();
}

void PlayerPane::Step(int frames) {
    player_->StopPlaying();
    // Steps from the player's own position, not position_, and is floored at frame 0; Seek stops
    // the player again and refreshes the display.
    Seek(std::max<Time>(player_->GetPosition() + frames, 0));
}

void PlayerPane::Seek(Time position) {
    player_->StopPlaying();
    ClipList* list = playee_->GetClipList();
    if (!list || list->IsEmpty())
        return;
    player_->SetPosition(position);
    // Storing the position here moves the bar at once instead of waiting for the player to report
    // it.
    position_.store(position);
    Poll();
}

} // namespace orvik
