/*
 * Drives the volume tool's three sliders and fade buttons through the panel. Refresh reads each
 * track's envelope level at the movie's position and enables each fade button where CanFade allows
 * it. While a slider is held (glideTrack_ ≥ 0), each Refresh calls Glide. Glide previews a slid
 * copy of working_ in the track's view and the playing graph, and commits a SlideVolumeCommand
 * whenever the level turns or rests. The calls run PressSlider, then MoveSlider and Refresh any
 * number of times, then ReleaseSlider; grab_, last_ and working_ carry the glide between them.
 */
#include "edit/VolumeChangerTool.h"

#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "edit/ClipListCommand.h"
#include "edit/VolumeChanger.h"
#include "edit/VolumeCommands.h"
#include "edit/VolumeHooks.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/VolumeList.h"

namespace orvik {

namespace {

int Sign(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// False without a movie, so every check that relies on it refuses to act.
bool SoundAt(int32_t track, Time t) {
    ClipList* list = ClipListCommand::GetMovieList();
    return list && SoundPlaysAt(*list, track, t);
}

} // namespace

// A null panel falls back to the built-in one, which shows nothing, so panel_ is never null.
VolumeChangerTool::VolumeChangerTool(VolumeToolPanel* panel)
    : panel_(panel ? panel : &defaultPanel_) {}

// Finds the slider of a track by a linear search of kTracks; for example, track 3 gives slot 1,
// and any track outside {0, 3, 4} gives −1.
int VolumeChangerTool::SlotOf(int32_t track) {
    for (size_t i = 0; i < kTracks.size(); ++i)
        if (kTracks[i] == track)
            return static_cast<int>(i);
    return -1;
}

Time VolumeChangerTool::Position() {
    Movie* movie = ClipListCommand::GetMovie();
    return movie ? movie->GetPosition() : 0;
}

Time VolumeChangerTool::FadeDuration() {
    SettingsBase* settings = SettingsBase::Current();
    // Without settings the fade lasts two seconds of frames.
    return settings ? settings->GetVolumeFadeDuration() : 2 * Timecode::GetFramesPerSecond();
}

int32_t VolumeChangerTool::GetSliderLevel(int32_t track) const {
    int slot = SlotOf(track);
    return slot < 0 ? 0 : sliders_[static_cast<size_t>(slot)].level;
}

bool VolumeChangerTool::IsFadeEnabled(int32_t track, bool fadeIn) const {
    int slot = SlotOf(track);
    if (slot < 0)
        return false;
    const Slider& s = sliders_[static_cast<size_t>(slot)];
    return fadeIn ? s.fadeIn : s.fadeOut;
}

bool VolumeChangerTool::CanFade(int32_t track, bool fadeIn) const {
    Time duration = FadeDuration();
    // A fade of no length (a damaged setting) would put its end before its
    // start.
    if (SlotOf(track) < 0 || duration <= 0)
        return false;
    Time position = Position();
    // A fade-in starts at the position, so sound must play there; a fade-out ends there, so sound
    // must play `duration` earlier. With position 100 and duration 50, the fade-out is checked at
    // 50.
    return SoundAt(track, fadeIn ? position : position - duration);
}

void VolumeChangerTool::Refresh() {
    Time position = Position();
    for (size_t i = 0; i < kTracks.size(); ++i) {
        int32_t track = kTracks[i];
        Slider& s = sliders_[i];
        // The held slider keeps the level the user set, so the envelope cannot pull it away during
        // a glide.
        if (track != glideTrack_) {
            RefPtr<VolumeList> envelope = VolumeCommand::TakeTrackEnvelope(track);
            s.level = envelope ? envelope->GetLevelAt(position) : VolumeSetting::kDefaultLevel;
            panel_->ShowLevel(track, s.level);
        }
        s.fadeIn = CanFade(track, true);
        s.fadeOut = CanFade(track, false);
        panel_->EnableFade(track, true, s.fadeIn);
        panel_->EnableFade(track, false, s.fadeOut);
    }
    // Glide runs after all sliders and buttons are updated, so it reads the held slider's latest
    // level.
    if (glideTrack_ >= 0)
        Glide();
}

bool VolumeChangerTool::PressSlider(int32_t track, int32_t level) {
    int slot = SlotOf(track);
    // Only one glide runs at a time.
    if (slot < 0 || glideTrack_ >= 0)
        return false;
    Time position = Position();
    if (!SoundAt(track, position))
        return false;
    working_ = VolumeCommand::TakeTrackEnvelope(track);
    if (!working_)
        return false;
    glideTrack_ = track;
    sliders_[static_cast<size_t>(slot)].level = level;
    // grab_ and last_ start equal, so Glide and ReleaseSlider commit nothing until the point has
    // moved.
    grab_ = last_ = VolumeSetting(level, position);
    return true;
}

void VolumeChangerTool::MoveSlider(int32_t track, int32_t level) {
    int slot = SlotOf(track);
    if (slot >= 0)
        sliders_[static_cast<size_t>(slot)].level = level;
}

void VolumeChangerTool::Glide() {
    VolumeSetting current(GetSliderLevel(glideTrack_), Position());
    if (current == last_)
        return;
    // d1 is the direction from the grab to the last sample, and d2 the direction of the newest
    // step. Example: grab 500 and last 600 give d1 = +1; current 600 gives d2 = 0.
    int d1 = Sign(static_cast<int64_t>(last_.level) - grab_.level);
    int d2 = Sign(static_cast<int64_t>(current.level) - last_.level);
    // The level has stopped changing: it holds until the position has moved
    // on a quarter of a second.
    if (d1 != 0 && d2 == 0 &&
        static_cast<int64_t>(current.time) - last_.time < Timecode::GetFramesPerSecond() / 4)
        return;
    // Commits when the direction differs, for example rising then falling, or a rest past the
    // quarter second. The segment committed ends at last_, and the next one starts there.
    if (d1 != d2 && last_ != grab_)
        Commit();
    // The preview comes after any commit, so it slides the fresh working_ from the new grab_.
    Preview(current);
    last_ = current;
}

void VolumeChangerTool::Preview(const VolumeSetting& point) {
    // Each preview slides a fresh clone, so working_ stays the envelope as it was at the grab.
    RefPtr<VolumeList> shown = static_cast<VolumeList*>(working_->Clone());
    shown->SlideSetting(point, grab_.time);
    if (VolumeChanger* changer = VolumeChanger::ForTrack(glideTrack_))
        changer->ShowEnvelope(shown.get());
    EnvelopeGraphHooks& graph = VolumeHooks::Graph();
    if (graph.HoldsGraph()) {
        // The graph gets its own copy, apart from the one the view shows.
        RefPtr<VolumeList> handed = static_cast<VolumeList*>(shown->Clone());
        graph.SetVolumeList(glideTrack_, handed.get());
    }
}

void VolumeChangerTool::Commit() {
    // The view shows the preview; the command starts from the clips.
    if (VolumeChanger* changer = VolumeChanger::ForTrack(glideTrack_))
        changer->SetStale();
    // SetStale must come first: the command takes its envelope from the changer, which then
    // rebuilds it from the clips instead of returning the preview.
    SlideVolumeCommand(glideTrack_, last_, grab_.time).Execute(true);
    working_ = VolumeCommand::TakeTrackEnvelope(glideTrack_);
    if (!working_)
        working_ = new VolumeList;
    // The next segment starts where this one ended.
    grab_ = last_;
}

void VolumeChangerTool::ReleaseSlider(int32_t track) {
    if (track != glideTrack_ || glideTrack_ < 0)
        return;
    // A press and release without a change leaves the envelope alone.
    if (last_ != grab_)
        Commit();
    glideTrack_ = -1;
    working_ = nullptr;
    // With no glide running, Refresh shows the committed level on the released slider.
    Refresh();
}

bool VolumeChangerTool::Fade(int32_t track, bool fadeIn) {
    if (!CanFade(track, fadeIn))
        return false;
    FadeVolumeCommand(track, Position(), FadeDuration(), fadeIn).Execute(true);
    Refresh();
    return true;
}

} // namespace orvik
