/*
 * Keeps the undo and redo history as lists of checkpoints, newest at the front. Each checkpoint is
 * a memory file holding a serialised command followed by that command's undo data. Push merges a
 * new checkpoint into the newest one when both commands are of the same runtime class and agree to
 * merge, then drops the oldest entries until the total size fits kBudget. Undo runs the command's
 * undo and moves the checkpoint to the redo list. Redo writes the command and fresh undo data into
 * the same checkpoint and sends it back through Push. Undo and Redo call the changed hook; Push
 * and the clearing calls do not.
 */
#include "edit/Undoer.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "edit/Command.h"
#include "platform/archive/Archive.h"

#include <memory>
#include <vector>

namespace orvik {

namespace {

// Points to the most recently constructed Undoer; the destructor resets it only while it still
// points at that object.
Undoer* theUndoer = nullptr;

// Length of the serialised command at the start of a checkpoint (its undo
// data follows), and the command itself.
std::unique_ptr<Command> ReadCommand(Checkpoint& c, uint64_t* commandLength) {
    XMemFile& f = c.GetFile();
    Archive ar(f, Archive::load);
    ar.SetPurpose(Archive::ownMemory);
    std::unique_ptr<Command> command = Command::ReadFrom(ar);
    // The bytes the command took up are the file's length minus what the archive left unread: a
    // 120-byte file with 80 bytes left gives a 40-byte command, and its undo data starts at offset
    // 40.
    if (commandLength)
        *commandLength = f.GetLength() - ar.BytesLeft();
    return command;
}

} // namespace

Undoer::Undoer() {
    theUndoer = this;
}

Undoer::~Undoer() {
    Clear();
    if (theUndoer == this)
        theUndoer = nullptr;
}

Undoer* Undoer::Instance() {
    return theUndoer;
}

void Undoer::Changed() {
    if (changed_)
        changed_();
}

void Undoer::Clear() {
    undoList_.clear();
    redoList_.clear();
    undoBytes_ = redoBytes_ = 0;
}

void Undoer::ClearRedo() {
    redoList_.clear();
    redoBytes_ = 0;
}

void Undoer::Push(const RefPtr<Checkpoint>& checkpoint) {
    bool merged = false;
    if (!undoList_.empty()) {
        Checkpoint& newest = *undoList_.front();
        uint64_t newestCommandLength = 0;
        std::unique_ptr<Command> older = ReadCommand(newest, &newestCommandLength);
        // Only a command whose class allows merging is checked against the new one.
        if (older && older->CanMerge()) {
            uint64_t newCommandLength = 0;
            std::unique_ptr<Command> newer = ReadCommand(*checkpoint, &newCommandLength);
            if (newer && newer->GetRuntimeClass() == older->GetRuntimeClass() &&
                newer->MergesWith(*older)) {
                // The new command keeps the undo data of the older one, so
                // one undo returns to the state before the first of them.
                XMemFile& from = newest.GetFile();
                // The older undo data is copied out first, because the newest checkpoint is popped
                // and released below.
                std::vector<uint8_t> undoData(from.Data() + newestCommandLength,
                                              from.Data() + from.GetLength());
                XMemFile& to = checkpoint->GetFile();
                // Cutting the new file back to its command drops its own undo data, so the older
                // undo data follows the command directly.
                to.SetLength(newCommandLength);
                to.Seek(0, MemFile::end);
                to.Write(undoData.data(), undoData.size());
                to.Compact();
                merged = true;
            }
        }
    }
    if (merged) {
        // The older checkpoint goes, since the new one now carries its undo data.
        undoBytes_ -= static_cast<int64_t>(undoList_.front()->GetSize());
        undoList_.pop_front();
    }
    undoList_.push_front(checkpoint);
    undoBytes_ += static_cast<int64_t>(checkpoint->GetSize());
    // The oldest entries go first. With entries of 60000 and 50000 bytes the total is 110000, over
    // the budget of 100000, so the 60000-byte oldest entry is dropped. A single checkpoint larger
    // than the budget empties the list.
    while (undoBytes_ > kBudget && !undoList_.empty()) {
        undoBytes_ -= static_cast<int64_t>(undoList_.back()->GetSize());
        undoList_.pop_back();
    }
}

void Undoer::Undo() {
    if (undoList_.empty())
        return;
    // The reference is taken before the pop, so the checkpoint stays alive while it is read.
    RefPtr<Checkpoint> c = undoList_.front();
    undoList_.pop_front();
    undoBytes_ -= static_cast<int64_t>(c->GetSize());
    {
        Archive ar(c->GetFile(), Archive::load);
        ar.SetPurpose(Archive::ownMemory);
        std::unique_ptr<Command> command = Command::ReadFrom(ar);
        if (command) {
            // An archive failure during undo is only logged; the checkpoint still moves to the
            // redo list.
            try {
                command->Undo(ar);
            } catch (const ArchiveException& e) {
                LogMessage("Undoer::Undo: %s\n", e.what());
            }
        }
    }
    redoList_.push_front(c);
    redoBytes_ += static_cast<int64_t>(c->GetSize());
    Changed();
}

void Undoer::Redo() {
    if (redoList_.empty())
        return;
    RefPtr<Checkpoint> c = redoList_.front();
    redoList_.pop_front();
    redoBytes_ -= static_cast<int64_t>(c->GetSize());
    // The command is read in its own scope, so the load archive is finished before a store archive
    // writes to the same file.
    std::unique_ptr<Command> command;
    {
        Archive ar(c->GetFile(), Archive::load);
        ar.SetPurpose(Archive::ownMemory);
        command = Command::ReadFrom(ar);
    }
    // A checkpoint whose command cannot be read leaves both lists and is lost.
    if (!command) {
        Changed();
        return;
    }
    {
        // Written again from the start; the fresh undo data replaces the old.
        XMemFile& f = c->GetFile();
        Archive ar(f, Archive::store);
        ar.SetPurpose(Archive::ownMemory);
        ar.WriteObject(command.get());
        command->Redo(ar);
        ar.Close();
        // Bytes past the new end would never be read: drop them.
        f.SetLength(f.GetPosition());
    }
    c->GetFile().Compact();
    // Push may merge this checkpoint into the newest undo entry and trims the list to the budget;
    // the redo list is left as it is.
    Push(c);
    Changed();
}

std::vector<std::string> Undoer::UndoNames() const {
    std::vector<std::string> names;
    for (const RefPtr<Checkpoint>& checkpoint : undoList_)
        names.push_back(checkpoint->GetName());
    return names;
}

std::string Undoer::UndoMenuText() const {
    if (undoList_.empty())
        return ResourceText(kTextNothingToUndo) + "\tCtrl+Z";
    return ResourceText(kTextUndo) + " " + undoList_.front()->GetName() + "\tCtrl+Z";
}

std::string Undoer::RedoMenuText() const {
    if (redoList_.empty())
        return ResourceText(kTextNothingToRedo) + "\tCtrl+Y";
    return ResourceText(kTextRedo) + " " + redoList_.front()->GetName() + "\tCtrl+Y";
}

} // namespace orvik
