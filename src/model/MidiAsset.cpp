/*
 * Implements MIDI assets. The constructor measures the file's length through the installed probe
 * and stores it in frames. The asset also holds an optional rendered sound file, deleted when
 * replaced or destroyed if it is a working file. Descriptions and list text come from
 * SoundDescription and SoundText.
 */
#include "model/MidiAsset.h"

#include "base/Services.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "model/AssetManager.h"
#include "model/AssetText.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(MidiAsset, Asset, kVersionableSchema | 1)

namespace {}

void MidiAsset::SetLengthProbe(LengthProbe probe) {
    TheServices().midiLengthProbe = std::move(probe);
}

MidiAsset::MidiAsset(const std::string& fileName) : Asset(fileName, 0, 0) {
    Initialize();
}

void MidiAsset::Initialize() {
    const LengthProbe& lengthProbe = TheServices().midiLengthProbe;
    // With no probe installed the length counts as unreadable: the failure is logged and the
    // duration becomes 0.
    double seconds = lengthProbe ? lengthProbe(GetFileName()) : -1.0;
    if (seconds < 0) {
        LogMessage("MidiAsset::Initialize: can't open %s\n", GetFileName().c_str());
        seconds = 0;
    }
    // Seconds become frames rounded to nearest: at 25 frames per second, 3.03 s gives 75.75 + 0.5,
    // so 76 frames.
    duration_ = static_cast<Time>(Timecode::GetFramesPerSecond() * seconds + 0.5);
}

MidiAsset::~MidiAsset() {
    DeleteRenderedFile();
}

void MidiAsset::SetRenderedFileName(const std::string& path) {
    // Setting the same path again keeps the file; any other path, empty included, first deletes
    // the previous rendered file.
    if (path == renderedFile_)
        return;
    DeleteRenderedFile();
    renderedFile_ = path;
}

void MidiAsset::DeleteRenderedFile() {
    if (renderedFile_.empty())
        return;
    // Only files the program rendered itself are ever deleted.
    AssetManager* m = AssetManager::Instance();
    if (m && m->IsWorkingFilePath(renderedFile_) && !m->DeleteWorkingFile(renderedFile_))
        LogMessage("MidiAsset: can't delete '%s'\n", renderedFile_.c_str());
    // The name is cleared even when deletion failed or the file was no working file, so the asset
    // forgets it either way.
    renderedFile_.clear();
}

std::string MidiAsset::GetKindName(const Clip*) const {
    return ResourceText(50313);
}

std::string MidiAsset::GetDescription(const Clip* clip) const {
    return SoundDescription(clip, *this);
}

std::string MidiAsset::GetText(const Clip* clip) const {
    return SoundText(clip, *this);
}

} // namespace orvik
