#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"

#include <cstdint>
#include <functional>

namespace orvik {

class ClipList;
class Player;
class PlayerWnd;

// Something the preview player can play: the movie, its selection, an album
// page. Playees are registered under an id in one process-wide list (the
// services record's); the player finds them by id. Used on the
// user-interface thread; the player's refresh thread reads and refreshes
// the position under the player's lock.
class Playee {
public:
    static constexpr int32_t kMovieId = 816;
    static constexpr int32_t kAlbumId = 817;

    Playee(int32_t id, ClipList* list);
    virtual ~Playee();
    Playee(const Playee&) = delete;
    Playee& operator=(const Playee&) = delete;

    int32_t Id() const { return id_; }
    ClipList* GetClipList() const { return list_.get(); }
    void SetClipList(ClipList* list);

    // Plays only the selected clips of the list.
    bool selectionOnly = false;
    // Treated like selectionOnly when the list to play is built.
    bool playFlag = false;
    // Stamped each time the player builds the list to play.
    int32_t generation = 0;
    // Added to the position on the player's timecode display.
    Time timecodeOffset = 0;
    // Told when the position changed (the view that shows this playee).
    std::function<void(Time)> positionChanged;

    // Binds to the player's window (null unbinds).
    virtual void Bind(Player* player);
    Player* BoundPlayer() const { return player_; }
    virtual Time GetPosition() const { return position_; }
    void SetStoredPosition(Time position) { position_ = position; }
    // Reads the position from the graph when bound and up to date (mapped
    // back to the whole list), and keeps it.
    virtual Time RefreshPosition();
    virtual Time GetLivePosition();
    virtual Time GetDuration();
    virtual void SetRate(double rate);
    virtual void SetPlayHint(int hint);
    int PlayHint() const { return playHint_; }
    virtual void Seek(Time position);
    virtual void Play();
    virtual void Pause();
    virtual void Stop();
    virtual void GoToEnd();

    // The first registered playee with that id, or null.
    static Playee* Find(int32_t id);

protected:
    PlayerWnd* Window() const;

    int32_t id_;
    RefPtr<ClipList> list_;
    Player* player_ = nullptr;
    Time position_ = 0;
    int playHint_ = 2;
};

} // namespace orvik
