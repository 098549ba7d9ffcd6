/*
 * Implements the undoable edits on the tape album and the command that switches the album to
 * another tape; each acts on TapeAlbum::Current(). AlbumCommand::Do writes the tape name, the page
 * and the whole scene list to the undo archive, then calls the subclass's Operate.
 * AlbumCommand::Undo reads those back in the same order and restores the scene list wholesale.
 * Each subclass therefore only supplies its name, its CanExecute check and its Operate call.
 * TapeAlbumOpenCommand saves the captured-video setting and the page instead, and reselects that
 * tape on undo. ParseSceneSeconds checks the piece length typed for subdividing.
 */
#include "edit/AlbumCommands.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/ResourceIds.h"
#include "base/SettingsBase.h"
#include "edit/TapeAlbum.h"
#include "model/ClipList.h"
#include "model/SourceTape.h"
#include "platform/archive/Archive.h"

#include <cctype>
#include <cstdlib>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(AlbumCommand, Command, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(SubdivideScenesCommand, AlbumCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(CombineScenesCommand, AlbumCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(SplitSceneCommand, AlbumCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(DetectScenesCommand, AlbumCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(SetAlbumThumbnailCommand, AlbumCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(TapeAlbumOpenCommand, Command, kVersionableSchema | 1)

namespace {

std::string TapeName(const TapeAlbum& album) {
    return album.GetTape() ? album.GetTape()->GetFileName() : std::string();
}

} // namespace

bool AlbumCommand::CanExecute() const {
    return TapeAlbum::Current() != nullptr;
}

void AlbumCommand::Do(Archive& undoData) {
    TapeAlbum* album = TapeAlbum::Current();
    if (!album) {
        LogMessage("AlbumCommand::Do: no album\n");
        return;
    }
    // These three writes must match the three reads at the start of Undo, in the same order. They
    // are taken before Operate, so they capture the state being undone.
    undoData.WriteText(TapeName(*album));
    undoData.WriteInt32(album->GetPage());
    album->GetSceneList()->Serialize(undoData);
    Operate(*album);
}

void AlbumCommand::Undo(Archive& undoData) {
    TapeAlbum* album = TapeAlbum::Current();
    // The archive is read before the album is checked, in the order Do wrote it.
    std::string tape = undoData.ReadText();
    int32_t page = undoData.ReadInt32();
    RefPtr<ClipList> scenes = new ClipList;
    scenes->Serialize(undoData);
    if (!album) {
        LogMessage("AlbumCommand::Undo: no album\n");
        return;
    }
    // The album has moved on to another tape (a recording, or a tape chosen
    // outside the history): these scenes belong to the tape they came from.
    if (TapeName(*album) != tape && (tape.empty() || !album->SelectTape(tape, false))) {
        LogMessage("AlbumCommand::Undo: the album no longer shows %s\n", tape.c_str());
        return;
    }
    ClipList* list = album->GetSceneList();
    // The scene list is replaced wholesale rather than reversed step by step. The result is saved
    // to the scene file and then the saved page is shown again.
    list->RemoveAll();
    for (auto& clip : scenes->GetClips())
        list->Add(clip.get());
    album->SaveSceneFile();
    album->ShowPage(page);
}

uint32_t SubdivideScenesCommand::GetNameId() const {
    return kTextAlbumSubdivide;
}

void SubdivideScenesCommand::Fields(FieldVisitor& v) {
    v.Field("pieceLength", pieceLength);
}

bool SubdivideScenesCommand::CanExecute() const {
    TapeAlbum* album = TapeAlbum::Current();
    // A piece length of zero or less can never be executed, whatever the album allows.
    return album && pieceLength > 0 && album->CanSubdivide();
}

void SubdivideScenesCommand::Operate(TapeAlbum& album) {
    album.Subdivide(pieceLength);
}

uint32_t CombineScenesCommand::GetNameId() const {
    return kTextAlbumCombine;
}

bool CombineScenesCommand::CanExecute() const {
    TapeAlbum* album = TapeAlbum::Current();
    return album && album->CanCombine();
}

void CombineScenesCommand::Operate(TapeAlbum& album) {
    album.Combine();
}

uint32_t SplitSceneCommand::GetNameId() const {
    return kTextAlbumSplit;
}

bool SplitSceneCommand::CanExecute() const {
    TapeAlbum* album = TapeAlbum::Current();
    return album && album->CanSplit();
}

void SplitSceneCommand::Operate(TapeAlbum& album) {
    album.Split();
}

uint32_t DetectScenesCommand::GetNameId() const {
    return kTextAlbumDetect;
}

bool DetectScenesCommand::CanExecute() const {
    TapeAlbum* album = TapeAlbum::Current();
    return album && album->CanDetectScenes();
}

void DetectScenesCommand::Operate(TapeAlbum& album) {
    album.DetectScenes();
}

uint32_t SetAlbumThumbnailCommand::GetNameId() const {
    return kTextAlbumThumbnail;
}

bool SetAlbumThumbnailCommand::CanExecute() const {
    TapeAlbum* album = TapeAlbum::Current();
    return album && album->CanSetThumbnail();
}

void SetAlbumThumbnailCommand::Operate(TapeAlbum& album) {
    album.SetThumbnail();
}

uint32_t TapeAlbumOpenCommand::GetNameId() const {
    return kTextAlbumOpenTape;
}

void TapeAlbumOpenCommand::Fields(FieldVisitor& v) {
    v.Field("fileName", fileName);
}

void TapeAlbumOpenCommand::Do(Archive& undoData) {
    TapeAlbum* album = TapeAlbum::Current();
    SettingsBase* settings = SettingsBase::Current();
    // Both values are written even when there is no album or no settings, so Undo always finds a
    // text and a number to read.
    undoData.WriteText(settings ? settings->Text(SettingsBase::Key::capturedVideoFile) : "");
    undoData.WriteInt32(album ? album->GetPage() : 0);
    if (!album) {
        LogMessage("TapeAlbumOpenCommand::Do: no album\n");
        return;
    }
    album->SelectTape(fileName, true);
}

void TapeAlbumOpenCommand::Undo(Archive& undoData) {
    std::string old = undoData.ReadText();
    int32_t page = undoData.ReadInt32();
    TapeAlbum* album = TapeAlbum::Current();
    if (!album) {
        LogMessage("TapeAlbumOpenCommand::Undo: no album\n");
        return;
    }
    // Undo selects the previously captured video file, using the same flag as Do, and then returns
    // to the page shown before.
    album->SelectTape(old, true);
    album->ShowPage(page);
}

bool ParseSceneSeconds(const std::string& text, int32_t& seconds) {
    // Blank or all-whitespace text counts as the default of 1 second.
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) {
        seconds = 1;
        return true;
    }
    size_t b = text.find_last_not_of(" \t");
    std::string digits = text.substr(a, b - a + 1);
    // Only 1 to 4 plain digits are accepted after trimming spaces and tabs, so signs and inner
    // spaces are refused. " 30 " gives 30, while "0", "2000" and "+5" return false and leave
    // seconds unchanged.
    if (digits.empty() || digits.size() > 4)
        return false;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    int value = std::atoi(digits.c_str());
    if (value < 1 || value > 1000)
        return false;
    seconds = value;
    return true;
}

} // namespace orvik
