#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "edit/CdCommands.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik {

class CdDevice;
class Clip;
class SettingsBase;

// The title a new CD is given: one text; OK only with a text.
class CdTitleDlg {
public:
    void SetText(const std::string& text) { text_ = text; }
    const std::string& GetText() const { return text_; }
    bool CanAccept() const { return !text_.empty(); }

private:
    std::string text_;
};

// The CD tool without its window: watches the drive once a second, registers
// a new disc with its title, track count and track lengths in the settings,
// keeps the title and track lists the user picks from, and adds or edits CD
// clips through the CD commands. The window (the desktop) shows the lists
// and calls these.
//
// The user-interface thread only.
class CdTool {
public:
    enum State { kNone = 0, kNoCd = 2, kNoTitle = 3 };
    static constexpr uint32_t kTextNoCd = 50393;
    static constexpr int kPollTimer = 3038;
    static constexpr int kPollMs = 1000;

    // Asks the user for a new CD's title; false when the user gives none.
    using AskTitle = std::function<bool(CdTitleDlg& dialog)>;

    // `device` and `settings` are not owned.
    CdTool(CdDevice* device, SettingsBase* settings, AskTitle askTitle);

    // The poll timer's tick; does nothing while the player plays or while
    // the title dialog is open (the timer keeps ticking under it).
    void Poll();
    void RegisterCd(const std::string& id);
    void SelectTitle(const std::string& title, const std::string& trackName = std::string());
    // Picks a track (0-based) of the selected title.
    bool SelectTrack(int32_t index);
    bool IsCdSelected() const;
    // The add button: adds the selected track at `position`.
    bool AddClip(Time position);
    // A new title or track chosen while the tool edits the movie's selected
    // clip: executes an EditCdCommand (nothing without such a clip).
    void ApplySelectionToClip();
    // Shows a CD clip: selects its title and track; true when its disc is
    // the one in the drive.
    bool ShowClip(const Clip& clip);

    int GetState() const { return state_; }
    const std::string& GetLastId() const { return lastId_; }
    const std::vector<std::string>& Titles() const { return titles_; }
    const std::vector<std::string>& Tracks() const { return trackNames_; }
    const std::vector<int32_t>& TrackLengths() const { return trackLengths_; }
    int32_t SelectedTitle() const { return titleIndex_; }
    int32_t SelectedTrack() const { return trackIndex_; }
    bool TrackListEnabled() const { return tracksEnabled_; }
    // The data of the selected track for a clip of all of it; false when
    // nothing playable is selected (logged).
    bool SelectedData(CdClipData& data) const;

private:
    CdDevice* const device_;
    SettingsBase* const settings_;
    AskTitle askTitle_;
    std::string lastId_;
    int state_ = kNone;
    bool asking_ = false;
    std::vector<std::string> titles_;
    std::vector<std::string> trackNames_;
    std::vector<int32_t> trackLengths_;
    int32_t titleIndex_ = -1;
    int32_t trackIndex_ = -1;
    bool tracksEnabled_ = false;
};

} // namespace orvik
