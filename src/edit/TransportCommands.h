#pragma once

#include "edit/ClipListCommand.h"

#include <cstdint>

namespace orvik {

class Player;

// The preview player's transport as commands: each records the player's
// state before it acts, so undo brings back the item and position that were
// shown, and redo acts the same way again. None stops the player first (the
// transport decides that itself).
class TransportCommand : public ClipListCommand {
    ORVIK_DECLARE_SERIAL(TransportCommand)
public:
    bool StopsPlayer() const override { return false; }
    void Fields(FieldVisitor& v) override;
    // The preview player the commands drive (null when none is installed).
    static Player* CurrentPlayer();

    // The position the command acted at.
    int32_t position = 0;
};

class PlayCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(PlayCommand)
public:
    uint32_t GetNameId() const override { return 51037; }
    void Do(Archive& undoData) override;
};

class StopCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(StopCommand)
public:
    uint32_t GetNameId() const override { return 51038; }
    void Do(Archive& undoData) override;
};

// Seeks the movie's (1) or the album's (2) item to a position with a play
// hint.
class SeekCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(SeekCommand)
public:
    SeekCommand() = default;
    SeekCommand(int32_t position, int32_t playee, int32_t hint) : playee(playee), hint(hint) {
        this->position = position;
    }
    uint32_t GetNameId() const override { return 51039; }
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;

    int32_t playee = 1;
    int32_t hint = 2;
};

class FastPlayCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(FastPlayCommand)
public:
    uint32_t GetNameId() const override { return 51040; }
    void Do(Archive& undoData) override;
};

class FastReverseCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(FastReverseCommand)
public:
    uint32_t GetNameId() const override { return 51041; }
    void Do(Archive& undoData) override;
};

class NextFrameCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(NextFrameCommand)
public:
    uint32_t GetNameId() const override { return 51042; }
    void Do(Archive& undoData) override;
};

class PrevFrameCommand : public TransportCommand {
    ORVIK_DECLARE_SERIAL(PrevFrameCommand)
public:
    uint32_t GetNameId() const override { return 51043; }
    void Do(Archive& undoData) override;
};

} // namespace orvik
