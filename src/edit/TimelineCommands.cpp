/*
 * Carries out the timeline's view commands through the editor's timeline hooks. The zoom command
 * keeps both the new and the previous view in its fields, so its Do and Undo ignore the undo
 * archive. The scroll command keeps only its target: Do writes the start it leaves into the
 * archive, and Undo reads it back.
 */
#include "edit/TimelineCommands.h"

#include "base/FieldVisitor.h"
#include "edit/EditorHooks.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(ChangeTimeScaleCommand, Command, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(ScrollTimelineCommand, Command, kVersionableSchema | 1)

void ChangeTimeScaleCommand::Fields(FieldVisitor& v) {
    v.Field("newStart", newStart);
    v.Field("newSpan", newSpan);
    v.Field("oldStart", oldStart);
    v.Field("oldSpan", oldSpan);
}

void ChangeTimeScaleCommand::Do(Archive&) {
    EditorHooks::Timeline().SetView(newStart, newSpan);
}

void ChangeTimeScaleCommand::Undo(Archive&) {
    EditorHooks::Timeline().SetView(oldStart, oldSpan);
}

void ScrollTimelineCommand::Fields(FieldVisitor& v) {
    v.Field("newStart", newStart);
}

void ScrollTimelineCommand::Do(Archive& undoData) {
    TimelineHooks& timeline = EditorHooks::Timeline();
    // This is read before SetView below; read afterwards, undo would return to the new start.
    undoData.WriteDouble(timeline.GetViewStart());
    timeline.SetView(newStart, timeline.GetViewSpan());
}

void ScrollTimelineCommand::Undo(Archive& undoData) {
    TimelineHooks& timeline = EditorHooks::Timeline();
    timeline.SetView(undoData.ReadDouble(), timeline.GetViewSpan());
}

} // namespace orvik
