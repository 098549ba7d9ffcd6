#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {
class UserInterface;
}

namespace orvik::gui {

// The desktop's windows as the views see them: a pane is a drawn rectangle
// that paints itself on a canvas and is told of the mouse and the keys; the
// frame is the main window with its areas, buttons and menus; the toolkit is
// the application object with its event loop. The views above are written
// against these classes alone, so they draw and react the same on the
// headless canvas of the tests as in the Qt windows.

struct Color {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const Rect&) const = default;
};

enum Modifier : uint32_t { kShift = 1, kControl = 2, kAlt = 4 };

// Key codes the panes understand (letters and digits are their ASCII
// capitals).
enum Key : int {
    kKeyLeft = 0x1000,
    kKeyRight,
    kKeyUp,
    kKeyDown,
    kKeyHome,
    kKeyEnd,
    kKeyPageUp,
    kKeyPageDown,
    kKeyDelete,
    kKeyReturn,
    kKeyEscape,
    kKeySpace = ' ',
};

// Where a pane draws. Every call is clipped to the pane.
class Canvas {
public:
    enum Align { left, center, right };
    virtual ~Canvas() = default;
    virtual void Fill(const Rect& r, Color c) = 0;
    // A one-pixel outline just inside `r`.
    virtual void Frame(const Rect& r, Color c) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, Color c) = 0;
    // One line of text, vertically centred in `r`.
    virtual void Text(const Rect& r, const std::string& text, Color c, Align align = left) = 0;
    // A 24-bit picture (rows top-down, bytes R, G, B) scaled into `r`.
    virtual void Image(const Rect& r, const uint8_t* rgb, int width, int height, int stride) = 0;
    virtual int TextWidth(const std::string& text) = 0;
};

struct MouseEvent {
    enum Type { press, move, release, doubleClick };
    Type type = press;
    int x = 0, y = 0;
    bool left = true; // the left button (else the right)
    uint32_t modifiers = 0;
};

class Pane;

// What the window a pane lives in does for it.
class PaneSite {
public:
    virtual ~PaneSite() = default;
    virtual void Invalidate() = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Starts carrying `payload` with the mouse from this pane; the pane
    // under the pointer is asked (DragOver) and takes it on release (Drop).
    virtual void BeginDrag(const std::string& payload) = 0;
    virtual void SetFocus() = 0;
};

// A drawn area of the main window.
class Pane {
public:
    virtual ~Pane() = default;
    virtual void Paint(Canvas& canvas, int width, int height) = 0;
    virtual void Mouse(const MouseEvent&) {}
    // True when the pane took the key.
    virtual bool KeyDown(int /*key*/, uint32_t /*modifiers*/) { return false; }
    // The mouse wheel over (x, y), `notches` turned (positive: towards the
    // person, down the page); true when the pane took it.
    virtual bool Wheel(int /*notches*/, int /*x*/, int /*y*/, uint32_t /*modifiers*/) {
        return false;
    }
    virtual void Resized(int /*width*/, int /*height*/) {}
    // A dragged payload over the pane at (x, y): whether it would take it;
    // `leave` ends the feedback.
    virtual bool DragOver(const std::string& /*payload*/, int /*x*/, int /*y*/) { return false; }
    virtual void DragLeave() {}
    virtual bool Drop(const std::string& /*payload*/, int /*x*/, int /*y*/) { return false; }

    void SetSite(PaneSite* site) { site_ = site; }
    PaneSite* Site() const { return site_; }
    void Invalidate() {
        if (site_)
            site_->Invalidate();
    }
    int Width() const { return site_ ? site_->Width() : 0; }
    int Height() const { return site_ ? site_->Height() : 0; }

private:
    PaneSite* site_ = nullptr;
};

// A panel of standard controls (texts, buttons, check boxes, sliders,
// choices, fields, progress bars, lists and drawn panes) laid out in rows:
// the capture panel, the making panels and the tools. Every control has a
// name, unique in its form, that is its object name (tests find it by it)
// and that the calls below take. Controls go left to right in the current
// row; NewRow starts the next one below. Setting a value from the program
// never calls the control's handler: only the person's changes do.
class Form {
public:
    virtual ~Form() = default;

    virtual void NewRow() = 0;
    // A bold caption on a row of its own (a group's title).
    virtual void AddHeading(const std::string& text) = 0;
    // A text the program changes (SetText); empty `name` for a fixed one.
    virtual void AddText(const std::string& name, const std::string& text) = 0;
    virtual void AddButton(const std::string& name, const std::string& text,
                           std::function<void()> clicked) = 0;
    virtual void AddCheck(const std::string& name, const std::string& text, bool checked,
                          std::function<void(bool)> changed) = 0;
    // A horizontal slider from `minimum` to `maximum`.
    virtual void AddSlider(const std::string& name, int minimum, int maximum, int value,
                           std::function<void(int)> changed) = 0;
    // A whole number typed or stepped between `minimum` and `maximum`.
    virtual void AddNumber(const std::string& name, int minimum, int maximum, int value,
                           std::function<void(int)> changed) = 0;
    // A drop-down choice of `items`; `chosen` is the index (-1 none).
    virtual void AddChoice(const std::string& name, const std::vector<std::string>& items,
                           int chosen, std::function<void(int)> changed) = 0;
    // A list of `items`, several rows high; `chosen` is the index (-1 none).
    virtual void AddList(const std::string& name, const std::vector<std::string>& items, int chosen,
                         std::function<void(int)> changed) = 0;
    // A one-line text field; `changed` is told when the person finished
    // editing (Return or leaving the field).
    virtual void AddField(const std::string& name, const std::string& value,
                          std::function<void(const std::string&)> changed) = 0;
    // A progress bar from 0 to `maximum`.
    virtual void AddProgress(const std::string& name, int maximum) = 0;
    // A drawn area at least `width` x `height`, that takes the room left
    // in its row (and the height left, when `stretch`).
    virtual void AddPane(const std::string& name, Pane* pane, int width, int height,
                         bool stretch = false) = 0;
    // Room that pushes what follows in the row (or the rows below) away.
    virtual void AddStretch() = 0;

    // The text of a text, button, check box or field.
    virtual void SetText(const std::string& name, const std::string& text) = 0;
    // The value of a check box (0/1), slider, number, choice, list or
    // progress bar.
    virtual void SetValue(const std::string& name, int value) = 0;
    // The items of a choice or list (the chosen one becomes `chosen`).
    virtual void SetItems(const std::string& name, const std::vector<std::string>& items,
                          int chosen) = 0;
    virtual void SetEnabled(const std::string& name, bool enabled) = 0;
    virtual void SetVisible(const std::string& name, bool visible) = 0;
    // 0 for a control that is not there.
    virtual int Value(const std::string& name) const = 0;
    virtual std::string Text(const std::string& name) const = 0;
};

// A window of its own with a form: a tool beside the main window
// (modeless), or a dialog that waits for its answer (modal).
class Dialog : public Form {
public:
    // Shows the window and returns at once.
    virtual void Show() = 0;
    // Shows the window over the whole screen, without its frame.
    virtual void ShowFullScreen() = 0;
    // Shows the window and waits until EndModal; answers its result.
    virtual int RunModal() = 0;
    virtual void EndModal(int result) = 0;
    virtual void Close() = 0;
    virtual bool IsShown() const = 0;
    virtual void Resize(int width, int height) = 0;
    virtual bool SaveScreenshot(const std::string& path) = 0;
    // The person closes the window (its close box or Esc); false keeps it.
    std::function<bool()> onClose;
};

// The main window: a row of buttons along the top, the library on the left,
// the player on the right, the movie window along the bottom, and a status
// line. Each area holds one or more panes; an area with several shows one
// at a time.
class Frame {
public:
    enum class Area { library, player, movie };
    enum class Bar { top, library, player, movie };
    virtual ~Frame() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // A button on one of the bars; its click routes `id` to OnCommand.
    virtual void AddButton(Bar bar, uint32_t id, const std::string& text,
                           const std::string& name) = 0;
    // A popup at the end of the menu bar, titled `text`; `menu` finds it.
    virtual void AddMenu(const std::string& menu, const std::string& text) = 0;
    // An item of the popup `menu` (made, titled `menu`, when there is none)
    // with its shortcut ("Ctrl+Z"; empty for none).
    virtual void AddMenuItem(const std::string& menu, uint32_t id, const std::string& text,
                             const std::string& shortcut) = 0;
    // A line after the items of `menu` so far.
    virtual void AddMenuSeparator(const std::string& menu) = 0;
    // Puts the popup `menu` at `position` of the menu bar (at the end when
    // past it), or takes it out of the bar when `position` is negative; its
    // items and their state stay with it, and out of the bar their
    // shortcuts rest.
    virtual void PlaceMenu(const std::string& menu, int position) = 0;
    // Text, enabled and checked state of every button and item of `id`. An
    // item's text may end in a tab and its shortcut's name ("Undo\tCtrl+Z"):
    // a button shows the text before the tab.
    virtual void UpdateCommand(uint32_t id, const std::string& text, bool enabled,
                               bool checked) = 0;
    // A text field on a bar (the player's timecode); `name` finds it.
    virtual void AddLabel(Bar bar, const std::string& name) = 0;
    // A small drawn pane of that size on a bar (a meter); it takes no focus.
    virtual void AddBarPane(Bar bar, Pane* pane, const std::string& name, int width,
                            int height) = 0;
    virtual void SetLabel(const std::string& name, const std::string& text) = 0;
    // `name` is the pane's object name (tests find it by it).
    virtual void AddPane(Area area, Pane* pane, const std::string& name) = 0;
    virtual void ShowPane(Pane* pane) = 0;
    // A form in an area, shown in it like a pane (ShowForm); the frame
    // owns it.
    virtual Form& AddForm(Area area, const std::string& name) = 0;
    virtual void ShowForm(Form& form) = 0;
    // Hides or shows every button and menu item of `id` (a mode's own).
    virtual void SetCommandVisible(uint32_t id, bool visible) = 0;
    virtual void Resize(int width, int height) = 0;
    // Where the window is on the screen: its normal (not maximised)
    // rectangle, and whether it is maximised. SetPlacement puts it there,
    // before Show or after.
    struct Placement {
        int x = 0, y = 0, w = 0, h = 0;
        bool maximized = false;
        bool operator==(const Placement&) const = default;
    };
    virtual Placement GetPlacement() const = 0;
    virtual void SetPlacement(const Placement& placement) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    // The window as it is drawn now, as a PNG file.
    virtual bool SaveScreenshot(const std::string& path) = 0;

    // Set by the owner before Show.
    std::function<void(uint32_t id)> onCommand;
    // The window is about to close; false keeps it open.
    std::function<bool()> onClose;
    // A key no pane took; true when it was handled.
    std::function<bool(int key, uint32_t modifiers)> onKey;
    // Files dropped onto the window from outside (a file manager), by
    // their full paths.
    std::function<void(const std::vector<std::string>& paths)> onDropFiles;
};

// The application object of the desktop.
class Toolkit {
public:
    virtual ~Toolkit() = default;
    // The Qt toolkit when a display can be opened (or QT_QPA_PLATFORM names
    // one, like "offscreen"), else null.
    static std::unique_ptr<Toolkit> CreateQt();
    // Whether the environment names a display the Qt toolkit may open.
    static bool DisplayAvailable();

    virtual std::unique_ptr<Frame> CreateFrame() = 0;
    // A window with a form, titled `title`; `name` is its object name.
    virtual std::unique_ptr<Dialog> CreateDialog(const std::string& title,
                                                 const std::string& name) = 0;
    // Runs the event loop until Quit; answers its exit code.
    virtual int Run() = 0;
    virtual void Quit() = 0;
    // Ends the program from whatever it is doing (a stop signal came): every
    // event loop running ends, the modal ones too, whose dialogs close
    // unanswered; from now on Run answers `status` at once, a modal dialog
    // answers without being shown as if closed, and every question of
    // Interface() answers UserInterface::DefaultAnswer (a warning does not
    // go on) without being shown. Nothing is asked any more.
    virtual void End(int status) = 0;
    // Runs `call` on the user-interface thread soon. Safe from any thread.
    virtual void Post(std::function<void()> call) = 0;
    // Runs `call` on the user-interface thread every `milliseconds` until
    // StopTimer; answers the timer's number.
    virtual int StartTimer(int milliseconds, std::function<void()> call) = 0;
    virtual void StopTimer(int timer) = 0;
    // Handles the events that are waiting (tests and long steps).
    virtual void ProcessEvents() = 0;
    // The message boxes and choosers of this toolkit (see UserInterface).
    virtual orvik::UserInterface& Interface() = 0;
    // Opens the file `path` in the program the system gives its kind (a
    // made movie in the movie player); false when there is none.
    virtual bool OpenWithSystem(const std::string& path) = 0;
    // The tool tips of the named controls (buttons of the bars, the
    // controls of forms and dialogs): `lookup` answers a control's tip by
    // its name, empty for none. It applies to the controls there now and
    // to every one made later; null takes every tip away.
    virtual void SetToolTips(std::function<std::string(const std::string& name)> lookup) = 0;
    virtual void ShowSplash(const std::string& text) = 0;
    virtual void CloseSplash() = 0;
    virtual bool SplashShown() const = 0;
};

} // namespace orvik::gui
