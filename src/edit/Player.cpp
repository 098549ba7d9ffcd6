/*
 * Drives a preview player window through one bound playee at a time. A recursive lock guards the
 * playee, the played lists and the transport fields, and both the user-interface thread and an
 * optional refresh thread take it. BuildPlayedList rebuilds the list handed to the window only
 * while dirty_ is set, so binding, list notifications and Refresh just mark it, and the next
 * Start, SetSpeed, PlayLoop or selection mapping rebuilds. Normal play and loops run the graph
 * itself, while fast play and reverse are timed seeks done by the refresh cycle. Play-end events
 * from other threads come back as posted messages.
 */
#include "edit/Player.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "edit/Playee.h"
#include "edit/Questions.h"
#include "edit/TransportCommands.h"
#include "engine/player/PlayerWnd.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/sys/WorkerThread.h"

#include <algorithm>
#include <chrono>

namespace orvik {

namespace {

// A monotonic clock, so the elapsed time of a fast step cannot jump with wall-clock changes.
int64_t SystemMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

Player::Player(std::unique_ptr<PlayerWnd> window, bool startRefreshThread)
    : window_(std::move(window)), nowMs_(SystemMilliseconds),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
    // The end of playback comes on the graph's event thread: post it.
    window_->SetPlayEndedHandler([this] { Post([this] { OnPlayEnded(); }); });
    // The sound warning goes straight through without posting; TellSoundCannotPlay shows it only
    // once a run.
    window_->SetSoundFailedHandler(TellSoundCannotPlay);
    if (startRefreshThread) {
        refresh_ = std::make_unique<WorkerThread>("Player");
        // Each cycle runs RefreshCycle under the lock and then sleeps up to 100 ms, or less if the
        // worker is woken, until a stop is requested.
        refresh_->Start([this](WorkerState& state) {
            while (!state.StopRequested()) {
                RefreshCycle();
                state.WaitForWake(std::chrono::milliseconds(100));
            }
        });
    }
}

// Teardown order matters: the graph is paused under the lock, the refresh thread is joined with
// the lock released, and alive_ is cleared so that messages already handed to the poster do
// nothing.
Player::~Player() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (state_ != stopped && playee_)
            playee_->Pause();
    }
    StopRefreshThread();
    alive_->store(false);
    // Uninstalls the editor hooks only if they still point at this player, leaving another
    // installed player alone.
    if (&EditorHooks::Player() == static_cast<PlayerHooks*>(this))
        EditorHooks::Install(static_cast<PlayerHooks*>(nullptr));
    // Unbinding unsubscribes from the playee's clip list and detaches the window's list before the
    // album playee it may point at is destroyed.
    SetPlayee(static_cast<Playee*>(nullptr));
    albumPlayee_.reset();
    // The window's event thread ends before the window goes.
    window_.reset();
}

// Safe to call twice: the second call finds refresh_ empty.
void Player::StopRefreshThread() {
    if (!refresh_)
        return;
    // The thread takes the lock each cycle: nothing holds it while waiting.
    refresh_->Stop(10000);
    refresh_.reset();
}

void Player::SetPoster(Poster poster) {
    std::lock_guard<std::mutex> hold(postLock_);
    poster_ = std::move(poster);
}

// With a poster installed, the message goes to it wrapped with the shared alive flag, so it is
// dropped if the player is gone when it runs. Without one, it waits in posted_ for PumpMessages.
void Player::Post(std::function<void()> message) {
    std::lock_guard<std::mutex> hold(postLock_);
    if (poster_) {
        std::shared_ptr<std::atomic<bool>> alive = alive_;
        poster_([alive, message = std::move(message)] {
            if (alive->load())
                message();
        });
        return;
    }
    posted_.push_back(std::move(message));
}

// Each message is taken out under postLock_ but run outside it, so a message may post again. Such
// messages run in the same pump, and the loop ends only when the queue is empty.
int Player::PumpMessages() {
    int ran = 0;
    for (;;) {
        std::function<void()> message;
        {
            std::lock_guard<std::mutex> hold(postLock_);
            if (posted_.empty())
                break;
            message = std::move(posted_.front());
            posted_.pop_front();
        }
        message();
        ++ran;
    }
    return ran;
}

// The view is published before stateChanged runs, so a handler that reads CurrentView already sees
// the new state.
void Player::SetState(int state) {
    state_ = state;
    Publish();
    if (stateChanged)
        stateChanged(state);
}

// Each change makes a new View, and readers keep whatever snapshot they loaded, so a snapshot
// never changes under them.
void Player::Publish() {
    auto view = std::make_shared<View>();
    view->state = state_;
    view->hasItem = playee_ != nullptr;
    view->itemId = playee_ ? playee_->Id() : 0;
    view_.store(std::move(view));
}

bool Player::SetPlayee(int32_t id) {
    Playee* playee = Playee::Find(id);
    if (!playee) {
        LogMessage("Player::SetPlayee: playee not found\n");
        return false;
    }
    SetPlayee(playee);
    return true;
}

// Rebinding the same playee does nothing only when its selectionOnly flag matches the one recorded
// at the last bind or build and nothing is dirty. A toggled flag or a changed list forces a full
// rebind.
void Player::SetPlayee(Playee* playee) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!window_) {
        LogMessage("SetPlayee::No _player_wnd\n");
        return;
    }
    if (playee && playee == playee_ && playee->selectionOnly == playeeSelectionOnly_ && !dirty_)
        return;
    if (playee_) {
        if (ClipList* list = playee_->GetClipList())
            list->Unsubscribe(this);
        playee_->Bind(nullptr);
    }
    playee_ = playee;
    Publish();
    // Any new binding is dirty, so the next BuildPlayedList builds its played list even when the
    // window already had one.
    dirty_ = true;
    if (!playee_) {
        window_->SetClipList(nullptr);
        played_ = nullptr;
        selection_ = nullptr;
        duration_ = 0;
        return;
    }
    playee_->Bind(this);
    if (ClipList* list = playee_->GetClipList())
        list->Subscribe(this);
    // Recorded here and again at each build, so the early return above can notice a later flip of
    // selectionOnly.
    playeeSelectionOnly_ = playee_->selectionOnly;
    duration_ = playee_->GetDuration();
}

// A change to the bound playee's clip list only marks the player dirty; the rebuild waits for the
// next call that builds.
void Player::Update(Notifier*) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    dirty_ = true;
}

void Player::BuildPlayedList() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!dirty_ || !playee_)
        return;
    // Stamps the playee with a fresh global play generation at every real rebuild.
    playee_->generation = ++TheServices().playGeneration;
    ClipList* list = playee_->GetClipList();
    RefPtr<ClipList> played(new ClipList);
    // In selection mode, the played list is built from a copy of the selected clips rather than
    // from the whole list.
    if (list && (playee_->selectionOnly || playee_->playFlag)) {
        RefPtr<ClipList> selection(new ClipList);
        list->Relink();
        selection->CreateSelectedList(*list, false, false);
        // Each copy remembers the clip it was copied from.
        for (const RefPtr<Clip>& copy : selection->GetClips())
            if (Clip* original = copy->GetPartner())
                copy->SetOriginalSequence(original->GetSequence());
        // Partner links are cleared on both lists once the original sequences are saved. From then
        // on, the two lists are tied only by GetOriginalSequence.
        for (const RefPtr<Clip>& clip : list->GetClips())
            clip->SetPartner(nullptr);
        for (const RefPtr<Clip>& copy : selection->GetClips())
            copy->SetPartner(nullptr);
        selection->Relink();
        played->CopySelection(*selection, false, true);
        selection_ = selection;
    } else if (list) {
        played->CopySelection(*list, false, true);
        // Without selection mode, the selection field points at the playee's own list, not a copy.
        selection_ = list;
    } else {
        selection_ = nullptr;
    }
    played_ = played;
    playeeSelectionOnly_ = playee_->selectionOnly;
    window_->SetClipList(played_.get());
    dirty_ = false;
    // The duration follows the played list, so in selection mode it is the length of the selection
    // copy.
    duration_ = played_->GetEnd();
    ShowPosition(playee_->GetPosition());
}

void Player::SetSpeed(double speed) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    BuildPlayedList();
    if (state_ != stopped)
        StopPlaying();
    speed_ = speed;
    // fastFactor_ is nonzero for any speed other than 1.0, which makes Start use timed seeks
    // instead of graph play. For example, 10 gives fastPlaying and -10 gives fastReversing. A
    // speed between 0 and 1 keeps the playing state but still steps by seeks.
    fastFactor_ = speed != 1.0 ? speed : 0;
    fastStartTime_ = 0;
    if (playee_)
        playee_->SetRate(1.0);
}

void Player::Start() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The next state is chosen from speed_ before the rebuild, so a rebuild cannot change which
    // kind of play starts.
    int next = speed_ < 0 ? fastReversing : speed_ > 1.0 ? fastPlaying : playing;
    BuildPlayedList();
    if (!playee_)
        return;
    if (fastFactor_ != 0) {
        fastStartTime_ = nowMs_();
        fastStartPosition_ = playee_->GetPosition();
        // A fastStartTime_ of 0 means no fast play is running, so a clock reading of exactly 0 is
        // moved to 1.
        if (fastStartTime_ == 0)
            fastStartTime_ = 1;
    } else {
        playee_->Play();
    }
    SetState(next);
}

void Player::StopPlaying() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (state_ == stopped)
        return;
    if (playee_) {
        playee_->Pause();
        // After a fast step, the position is already the last seek, so only graph play needs its
        // position refreshed.
        if (fastStartTime_ == 0)
            playee_->RefreshPosition();
        ShowPosition(playee_->GetPosition());
    }
    fastStartTime_ = 0;
    SetState(stopped);
    // SetSpeed does not call back into StopPlaying here, because the state is already stopped. It
    // resets the speed to normal and the graph rate to 1.0.
    SetSpeed(1.0);
}

Time Player::Stop() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    StopPlaying();
    return playee_ ? playee_->GetPosition() : 0;
}

void Player::PlayLoop() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    StopPlaying();
    BuildPlayedList();
    if (!playee_)
        return;
    playee_->Play();
    SetState(looping);
}

// Moving the position always stops play first. position_ is kept for GetPosition when no playee is
// bound.
void Player::SetPosition(Time position) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (state_ != stopped)
        StopPlaying();
    if (playee_)
        playee_->Seek(position);
    position_ = position;
    ShowPosition(position);
}

Time Player::GetPosition() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return playee_ ? playee_->GetPosition() : position_;
}

void Player::OnPlayEnded() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!playee_)
        return;
    // A loop restarts from the start without changing state; other endings stop through
    // StopCommand.
    if (state_ == looping) {
        playee_->Seek(0);
        playee_->Play();
        return;
    }
    if (state_ == stopped)
        return;
    // A fast reverse ends at the start and stays there.
    if (state_ == fastReversing)
        playee_->Seek(0);
    else
        playee_->GoToEnd();
    StopCommand().Execute();
}

// The target moves by frames per second × factor × elapsed seconds from where fast play began. At
// 25 fps, factor 10 and 400 ms, that is 100 frames on from fastStartPosition_, clamped to the
// range 0 to duration-1.
void Player::FastStep() {
    int64_t elapsed = nowMs_() - fastStartTime_;
    double rate = Timecode::GetFramesPerSecond();
    Time frames = static_cast<Time>(rate * fastFactor_ * static_cast<double>(elapsed) * 0.001);
    Time last = std::max<Time>(duration_ - 1, 0);
    Time position = std::clamp<Time>(fastStartPosition_ + frames, 0, last);
    playee_->Seek(position);
    if (PlayerWnd* window = window_.get())
        window->GetState();
    // Reaching either end clears fastStartTime_ so no further steps run, and the end is posted to
    // the user-interface thread rather than handled under this cycle.
    if ((fastFactor_ < 0 && position <= 0) || (fastFactor_ > 0 && position >= last)) {
        fastStartTime_ = 0;
        Post([this] { OnPlayEnded(); });
    }
}

void Player::RefreshCycle() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!playee_)
        return;
    // The refresh never rebuilds: a pending reload waits for the
    // user-interface thread.
    if (fastStartTime_ != 0) {
        // No step is taken while the window reports a nonzero ReloadLevel, so seeks never land on
        // a half-loaded list.
        if (!dirty_ && window_->ReloadLevel() == 0)
            FastStep();
    } else if (state_ == playing || state_ == looping) {
        if (!dirty_)
            playee_->RefreshPosition();
    }
    ShowPosition(playee_->GetPosition());
}

// Repeats of the last shown position are skipped. lastShown_ starts at -1 so that even position 0
// is shown the first time.
void Player::ShowPosition(Time position) {
    if (position == lastShown_)
        return;
    lastShown_ = position;
    if (positionShown)
        positionShown(position);
    if (playee_ && playee_->positionChanged)
        playee_->positionChanged(position);
}

// Maps a position in the playee's full list to the matching point in the selection copy. For
// example, a clip starting at 200 whose copy starts at 50 maps position 230 to 80. If no clip is
// at the position, the answer is 0; if the clip has no copy, the position comes back unchanged.
Time Player::GetSelectedPosition(Time position) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!playee_ || !(playee_->selectionOnly || playee_->playFlag))
        return position;
    BuildPlayedList();
    ClipList* list = playee_->GetClipList();
    if (!list || !selection_)
        return position;
    list->GetEnd();
    Clip* clip = list->FindAt(position);
    if (!clip) {
        LogMessage("Player::GetSelectedPosition: unselected clip %d not found\n", position);
        list->Dump();
        LogMessage("selected_cliplist\n");
        selection_->Dump();
        return 0;
    }
    for (const RefPtr<Clip>& copy : selection_->GetClips())
        if (copy->GetOriginalSequence() == clip->GetSequence())
            return copy->GetStart() + (position - clip->GetStart());
    LogMessage("Player::GetSelectedPosition: selected pos: %d not found\n", position);
    return position;
}

// The reverse of GetSelectedPosition, using the current selection copy without rebuilding it. Any
// clip that cannot be found leaves the position unchanged.
Time Player::GetUnselectedPosition(Time position) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!playee_ || !(playee_->selectionOnly || playee_->playFlag))
        return position;
    ClipList* list = playee_->GetClipList();
    if (!list || !selection_)
        return position;
    selection_->GetEnd();
    Clip* copy = selection_->FindAt(position);
    if (!copy) {
        LogMessage("Player::GetUnselectedPosition: selected clip not found\n");
        return position;
    }
    list->GetEnd();
    for (const RefPtr<Clip>& clip : list->GetClips())
        if (clip->GetSequence() == copy->GetOriginalSequence())
            return clip->GetStart() + (position - copy->GetStart());
    LogMessage("Player::GetUnselectedPosition: unselected clip not found\n");
    return position;
}

// ---- PlayerHooks ----

PlayingItem Player::Playing() const {
    // Reads only the published view, so it never waits on the lock during a fast step.
    std::shared_ptr<const View> view = CurrentView();
    if (view->state == stopped || !view->hasItem)
        return PlayingItem::none;
    if (view->itemId == Playee::kMovieId)
        return PlayingItem::movie;
    if (view->itemId == Playee::kAlbumId)
        return PlayingItem::album;
    return PlayingItem::tool;
}

PlayerSnapshot Player::GetState() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    PlayerSnapshot state;
    if (playee_) {
        state.itemId = playee_->Id();
        state.option = playee_->selectionOnly ? 1 : 0;
        state.position = playee_->GetPosition();
        state.counter = playee_->PlayHint();
    }
    return state;
}

// selectionOnly and the play hint are set before SetPlayee, so its same-playee check compares
// against the restored flag. An unknown item id leaves the player stopped and unchanged.
void Player::RestoreState(const PlayerSnapshot& state) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    StopPlaying();
    Playee* playee = Playee::Find(state.itemId);
    if (!playee)
        return;
    playee->selectionOnly = state.option != 0;
    playee->SetPlayHint(state.counter);
    SetPlayee(playee);
    playee->SetStoredPosition(state.position);
    SetPosition(state.position);
}

void Player::ShowMovieAt(Time time) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Playee* movie = Playee::Find(Playee::kMovieId)) {
        if (playee_ != movie)
            SetPlayee(movie);
        // A negative time only brings the movie up, keeping its current position.
        if (time >= 0)
            SetPosition(time);
    }
}

void Player::Refresh() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    StopPlaying();
    dirty_ = true;
}

void Player::SetAlbumItem(ClipList* scenes, SourceTape*, Time position, bool makeCurrent) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A new album playee is made when there is none or when Find no longer reaches the album id;
    // otherwise the existing one just takes the new scenes.
    if (!albumPlayee_ || !Playee::Find(Playee::kAlbumId))
        albumPlayee_ = std::make_unique<Playee>(Playee::kAlbumId, scenes);
    else
        albumPlayee_->SetClipList(scenes);
    albumPlayee_->SetStoredPosition(position);
    // When the album is already current, its changed scenes force a rebuild at the next build.
    if (playee_ == albumPlayee_.get())
        dirty_ = true;
    if (makeCurrent) {
        SetPlayee(albumPlayee_.get());
        SetPosition(position);
    }
}

void Player::ClearCurrentItem() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    StopPlaying();
    SetPlayee(static_cast<Playee*>(nullptr));
}

bool Player::AlbumIsCurrent() const {
    std::shared_ptr<const View> view = CurrentView();
    return view->hasItem && view->itemId == Playee::kAlbumId;
}

Time Player::AlbumPosition() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return albumPlayee_ ? albumPlayee_->GetPosition() : 0;
}

} // namespace orvik
