/*
 * Builds the main window's menu bar from the resource libraries' menu template, or from a small
 * built-in template when that one cannot be found or parsed, and moves the three mode popups in
 * and out of the bar. Build must run before ShowMode does anything: it records the frame, takes
 * every mode popup the template holds out of the bar, and notes in modes_ which of them exist.
 * ShowMode then puts the current mode's popup at kModePosition in place of the previous one, and
 * remembers the key it placed in shown_.
 */
#include "ui/DesktopMenus.h"

#include "app/CommandRouter.h"
#include "base/DiagnosticsLog.h"
#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "ui/DesktopWindow.h"
#include "ui/HelpWindows.h"

#include <string_view>

namespace orvik {

namespace {

// The texts of the built-in bar: those of the libraries' own.
enum : uint32_t {
    // Each value is a text number that Build passes to ResourceText for a popup title or an item.
    kTextFile = 53300,
    kTextNew = 53301,
    kTextOpen = 53302,
    kTextSave = 53303,
    kTextSaveAs = 53304,
    kTextClose = 53306,
    kTextEdit = 53310,
    kTextView = 53320,
    kTextCaptureMode = 53321,
    kTextEditMode = 53322,
    kTextMakeMovieMode = 53323,
    kTextTools = 53375,
    kTextHelp = 53380,
    kTextHelpPage = 53381,
    kTextAbout = 53382,
};

// The built-in bar has no "captureMode", "editMode" or "makeMovieMode" popup, only items in
// "view". Built from it, the bar keeps no mode popup and ShowMode places nothing.
MenuTemplate BuiltIn() {
    using W = DesktopWindow;
    using Item = MenuTemplate::Item;
    MenuTemplate bar;
    bar.popups = {
        {"file",
         kTextFile,
         {Item{W::kNew, kTextNew, "Ctrl+N"}, Item{W::kOpen, kTextOpen, "Ctrl+O"},
          Item{W::kSave, kTextSave, "Ctrl+S"}, Item{W::kSaveAs, kTextSaveAs, "Ctrl+Shift+S"},
          Item{W::kClose, kTextClose, "Ctrl+Q"}}},
        {"edit",
         kTextEdit,
         {Item{CommandRouter::kIdUndo, kTextUndo, "Ctrl+Z"},
          Item{CommandRouter::kIdRedo, kTextRedo, "Ctrl+Y"}}},
        {"view",
         kTextView,
         {Item{W::kCaptureMode, kTextCaptureMode, ""}, Item{W::kEditMode, kTextEditMode, ""},
          Item{W::kMakeMovieMode, kTextMakeMovieMode, ""}}},
        {"tools", kTextTools, {}},
        {"help",
         kTextHelp,
         {Item{HelpWindows::kHelpCommand, kTextHelpPage, "F1"},
          Item{HelpWindows::kAboutCommand, kTextAbout, ""}}},
    };
    return bar;
}

} // namespace

MenuTemplate DesktopMenus::Load(bool* fromLibrary) {
    // Cleared first, so that every return below leaves it set.
    if (fromLibrary)
        *fromLibrary = false;
    ResourceLibraries* libraries = ResourceLibraries::Current();
    // No libraries at all, and libraries without menu kMenuBar, both fall back to the built-in
    // bar.
    const std::vector<uint8_t>* bytes =
        libraries ? libraries->Find(ResourceLibrary::menu, kMenuBar) : nullptr;
    if (!bytes) {
        LogMessage("DesktopMenus: the resource libraries hold no menu %u; the built-in menus "
                   "stand in\n",
                   kMenuBar);
        return BuiltIn();
    }
    MenuTemplate bar;
    std::string error;
    // The bytes are read in place as text; the view is only used by Parse before this function
    // returns.
    std::string_view source(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!MenuTemplate::Parse(source, bar, &error)) {
        LogMessage("DesktopMenus: menu %u of the resource libraries is broken (%s); the built-in "
                   "menus stand in\n",
                   kMenuBar, error.c_str());
        return BuiltIn();
    }
    if (fromLibrary)
        *fromLibrary = true;
    return bar;
}

const char* DesktopMenus::KeyOf(AppMode mode) {
    switch (mode) {
    case AppMode::capture:
        return "captureMode";
    case AppMode::makeMovie:
        return "makeMovieMode";
    default:
        return "editMode";
    }
}

void DesktopMenus::Build(gui::Frame& frame, const MenuTemplate& bar) {
    frame_ = &frame;
    for (const MenuTemplate::Popup& popup : bar.popups) {
        frame.AddMenu(popup.key, ResourceText(popup.text));
        for (const MenuTemplate::Item& item : popup.items) {
            // An item whose command is 0 marks a separator.
            if (item.command == 0)
                frame.AddMenuSeparator(popup.key);
            else
                frame.AddMenuItem(popup.key, item.command, ResourceText(item.text), item.shortcut);
        }
    }
    // The modes' popups wait outside the bar until their mode is shown.
    for (AppMode mode : {AppMode::capture, AppMode::edit, AppMode::makeMovie}) {
        // modes_ is indexed by the mode's integer value; ShowMode checks the 0 to 2 range before
        // reading it. Position -1 takes the popup out of the bar.
        const bool present = bar.Find(KeyOf(mode)) != nullptr;
        modes_[static_cast<int>(mode)] = present;
        if (present)
            frame.PlaceMenu(KeyOf(mode), -1);
    }
    // After a build no mode popup is in the bar, so the next ShowMode places one even for the same
    // mode as before.
    shown_ = nullptr;
}

void DesktopMenus::ShowMode(AppMode mode) {
    if (!frame_)
        return;
    const char* key = KeyOf(mode);
    if (shown_ == key)
        return;
    // The previous mode's popup goes back out of the bar before the new one goes in.
    if (shown_)
        frame_->PlaceMenu(shown_, -1);
    shown_ = nullptr;
    const int index = static_cast<int>(mode);
    // A mode whose popup the template lacks leaves the bar with no mode popup and shown_ null.
    if (index < 0 || index > 2 || !modes_[index])
        return;
    frame_->PlaceMenu(key, kModePosition);
    shown_ = key;
}

} // namespace orvik
