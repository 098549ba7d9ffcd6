/*
 * Keeps each playee registered in the process-wide list in the services record and forwards
 * playback requests to the window of the player it is bound to. The constructor adds this playee
 * to the list; the destructor unbinds it from its player, if that player still points at it, and
 * removes it. While the playee is unbound, positions and durations come from its stored position
 * and its clip list. While it is bound, positions are converted between the whole list and the
 * list the player builds, using the player's GetSelectedPosition and GetUnselectedPosition.
 */
#include "edit/Playee.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "edit/Player.h"
#include "engine/player/PlayerWnd.h"
#include "model/ClipList.h"

#include <algorithm>

namespace orvik {

Playee::Playee(int32_t id, ClipList* list) : id_(id), list_(list) {
    std::vector<Playee*>& playees = TheServices().playees;
    // A duplicate id is logged but still registered; Find then returns the one registered first.
    if (std::any_of(playees.begin(), playees.end(), [id](Playee* p) { return p->Id() == id; }))
        LogMessage("Playee: duplicate registration\n");
    playees.push_back(this);
}

Playee::~Playee() {
    // The player is cleared only when it still plays this playee, so that it is not left pointing
    // at a destroyed object.
    if (player_ && player_->GetPlayee() == this)
        player_->SetPlayee(static_cast<Playee*>(nullptr));
    std::vector<Playee*>& playees = TheServices().playees;
    auto it = std::find(playees.begin(), playees.end(), this);
    if (it == playees.end())
        LogMessage("~Playee: not registered\n");
    else
        playees.erase(it);
}

Playee* Playee::Find(int32_t id) {
    for (Playee* p : TheServices().playees)
        if (p->Id() == id)
            return p;
    return nullptr;
}

void Playee::SetClipList(ClipList* list) {
    list_ = list;
    // Only the player's current playee marks the player dirty; other players are not disturbed.
    if (player_ && player_->GetPlayee() == this)
        player_->MarkDirty();
}

PlayerWnd* Playee::Window() const {
    return player_ ? player_->Window() : nullptr;
}

void Playee::Bind(Player* player) {
    player_ = player;
}

Time Playee::RefreshPosition() {
    PlayerWnd* window = Window();
    // The window is read only when its reload level is 0 and it is ready; otherwise the stored
    // position is returned. Unlike GetLivePosition, this also stores what it read.
    if (window && window->ReloadLevel() == 0 && window->IsReady())
        position_ = player_->GetUnselectedPosition(window->GetPosition());
    return position_;
}

Time Playee::GetLivePosition() {
    PlayerWnd* window = Window();
    if (window && window->ReloadLevel() == 0 && window->IsReady())
        return player_->GetUnselectedPosition(window->GetPosition());
    return position_;
}

Time Playee::GetDuration() {
    // Uses the window's list duration when the window has a clip list, then this playee's list
    // end, otherwise 0.
    if (PlayerWnd* window = Window(); window && window->GetClipList())
        return window->ListDuration();
    return list_ ? list_->GetEnd() : 0;
}

void Playee::SetRate(double rate) {
    if (PlayerWnd* window = Window())
        window->SetRate(rate);
}

void Playee::SetPlayHint(int hint) {
    playHint_ = hint;
    if (PlayerWnd* window = Window())
        window->SetPlayHint(hint);
}

void Playee::Seek(Time position) {
    // Stored even when unbound, so GetPosition reports the requested time.
    position_ = position;
    if (PlayerWnd* window = Window()) {
        // Holds the player's lock while the played list is rebuilt and the position is mapped into
        // it.
        std::lock_guard<std::recursive_mutex> hold(player_->Lock());
        player_->BuildPlayedList();
        window->SetPosition(player_->GetSelectedPosition(position));
    }
}

void Playee::Play() {
    if (PlayerWnd* window = Window())
        window->Play();
}

void Playee::Pause() {
    if (PlayerWnd* window = Window())
        window->Pause();
}

void Playee::Stop() {
    if (PlayerWnd* window = Window())
        window->Stop();
}

void Playee::GoToEnd() {
    PlayerWnd* window = Window();
    if (!window) {
        // Unbound, it goes to the last unit before the list end, clamped at 0: an end of 5000
        // gives 4999, an empty list gives 0.
        position_ = std::max<Time>((list_ ? list_->GetEnd() : 0) - 1, 0);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(player_->Lock());
    player_->BuildPlayedList();
    Time end = std::max<Time>(window->ListDuration() - 1, 0);
    window->SetPosition(end);
    // The window gets the position in the built list, but the stored position is mapped back to
    // the whole list.
    position_ = player_->GetUnselectedPosition(end);
}

} // namespace orvik
