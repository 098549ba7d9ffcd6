#pragma once

#include "base/Time.h"
#include "edit/VolumeChangerTool.h"
#include "platform/gui/Toolkit.h"
#include "ui/ModePanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class Clip;
class DesktopEditor;
class PlayerPane;

// A tool of the toolbox in a window of its own beside the main window. The
// window is made when the tool first opens; while it shows, Refresh brings
// it up to date with the movie (after every change and move).
//
// Used on the user-interface thread only.
class ToolWindow {
public:
    ToolWindow(gui::Toolkit& toolkit, std::string title, std::string name);
    virtual ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    // Shows the window (made on the first call) and brings it up to date.
    void Open();
    void Close();
    void Refresh();
    // The window while it exists, else null.
    gui::Dialog* Window() { return dialog_.get(); }

protected:
    virtual void Build(gui::Dialog& dialog) = 0;
    virtual void Update(gui::Dialog& dialog) = 0;
    virtual void Opened() {}
    virtual void Closed() {}

    gui::Toolkit& toolkit_;

private:
    std::string title_, name_;
    std::unique_ptr<gui::Dialog> dialog_;
};

// The trimmer: the first selected clip's in and out points and length,
// moved a step of frames at a time with the same trims as the timeline's
// edges, or put back to its source's edges.
class TrimmerTool : public ToolWindow {
public:
    TrimmerTool(gui::Toolkit& toolkit, DesktopEditor& editor);

protected:
    void Build(gui::Dialog& dialog) override;
    void Update(gui::Dialog& dialog) override;

private:
    // The first selected clip that is no transition, and its list position.
    Clip* Target(int32_t& position);
    void Trim(bool start, int direction);
    void Reset(bool start);

    DesktopEditor& editor_;
};

// The transition tool: the kind, length and direction of the first selected
// transition. A new length trims it, the direction reverses it, and a new
// kind puts a transition of that kind in its place with the same length.
class TransitionTool : public ToolWindow {
public:
    TransitionTool(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player);

protected:
    void Build(gui::Dialog& dialog) override;
    void Update(gui::Dialog& dialog) override;

private:
    Clip* Target(int32_t& position);
    void ChangeKind(int index);
    void ChangeDuration(int frames);
    void ChangeDirection(bool reversed);

    DesktopEditor& editor_;
    PlayerPane& player_;
    // The album's effects, as the kind choice lists them: kind and number.
    std::vector<std::pair<int32_t, int32_t>> effects_;
};

// The volume tool: for each sound track a slider of its level at the
// movie's position, that glides the envelope from there while it moves (one
// command for a move, once the slider rests), and fade-in and fade-out
// buttons.
class VolumeTool : public ToolWindow, private VolumeToolPanel {
public:
    VolumeTool(gui::Toolkit& toolkit, DesktopEditor& editor);
    ~VolumeTool() override;

    static std::string SliderName(int32_t track);
    static std::string FadeName(int32_t track, bool fadeIn);

protected:
    void Build(gui::Dialog& dialog) override;
    void Update(gui::Dialog& dialog) override;
    void Opened() override;
    void Closed() override;

private:
    void ShowLevel(int32_t track, int32_t level) override;
    void EnableFade(int32_t track, bool fadeIn, bool enabled) override;
    void SetLevel(int32_t track, int level);
    // Lets go of the slider held: what its glide changed is committed.
    void LetGo();
    void Fade(int32_t track, bool fadeIn);

    // The update's period (ms), and how many periods a moved slider rests
    // before it counts as let go.
    static constexpr int kTick = 100;
    static constexpr int kRestTicks = 4;

    DesktopEditor& editor_;
    VolumeChangerTool tool_;
    int timer_ = 0;
    int idleTicks_ = 0;
};

// The frame grabber: saves the video frame at the player's position as a
// bitmap file in the movie's folder (where the Titles page of the library
// finds it) and can put the saved picture into the movie at the position.
class FrameGrabberTool : public ToolWindow {
public:
    FrameGrabberTool(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player);

    // Saves the frame at the player's position; the file's path, or empty
    // after a message.
    std::string Grab();
    // The folder grabbed frames go to: the movie's own, else the "Grabber
    // path" setting, else the movie folder.
    std::string Folder();
    const std::string& LastGrab() const { return lastGrab_; }
    // Told after a picture was saved (the library looks again).
    std::function<void(const std::string& path)> saved;

protected:
    void Build(gui::Dialog& dialog) override;
    void Update(gui::Dialog& dialog) override;

private:
    void AddToMovie();

    DesktopEditor& editor_;
    PlayerPane& player_;
    std::string lastGrab_;
};

// The picture tools of the toolbox and their entries, in toolbox order.
struct PictureTools {
    PictureTools(gui::Toolkit& toolkit, DesktopEditor& editor, PlayerPane& player);
    std::vector<ToolEntry> Entries();
    void Refresh();

    TrimmerTool trimmer;
    TransitionTool transition;
    VolumeTool volume;
    FrameGrabberTool grabber;
};

} // namespace orvik
