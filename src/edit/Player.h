#pragma once

#include "base/RefPtr.h"
#include "base/Subscriber.h"
#include "base/Time.h"
#include "edit/EditorHooks.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class ClipList;
class Playee;
class PlayerWnd;
class WorkerThread;

// The preview player's transport: it binds one playee at a time to its
// player window, plays, stops, fast-plays and fast-reverses (timed seeks on
// a graph that always runs at normal rate), loops, steps, keeps the
// position display current with its refresh thread, and maps positions
// between the whole movie and the copy of its selection. The transport
// commands go through the undo history; the editing commands reach the
// player through its hooks.
//
// The user-interface thread calls everything; the refresh thread shows
// positions and does the fast steps under the same recursive lock, which
// guards what changes the graph and the current item. What the player is
// doing (its transport state and current item) is also published whole on
// each change as an immutable View: whoever only looks takes that, on any
// thread, and never waits for the lock (which a fast step holds while it
// seeks). What the graph's event thread and the refresh thread report
// reaches the user-interface thread as posted messages (PumpMessages runs
// them, or the installed poster hands them to the desktop's event loop).
class Player : public PlayerHooks, public Subscriber {
public:
    enum State { stopped = 0, playing = 1, fastPlaying = 2, fastReversing = 3, looping = 4 };

    // What the player is doing, as last published (under the lock, at each
    // change of the state or the current item). Never changed once made.
    struct View {
        int state = stopped;
        bool hasItem = false; // a playee is current
        int32_t itemId = 0;   // its id
    };

    // `window` is owned by the player. Without `startRefreshThread` the
    // refresh cycle runs only when RefreshCycle is called (tests turn it
    // by hand with their own clock).
    explicit Player(std::unique_ptr<PlayerWnd> window, bool startRefreshThread = true);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    PlayerWnd* Window() { return window_.get(); }
    Playee* GetPlayee() const { return playee_; }

    bool SetPlayee(int32_t id);
    void SetPlayee(Playee* playee);
    void BuildPlayedList();
    void SetSpeed(double speed);
    void Start();
    void StopPlaying();
    void PlayLoop();
    void SetPosition(Time position);
    Time GetSelectedPosition(Time position);
    Time GetUnselectedPosition(Time position);

    int GetTransportState() const { return CurrentView()->state; }
    // Any thread; the view stays valid as long as it is held.
    std::shared_ptr<const View> CurrentView() const { return view_.load(); }
    Time GetPosition();
    Time GetDuration() const { return duration_; }
    double FastSpeed() const { return fastSpeed_; }
    bool IsDirty() const { return dirty_; }
    void MarkDirty() { dirty_ = true; }
    // The list handed to the window, and the copy of the selection.
    ClipList* PlayedList() const { return played_.get(); }
    ClipList* SelectionCopy() const { return selection_.get(); }

    // Handling of the posted messages.
    void OnPlayEnded();
    // One refresh cycle: the fast step or the position refresh, then the
    // display.
    void RefreshCycle();

    // The clock of the fast steps, in milliseconds (the system's by default).
    void SetClock(std::function<int64_t()> nowMs) { nowMs_ = std::move(nowMs); }
    using Poster = std::function<void(std::function<void()>)>;
    void SetPoster(Poster poster);
    // Runs the posted messages; answers how many ran.
    int PumpMessages();
    // Told when the shown position changes (position, timecode).
    std::function<void(Time)> positionShown;
    // Told when the player's state changes (buttons).
    std::function<void(int)> stateChanged;

    // PlayerHooks.
    std::recursive_mutex& Lock() override { return lock_; }
    PlayingItem Playing() const override;
    Time Stop() override;
    PlayerSnapshot GetState() const override;
    void RestoreState(const PlayerSnapshot& state) override;
    void ShowMovieAt(Time time) override;
    bool Exists() const override { return true; }
    void Refresh() override;
    void SetAlbumItem(ClipList* scenes, SourceTape* tape, Time position, bool makeCurrent) override;
    void ClearCurrentItem() override;
    bool AlbumIsCurrent() const override;
    Time AlbumPosition() const override;

    // Subscriber: the bound playee's list changed.
    void Update(Notifier* notifier) override;

private:
    void Post(std::function<void()> message);
    void FastStep();
    void ShowPosition(Time position);
    void SetState(int state);
    // Publishes the view of state_ and playee_ (lock held).
    void Publish();
    void RefreshThread();
    void StopRefreshThread();

    std::unique_ptr<PlayerWnd> window_;
    Playee* playee_ = nullptr;
    bool playeeSelectionOnly_ = false;
    mutable std::recursive_mutex lock_;
    std::atomic<std::shared_ptr<const View>> view_{std::make_shared<const View>()};
    int state_ = stopped;
    double speed_ = 1.0;
    double fastSpeed_ = 10.0;
    double fastFactor_ = 0;
    int64_t fastStartTime_ = 0;
    Time fastStartPosition_ = 0;
    Time position_ = 0;
    Time lastShown_ = -1;
    Time duration_ = 0;
    RefPtr<ClipList> selection_;
    RefPtr<ClipList> played_;
    bool dirty_ = true;
    std::function<int64_t()> nowMs_;

    // Posted messages.
    std::mutex postLock_;
    std::deque<std::function<void()>> posted_;
    Poster poster_;
    std::shared_ptr<std::atomic<bool>> alive_;

    // The album's own item (an album page playee made on demand).
    std::unique_ptr<Playee> albumPlayee_;
    std::unique_ptr<WorkerThread> refresh_;
};

} // namespace orvik
