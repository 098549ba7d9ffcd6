/*
 * Implements the volume commands. An envelope command calls Begin, writes its own undo data,
 * writes the clip envelopes with WriteClipEnvelopes, then calls Finish, which cuts the new
 * envelope into the clips, shows it and writes the shared state. Undo reads the same items in the
 * same order: its own data, then it adjusts a fresh track envelope, then FinishUndo reads the clip
 * envelopes and the shared state. The point commands record an index or point, and
 * EnvelopeReplacingCommand records the whole envelope. The master and voice-over commands only
 * swap one level through their hooks.
 */
#include "edit/VolumeCommands.h"

#include "base/DiagnosticsLog.h"
#include "base/FieldVisitor.h"
#include "edit/VolumeChanger.h"
#include "edit/VolumeHooks.h"
#include "model/Clip.h"
#include "model/ClipIterator.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/VolumeList.h"
#include "platform/archive/Archive.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(VolumeCommand, ClipListCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(AddVolumeSettingCommand, VolumeCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(DeleteVolumeSettingCommand, VolumeCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(ChangeVolumeSettingCommand, VolumeCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(SlideVolumeCommand, VolumeCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(FadeVolumeCommand, VolumeCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(RemoveVolumeSettingsCommand, VolumeCommand, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(MasterVolumeCommand, Command, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(VoiceoverVolumeCommand, Command, kVersionableSchema | 1)

namespace {

// The time comes before the level; ReadPoint reads them in that order.
void WritePoint(Archive& ar, const VolumeSetting& point) {
    ar.WriteInt32(point.time);
    ar.WriteInt32(point.level);
}

VolumeSetting ReadPoint(Archive& ar) {
    VolumeSetting point;
    point.time = ar.ReadInt32();
    point.level = ar.ReadInt32();
    return point;
}

int32_t ClampLevel(int32_t level) {
    // Levels outside the scale are taken as its ends; for example, −5 becomes 0.
    return std::clamp<int32_t>(level, 0, VolumeSetting::kMaxLevel);
}

} // namespace

// --- VolumeCommand -----------------------------------------------------------

void VolumeCommand::Fields(FieldVisitor& v) {
    v.Field("time", setting.time);
    v.Field("level", setting.level);
    v.Field("track", track);
    v.Field("index", index);
}

bool VolumeCommand::MergesWith(const Command& older) const {
    // Any command that is not a volume command fails the cast, so it never merges.
    const VolumeCommand* other = DynamicCast<VolumeCommand>(const_cast<Command*>(&older));
    return other && other->track == track;
}

RefPtr<VolumeList> VolumeCommand::TakeTrackEnvelope(int32_t track) {
    ClipList* list = GetMovieList();
    if (!list || !IsEnvelopeTrack(track))
        return nullptr;
    // A copy: the envelope a view shows may have been handed to the playing
    // graph, which only reads what it was given.
    if (VolumeChanger* changer = VolumeChanger::ForTrack(track))
        if (VolumeList* shown = changer->GetEnvelope())
            return static_cast<VolumeList*>(shown->Clone());
    RefPtr<VolumeList> built = new VolumeList;
    built->BuildFromClipList(*list, track);
    return built;
}

VolumeSetting VolumeCommand::CheckedSetting() const {
    VolumeSetting point(setting.level, setting.time);
    // Only the level is clamped; the time is kept as given.
    point.level = ClampLevel(point.level);
    return point;
}

RefPtr<VolumeList> VolumeCommand::Begin() {
    if (!GetMovie() || !IsEnvelopeTrack(track))
        return nullptr;
    // The state is remembered before anything changes, and only for a command that can act.
    RememberState();
    return TakeTrackEnvelope(track);
}

void VolumeCommand::WriteClipEnvelopes(Archive& undoData) {
    ClipList* list = GetMovieList();
    std::vector<Clip*> clips;
    ClipIterator it(*list, track);
    for (Clip* c = it.First(); c; c = it.Next())
        clips.push_back(c);
    // The count comes first, then each clip's envelope in track order (possibly null); FinishUndo
    // pairs them with the clips by position.
    undoData.WriteCount(static_cast<uint32_t>(clips.size()));
    for (Clip* c : clips)
        undoData.WriteObject(c->GetVolumeList());
}

// Shows the track's new envelope: in its view, and to the playing graph or,
// without one, to every subscriber of the movie's clips.
static void ShowTrackEnvelope(int32_t track, VolumeList* envelope) {
    ClipList* list = ClipListCommand::GetMovieList();
    if (VolumeChanger* changer = VolumeChanger::ForTrack(track)) {
        // Stale, so the view's next GetEnvelope rebuilds from the clips just changed.
        changer->SetStale();
        changer->GetView().Redraw();
    }
    EnvelopeGraphHooks& graph = VolumeHooks::Graph();
    if (graph.HoldsGraph()) {
        RefPtr<VolumeList> handed = static_cast<VolumeList*>(envelope->Clone());
        graph.SetVolumeList(track, handed.get());
    } else if (list) {
        list->Notify();
    }
}

void VolumeCommand::Finish(VolumeList* envelope, Archive& undoData) {
    ClipList* list = GetMovieList();
    // The clips change before ShowTrackEnvelope, so a rebuild of the view's envelope reads the new
    // clips; the shared state is written last, after the command's own data.
    envelope->DistributeToClips(*list, track);
    ShowTrackEnvelope(track, envelope);
    GetMovie()->SetModifiedFlag(true);
    SaveRestoreState(undoData);
}

void VolumeCommand::FinishUndo(VolumeList* envelope, Archive& undoData) {
    ClipList* list = GetMovieList();
    std::vector<Clip*> clips;
    ClipIterator it(*list, track);
    for (Clip* c = it.First(); c; c = it.Next())
        clips.push_back(c);
    uint32_t count = undoData.ReadCount();
    std::vector<RefPtr<VolumeList>> saved;
    for (uint32_t i = 0; i < count; ++i)
        saved.push_back(undoData.ReadObjectOf<VolumeList>());
    // The saved envelopes can only be paired one to one while the track has as many clips as
    // before. Otherwise the envelope is cut into the clips, which loses what the clips held in
    // gaps.
    if (saved.size() == clips.size()) {
        for (size_t i = 0; i < clips.size(); ++i)
            clips[i]->SetVolumeList(saved[i] ? static_cast<VolumeList*>(saved[i]->Clone())
                                             : nullptr);
    } else {
        LogMessage("VolumeCommand::Undo: the track's clips changed\n");
        envelope->DistributeToClips(*list, track);
    }
    if (VolumeChanger* changer = VolumeChanger::ForTrack(track))
        changer->SetStale();
    EnvelopeGraphHooks& graph = VolumeHooks::Graph();
    if (graph.HoldsGraph()) {
        // The graph is rebuilt from the restored clips, not from `envelope`, since the clips are
        // what undo restored.
        RefPtr<VolumeList> handed = new VolumeList;
        handed->BuildFromClipList(*list, track);
        graph.SetVolumeList(track, handed.get());
    }
    list->Notify();
    // The shared state is read last, matching Finish.
    ClipListCommand::Undo(undoData);
}

// --- The point commands --------------------------------------------------------

void AddVolumeSettingCommand::Do(Archive& undoData) {
    RefPtr<VolumeList> envelope = Begin();
    // A command that cannot act returns before writing, so its Undo finds no bytes and does
    // nothing.
    if (!envelope)
        return;
    int32_t added = envelope->AddVolumeSetting(CheckedSetting());
    // The index where the point was placed; Undo removes that index.
    undoData.WriteInt32(added);
    WriteClipEnvelopes(undoData);
    Finish(envelope.get(), undoData);
}

void AddVolumeSettingCommand::Undo(Archive& undoData) {
    // No undo data means Do changed nothing.
    if (undoData.BytesLeft() == 0 || !GetMovieList())
        return;
    int32_t added = undoData.ReadInt32();
    RefPtr<VolumeList> envelope = TakeTrackEnvelope(track);
    if (!envelope)
        return;
    envelope->RemoveVolumeSetting(added);
    FinishUndo(envelope.get(), undoData);
}

void DeleteVolumeSettingCommand::Do(Archive& undoData) {
    // An index that names no point deletes nothing: nothing is recorded,
    // rather than a default point that undo would add.
    RefPtr<VolumeList> probe = TakeTrackEnvelope(track);
    // Checked before Begin, so a no-op never remembers state or records data. Example: with 3
    // points, index 3 does nothing.
    if (!GetMovie() || !probe || index < 0 || index >= probe->GetCount())
        return;
    RefPtr<VolumeList> envelope = Begin();
    if (!envelope)
        return;
    // The removed point is recorded by value; Undo adds it back, and it sorts into place by its
    // time.
    WritePoint(undoData, envelope->RemoveVolumeSetting(index));
    WriteClipEnvelopes(undoData);
    Finish(envelope.get(), undoData);
}

void DeleteVolumeSettingCommand::Undo(Archive& undoData) {
    if (undoData.BytesLeft() == 0 || !GetMovieList())
        return;
    VolumeSetting removed = ReadPoint(undoData);
    RefPtr<VolumeList> envelope = TakeTrackEnvelope(track);
    if (!envelope)
        return;
    envelope->AddVolumeSetting(removed);
    FinishUndo(envelope.get(), undoData);
}

void ChangeVolumeSettingCommand::Do(Archive& undoData) {
    // Changing a point that does not exist would only add one, and a new
    // place outside the envelope would only remove one; undo could not
    // tell either from a real change. Both change nothing.
    RefPtr<VolumeList> probe = TakeTrackEnvelope(track);
    if (!GetMovie() || !probe || index < 0 || index >= probe->GetCount())
        return;
    // Example: with a duration of 500, a time of 600 is logged and nothing changes.
    if (setting.time < 0 || setting.time > probe->GetDuration()) {
        LogMessage("ChangeVolumeSettingCommand::Do: point outside the envelope\n");
        return;
    }
    RefPtr<VolumeList> envelope = Begin();
    if (!envelope)
        return;
    WritePoint(undoData, envelope->ChangeVolumeSetting(index, CheckedSetting()));
    WriteClipEnvelopes(undoData);
    Finish(envelope.get(), undoData);
}

void ChangeVolumeSettingCommand::Undo(Archive& undoData) {
    if (undoData.BytesLeft() == 0 || !GetMovieList())
        return;
    VolumeSetting old = ReadPoint(undoData);
    RefPtr<VolumeList> envelope = TakeTrackEnvelope(track);
    if (!envelope)
        return;
    // The changed point sorted into place by its new time: it is found by
    // its value, not by the index it had before.
    int at = index;
    // The last point equal to the checked setting wins; if none matches, the recorded index is
    // used.
    for (int i = 0; i < envelope->GetCount(); ++i)
        if (envelope->GetSetting(i) == CheckedSetting())
            at = i;
    envelope->ChangeVolumeSetting(at, old);
    FinishUndo(envelope.get(), undoData);
}

// --- The commands that keep the whole envelope ----------------------------------

void EnvelopeReplacingCommand::Do(Archive& undoData) {
    // When Acts is false, nothing is recorded and nothing changes.
    if (!Acts())
        return;
    RefPtr<VolumeList> envelope = Begin();
    if (!envelope)
        return;
    // The envelope before the change is written before the clip envelopes; Undo reads it first.
    undoData.WriteObject(envelope.get());
    WriteClipEnvelopes(undoData);
    // The change works on a clone, so the envelope already written stays the one from before.
    RefPtr<VolumeList> changed = static_cast<VolumeList*>(envelope->Clone());
    Change(*changed);
    Finish(changed.get(), undoData);
}

void EnvelopeReplacingCommand::Undo(Archive& undoData) {
    if (undoData.BytesLeft() == 0 || !GetMovieList())
        return;
    RefPtr<VolumeList> old = undoData.ReadObjectOf<VolumeList>();
    // An empty envelope stands in when none was stored; FinishUndo uses it only when the clip
    // count differs.
    if (!old)
        old = new VolumeList;
    FinishUndo(old.get(), undoData);
}

void SlideVolumeCommand::Fields(FieldVisitor& v) {
    VolumeCommand::Fields(v);
    v.Field("from", from);
}

void SlideVolumeCommand::Change(VolumeList& envelope) {
    envelope.SlideSetting(CheckedSetting(), from);
}

void FadeVolumeCommand::Fields(FieldVisitor& v) {
    VolumeCommand::Fields(v);
    v.Field("start", start);
    v.Field("length", length);
    // The bool travels as 0 or 1, and any nonzero value read back sets it true.
    uint32_t in = fadeIn ? 1 : 0;
    v.Field("fadeIn", in, [this](uint32_t read) { fadeIn = read != 0; });
}

void FadeVolumeCommand::Change(VolumeList& envelope) {
    envelope.FadeRange(start, length, fadeIn);
}

void RemoveVolumeSettingsCommand::Fields(FieldVisitor& v) {
    VolumeCommand::Fields(v);
    v.Field("start", start);
    v.Field("length", length);
}

std::unique_ptr<RemoveVolumeSettingsCommand>
RemoveVolumeSettingsCommand::FromSelection(int32_t track) {
    ClipList* list = GetMovieList();
    if (!list || !IsEnvelopeTrack(track))
        return nullptr;
    Clip* first = list->FindFirst(track, 0, 2);
    std::optional<Time> run = list->GetSelectedRunLength(track, 0);
    // No selected clip on the track, or no run, gives no command.
    if (!first || !run)
        return nullptr;
    return std::make_unique<RemoveVolumeSettingsCommand>(track, first->GetStart(), *run);
}

bool RemoveVolumeSettingsCommand::CanExecute() const {
    RefPtr<VolumeList> envelope = TakeTrackEnvelope(track);
    if (!envelope)
        return false;
    // The end is summed in 64 bits and clamped to Time's range, so a start near the top cannot
    // wrap around.
    int64_t end = static_cast<int64_t>(start) + length;
    int i = envelope->FindSegment(static_cast<Time>(std::clamp<int64_t>(
        end, std::numeric_limits<Time>::min(), std::numeric_limits<Time>::max())));
    if (i < 0 || i > envelope->GetCount())
        return false;
    VolumeSetting point = envelope->GetSetting(i);
    // True when the point FindSegment gives for the end starts at or after `start`, and it is not
    // the default point at time 0.
    return point.time >= start && point != VolumeSetting(VolumeSetting::kDefaultLevel, 0);
}

void RemoveVolumeSettingsCommand::Change(VolumeList& envelope) {
    envelope.RemoveRange(start, length);
}

// --- Device levels ----------------------------------------------------------------

void MasterVolumeCommand::Fields(FieldVisitor& v) {
    v.Field("volume", volume);
}

void MasterVolumeCommand::Do(Archive& undoData) {
    MasterVolumeHooks& holder = VolumeHooks::MasterVolume();
    // The current volume is recorded before it is replaced; Undo clamps it again on the way back.
    undoData.WriteInt32(holder.GetMasterVolume());
    holder.SetMasterVolume(ClampLevel(volume));
}

void MasterVolumeCommand::Undo(Archive& undoData) {
    if (undoData.BytesLeft() == 0)
        return;
    VolumeHooks::MasterVolume().SetMasterVolume(ClampLevel(undoData.ReadInt32()));
}

void VoiceoverVolumeCommand::Fields(FieldVisitor& v) {
    v.Field("volume", volume);
}

void VoiceoverVolumeCommand::Do(Archive& undoData) {
    RecordLevelHooks& holder = VolumeHooks::RecordLevel();
    // The current level is recorded first, as for the master volume.
    undoData.WriteInt32(holder.GetRecordLevel());
    holder.SetRecordLevel(ClampLevel(volume));
}

void VoiceoverVolumeCommand::Undo(Archive& undoData) {
    if (undoData.BytesLeft() == 0)
        return;
    VolumeHooks::RecordLevel().SetRecordLevel(ClampLevel(undoData.ReadInt32()));
}

} // namespace orvik
