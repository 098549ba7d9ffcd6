#pragma once

#include "base/Time.h"
#include "edit/Command.h"

#include <cstdint>
#include <string>

namespace orvik {

class TapeAlbum;

// A scene operation of the album as an undoable step. The undo data holds
// the tape the album showed, its page and its scene list exactly as they
// were; undo puts them back and writes the tape's scene file again. An undo
// whose tape is no longer the album's reopens that tape first, so another
// tape's scene file is never written with these scenes; when it cannot be
// opened, undo changes nothing.
class AlbumCommand : public Command {
    ORVIK_DECLARE_SERIAL(AlbumCommand)
public:
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;
    bool CanExecute() const override;

protected:
    // The operation on the album (the album is there).
    virtual void Operate(TapeAlbum& /*album*/) {}
};

class SubdivideScenesCommand : public AlbumCommand {
    ORVIK_DECLARE_SERIAL(SubdivideScenesCommand)
public:
    SubdivideScenesCommand() = default;
    explicit SubdivideScenesCommand(Time pieceLength) : pieceLength(pieceLength) {}
    uint32_t GetNameId() const override;
    void Fields(FieldVisitor& v) override;
    bool CanExecute() const override;

    Time pieceLength = 0;

protected:
    void Operate(TapeAlbum& album) override;
};

class CombineScenesCommand : public AlbumCommand {
    ORVIK_DECLARE_SERIAL(CombineScenesCommand)
public:
    uint32_t GetNameId() const override;
    bool CanExecute() const override;

protected:
    void Operate(TapeAlbum& album) override;
};

class SplitSceneCommand : public AlbumCommand {
    ORVIK_DECLARE_SERIAL(SplitSceneCommand)
public:
    uint32_t GetNameId() const override;
    bool CanExecute() const override;

protected:
    void Operate(TapeAlbum& album) override;
};

class DetectScenesCommand : public AlbumCommand {
    ORVIK_DECLARE_SERIAL(DetectScenesCommand)
public:
    uint32_t GetNameId() const override;
    bool CanExecute() const override;

protected:
    void Operate(TapeAlbum& album) override;
};

class SetAlbumThumbnailCommand : public AlbumCommand {
    ORVIK_DECLARE_SERIAL(SetAlbumThumbnailCommand)
public:
    uint32_t GetNameId() const override;
    bool CanExecute() const override;

protected:
    void Operate(TapeAlbum& album) override;
};

// Opens another tape in the album. The undo data holds the last captured
// file (the tape being left) and the album's page; undo opens that tape
// again.
class TapeAlbumOpenCommand : public Command {
    ORVIK_DECLARE_SERIAL(TapeAlbumOpenCommand)
public:
    TapeAlbumOpenCommand() = default;
    explicit TapeAlbumOpenCommand(std::string fileName) : fileName(std::move(fileName)) {}
    uint32_t GetNameId() const override;
    void Fields(FieldVisitor& v) override;
    void Do(Archive& undoData) override;
    void Undo(Archive& undoData) override;

    std::string fileName;
};

// The subdivide dialog's answer: a whole number of seconds from 1 to 1000
// (1 when nothing was typed). False for anything else; the dialog then
// stays open.
bool ParseSceneSeconds(const std::string& text, int32_t& seconds);

} // namespace orvik
