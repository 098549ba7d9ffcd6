/*
 * Stores the video window settings behind one mutex and reports every change to the installed
 * hook. Each put or Set method goes through Change, which edits the settings under the lock,
 * copies them and the hook, and calls the hook only after the lock is released, so a hook may
 * itself read or change the settings without deadlocking. Each get method reads a copy taken by
 * Current under the same lock.
 */
#include "platform/mf/VideoWindow.h"

namespace orvik::mf {

// Copying the settings and the hook inside the lock gives the hook one consistent snapshot, taken
// just after its own change.
template <class F> Result VideoWindow::Change(F change) {
    Settings now;
    Hook hook;
    {
        std::lock_guard lock(mutex_);
        change(settings_);
        now = settings_;
        hook = hook_;
    }
    // With no hook installed, the change is still stored and kOk is returned.
    if (hook)
        hook(now);
    return kOk;
}

Result VideoWindow::put_Owner(intptr_t owner) {
    return Change([&](Settings& s) { s.owner = owner; });
}
Result VideoWindow::get_Owner(intptr_t* owner) {
    *owner = Current().owner;
    return kOk;
}
Result VideoWindow::put_WindowStyle(long style) {
    return Change([&](Settings& s) { s.style = style; });
}
Result VideoWindow::get_WindowStyle(long* style) {
    *style = Current().style;
    return kOk;
}
Result VideoWindow::put_WindowStyleEx(long style) {
    return Change([&](Settings& s) { s.styleEx = style; });
}
Result VideoWindow::get_WindowStyleEx(long* style) {
    *style = Current().styleEx;
    return kOk;
}
Result VideoWindow::SetWindowPosition(long left, long top, long width, long height) {
    // Negative sizes are refused before anything changes, so no hook runs. Negative left and top
    // pass, so (-10, -10, 320, 240) is stored as given.
    if (width < 0 || height < 0)
        return kInvalidArg;
    return Change([&](Settings& s) {
        s.left = left;
        s.top = top;
        s.width = width;
        s.height = height;
    });
}
Result VideoWindow::GetWindowPosition(long* left, long* top, long* width, long* height) {
    Settings s = Current();
    *left = s.left;
    *top = s.top;
    *width = s.width;
    *height = s.height;
    return kOk;
}
Result VideoWindow::put_Visible(bool visible) {
    return Change([&](Settings& s) { s.visible = visible; });
}
Result VideoWindow::get_Visible(bool* visible) {
    *visible = Current().visible;
    return kOk;
}
Result VideoWindow::put_AutoShow(bool autoShow) {
    return Change([&](Settings& s) { s.autoShow = autoShow; });
}
Result VideoWindow::put_BackgroundPalette(bool on) {
    return Change([&](Settings& s) { s.backgroundPalette = on; });
}
Result VideoWindow::put_MessageDrain(intptr_t window) {
    return Change([&](Settings& s) { s.messageDrain = window; });
}
Result VideoWindow::put_Caption(const std::string& caption) {
    return Change([&](Settings& s) { s.caption = caption; });
}

// Returned by value, so callers hold a snapshot that later changes do not alter.
VideoWindow::Settings VideoWindow::Current() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Replacing the hook takes the same lock as Change, so a change that already copied the old hook
// may still call it after this returns.
void VideoWindow::SetHook(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

} // namespace orvik::mf
