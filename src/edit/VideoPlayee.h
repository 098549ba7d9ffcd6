#pragma once

#include "edit/Playee.h"

#include <memory>
#include <string>

namespace orvik {

class MultiAviPlayer;

// A playee that plays through the board's player instead of the preview
// graph: the tape's segment lists, album scenes and finished board files.
// Its board player is made on first use and lives until the playee is
// unbound or destroyed. Used on the user-interface thread only.
class VideoPlayee : public Playee {
public:
    static constexpr int32_t kId = 818;

    explicit VideoPlayee(ClipList* list = nullptr);
    ~VideoPlayee() override;

    // The board player, made for the player panel's video window on first
    // use.
    MultiAviPlayer& Board();
    bool HasBoard() const { return board_ != nullptr; }

    // Unbinding switches the board's output off, halts it and lets go of
    // the board player.
    void Bind(Player* player) override;
    // The board's position (status item 2) as a movie frame.
    Time RefreshPosition() override;
    Time GetLivePosition() override;
    Time GetDuration() override;
    void SetPlayHint(int hint) override;
    void Seek(Time position) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void GoToEnd() override;
    // Loads a whole board file (an album scene's tape, a finished file in the
    // board's format) as the board's picture and sound lists, from its
    // start, output on. False when the board refuses it.
    bool LoadFile(const std::string& path);
    // The player panel's video window changed size.
    void WindowChanged();
    // While the player plays: when the board no longer reports playing, the
    // player hears that playing ended. Answers whether it ended.
    bool Poll();

private:
    void Release();
    std::unique_ptr<MultiAviPlayer> board_;
};

} // namespace orvik
