/*
 * Drives a lazily created MultiAviPlayer board player through the Playee interface. Every
 * transport call goes through Board(), which creates the board player when there is none; Release
 * switches its output off, halts it and destroys it, on unbinding and on destruction. The position
 * is cached and is refreshed from the board's status whenever a board exists. While the player
 * plays, Poll notices that the board has stopped and tells the player that playing ended.
 */
#include "edit/VideoPlayee.h"

#include "base/Timecode.h"
#include "edit/MultiAviPlayer.h"
#include "edit/Player.h"
#include "model/ClipList.h"
#include "platform/board/BoardPlayer.h"

#include <algorithm>

namespace orvik {

VideoPlayee::VideoPlayee(ClipList* list) : Playee(kId, list) {}

VideoPlayee::~VideoPlayee() {
    Release();
}

MultiAviPlayer& VideoPlayee::Board() {
    if (!board_)
        board_ = std::make_unique<MultiAviPlayer>();
    return *board_;
}

void VideoPlayee::Release() {
    if (!board_)
        return;
    board_->DisableOutput();
    board_->Halt();
    board_.reset();
}

void VideoPlayee::Bind(Player* player) {
    // Binding to null releases the board before the base class unbinds.
    if (!player)
        Release();
    Playee::Bind(player);
}

Time VideoPlayee::RefreshPosition() {
    // Without a board, the last cached or sought position is returned.
    if (board_)
        position_ = Timecode::FromMilliseconds(board_->QueryStatus(board::kStatusPosition));
    return position_;
}

Time VideoPlayee::GetLivePosition() {
    return RefreshPosition();
}

Time VideoPlayee::GetDuration() {
    // Without a clip list the duration is 0.
    return list_ ? list_->GetEnd() : 0;
}

void VideoPlayee::SetPlayHint(int hint) {
    playHint_ = hint;
    Board().SetMode(hint);
}

void VideoPlayee::Seek(Time position) {
    position_ = position;
    Board().Seek(Timecode::ToMilliseconds(position), playHint_);
}

void VideoPlayee::Play() {
    Board().Play();
}

void VideoPlayee::Pause() {
    Board().Pause();
}

void VideoPlayee::Stop() {
    // Stop only pauses the board, so its position stays where it was.
    Board().Pause();
}

void VideoPlayee::GoToEnd() {
    // Seeks to the last frame, never below 0: a duration of 250 seeks to 249, and a duration of 0
    // seeks to 0.
    Seek(std::max<Time>(GetDuration() - 1, 0));
}

bool VideoPlayee::LoadFile(const std::string& path) {
    MultiAviPlayer& board = Board();
    board.Prepare();
    board.ListReset();
    bool pictures = board.AddFile(path, MultiAviPlayer::kPictures);
    // A file without sound plays its pictures alone.
    board.AddFile(path, MultiAviPlayer::kSound);
    // Only the picture list decides success; a failed sound list is ignored.
    if (!pictures)
        return false;
    board.Seek(0, playHint_);
    board.EnableOutput();
    return true;
}

void VideoPlayee::WindowChanged() {
    if (board_)
        board_->RefreshWindow();
}

bool VideoPlayee::Poll() {
    // Returns false when there is no board or the board still reports playing.
    if (!board_ || board_->QueryStatus(board::kStatusMode) == board::kModePlaying)
        return false;
    // The player is told only when it is not already stopped, but true is returned either way.
    if (player_ && player_->GetTransportState() != Player::stopped)
        player_->OnPlayEnded();
    return true;
}

} // namespace orvik
