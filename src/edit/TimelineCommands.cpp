#include "edit/TimelineCommands.h"

#include "edit/EditorHooks.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(ChangeTimeScaleCommand, Command, kVersionableSchema | 1)
ORVIK_IMPLEMENT_SERIAL(ScrollTimelineCommand, Command, kVersionableSchema | 1)

void ChangeTimeScaleCommand::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDouble(newStart);
        ar.WriteDouble(newSpan);
        ar.WriteDouble(oldStart);
        ar.WriteDouble(oldSpan);
    } else {
        newStart = ar.ReadDouble();
        newSpan = ar.ReadDouble();
        oldStart = ar.ReadDouble();
        oldSpan = ar.ReadDouble();
    }
}

void ChangeTimeScaleCommand::Do(Archive&) {
    EditorHooks::Timeline().SetView(newStart, newSpan);
}

void ChangeTimeScaleCommand::Undo(Archive&) {
    EditorHooks::Timeline().SetView(oldStart, oldSpan);
}

void ScrollTimelineCommand::Serialize(Archive& ar) {
    if (ar.IsStoring())
        ar.WriteDouble(newStart);
    else
        newStart = ar.ReadDouble();
}

void ScrollTimelineCommand::Do(Archive& undoData) {
    TimelineHooks& timeline = EditorHooks::Timeline();
    undoData.WriteDouble(timeline.GetViewStart());
    timeline.SetView(newStart, timeline.GetViewSpan());
}

void ScrollTimelineCommand::Undo(Archive& undoData) {
    TimelineHooks& timeline = EditorHooks::Timeline();
    timeline.SetView(undoData.ReadDouble(), timeline.GetViewSpan());
}

} // namespace orvik
