/*
 * Base of the undoable commands. Execute calls Prepare, then writes the command object followed by
 * its Do output into a new checkpoint's archive, so each checkpoint holds the command's fields
 * first and its undo data after them. A recorded checkpoint is pushed onto the undo stack and
 * clears redo. GetName takes a resource string or derives a name from the class name.
 */
#include "edit/Command.h"

#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "base/RefPtr.h"
#include "base/ResourceLibraries.h"
#include "edit/Checkpoint.h"
#include "edit/Undoer.h"
#include "platform/archive/Archive.h"

#include <cctype>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Command, PersistentObject, kVersionableSchema | 1)

void Command::SetFocusHook(std::function<void()> hook) {
    TheServices().commandFocus = std::move(hook);
}

void Command::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

void Command::Fields(FieldVisitor&) {}

void Command::Do(Archive&) {}
void Command::Undo(Archive&) {}

void Command::Execute(bool record) {
    if (const auto& focus = TheServices().commandFocus)
        focus();
    // Prepare runs before the archive is opened, so its results are in the fields that WriteObject
    // stores.
    Prepare();
    RefPtr<Checkpoint> checkpoint = new Checkpoint;
    {
        Archive ar(checkpoint->GetFile(), Archive::store);
        ar.SetPurpose(Archive::ownMemory);
        ar.WriteObject(this);
        Do(ar);
        ar.Close();
    }
    Undoer* undoer = Undoer::Instance();
    if (record && undoer) {
        // Only a checkpoint that is being recorded is compacted and kept.
        checkpoint->GetFile().Compact();
        undoer->Push(checkpoint);
        undoer->ClearRedo();
    }
    if (undoer)
        undoer->Changed();
}

std::string Command::DerivedName(const std::string& className) {
    // Cuts at the first "Command" and puts a space before each later capital: "InsertClipsCommand"
    // becomes "Insert Clips"; a name without "Command" is kept whole.
    std::string base = className.substr(0, className.find("Command"));
    std::string name;
    for (size_t i = 0; i < base.size(); ++i) {
        if (i > 0 && isupper(static_cast<unsigned char>(base[i])))
            name += ' ';
        name += base[i];
    }
    return name;
}

std::string Command::GetName() const {
    if (uint32_t id = GetNameId())
        return ResourceText(id);
    std::string name = DerivedName(GetRuntimeClass()->className);
    if (!name.empty())
        LogMessage("%s: using default name\n", name.c_str());
    return name;
}

std::unique_ptr<Command> Command::ReadFrom(Archive& ar) {
    try {
        // A read failure is logged and gives null rather than an exception.
        return std::unique_ptr<Command>(ar.ReadObjectOf<Command>());
    } catch (const ArchiveException& e) {
        LogMessage("Command: cannot read a checkpoint: %s\n", e.what());
        return nullptr;
    }
}

} // namespace orvik
