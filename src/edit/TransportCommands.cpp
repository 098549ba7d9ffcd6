/*
 * Carries out the preview player's transport commands. Each Do calls RememberState first and then
 * acts on the player when one is installed. It records the position it acted at in the `position`
 * field and ends with SaveRestoreState, so undo data is written even without a player. Steps that
 * read and then set several player values hold the player's recursive lock for the whole sequence.
 */
#include "edit/TransportCommands.h"

#include "base/FieldVisitor.h"
#include "edit/Playee.h"
#include "edit/Player.h"
#include "platform/archive/Archive.h"

#include <algorithm>
#include <mutex>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(TransportCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(PlayCommand, TransportCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(StopCommand, TransportCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(SeekCommand, TransportCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(FastPlayCommand, TransportCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(FastReverseCommand, TransportCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(NextFrameCommand, TransportCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(PrevFrameCommand, TransportCommand, kVersionableSchema | 1)

Player* TransportCommand::CurrentPlayer() {
    // This is null when the installed player hook is not a Player.
    return dynamic_cast<Player*>(&EditorHooks::Player());
}

void TransportCommand::Fields(FieldVisitor& v) {
    v.Field("position", position);
}

void PlayCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        std::lock_guard<std::recursive_mutex> hold(player->Lock());
        player->BuildPlayedList();
        position = player->GetPosition();
        Playee* playee = player->GetPlayee();
        Time duration = playee ? playee->GetDuration() : 0;
        // At or past the last frame, play starts over from the first: with a duration of 300,
        // position 299 rewinds. Without a playee the duration is 0, so any position from -1 on
        // rewinds.
        if (position >= duration - 1) {
            position = player->GetUnselectedPosition(0);
            player->SetPosition(position);
        }
        if (playee)
            playee->SetPlayHint(2);
        // Speed 1.0 is normal forward play; the fast commands below use FastSpeed and its negation
        // instead.
        player->SetSpeed(1.0);
        player->Start();
    }
    SaveRestoreState(undoData);
}

void StopCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        player->StopPlaying();
        // The position is read after stopping, so it is where playback came to rest.
        position = player->GetPosition();
    }
    SaveRestoreState(undoData);
}

void SeekCommand::Fields(FieldVisitor& v) {
    TransportCommand::Fields(v);
    v.Field("playee", playee);
    v.Field("hint", hint);
}

void SeekCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        std::lock_guard<std::recursive_mutex> hold(player->Lock());
        // Only playee 2 selects the album; any other value seeks the movie.
        int32_t id = playee == 2 ? Playee::kAlbumId : Playee::kMovieId;
        Playee* target = Playee::Find(id);
        // Switching items marks the player dirty before the new playee is set. An id with no
        // playee leaves the playee and hint alone but still seeks.
        if (target && player->GetPlayee() != target) {
            player->MarkDirty();
            player->SetPlayee(target);
        }
        if (target)
            target->SetPlayHint(hint);
        player->SetPosition(position);
    }
    SaveRestoreState(undoData);
}

void FastPlayCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        position = player->GetPosition();
        player->SetSpeed(player->FastSpeed());
        player->Start();
    }
    SaveRestoreState(undoData);
}

void FastReverseCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        position = player->GetPosition();
        player->SetSpeed(-player->FastSpeed());
        player->Start();
    }
    SaveRestoreState(undoData);
}

void NextFrameCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        position = player->GetPosition() + 1;
        player->SetPosition(position);
    }
    SaveRestoreState(undoData);
}

void PrevFrameCommand::Do(Archive& undoData) {
    RememberState();
    if (Player* player = CurrentPlayer()) {
        std::lock_guard<std::recursive_mutex> hold(player->Lock());
        Time selected = player->GetSelectedPosition(player->GetPosition());
        // This steps back one frame in the selected timing and maps the result back. A selected
        // position of 50 gives 49; at 0 it stays at 0.
        position = player->GetUnselectedPosition(std::max<Time>(selected - 1, 0));
        player->SetPosition(position);
    }
    SaveRestoreState(undoData);
}

} // namespace orvik
