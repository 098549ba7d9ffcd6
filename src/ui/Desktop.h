#pragma once

#include "platform/gui/Toolkit.h"

#include <memory>
#include <string>

namespace orvik {

class DesktopShell;
class DesktopWindow;
class OrvikApp;
class UserInterface;

// The desktop application around the application core: the toolkit's
// message boxes and shell are installed, the core starts (splash, single
// instance, document), the main window opens on the movie, and a project
// handed over by a later start opens here and raises the window.
//
// Start and Finish bracket the event loop; Run does all three. Used on the
// user-interface thread only.
class Desktop {
public:
    explicit Desktop(gui::Toolkit& toolkit);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts the core and opens the window; false when the program should
    // end at once with ExitStatus (another instance took the project, or
    // start-up failed: the reason was shown).
    bool Start(const std::string& openFile);
    // Ends the core; answers the exit status.
    int Finish();
    // Start, the event loop until the window closes, Finish.
    int Run(const std::string& openFile);

    int ExitStatus() const { return status_; }
    bool HandedOver() const { return handedOver_; }
    DesktopWindow* Window() { return window_.get(); }
    OrvikApp* App() { return app_.get(); }

private:
    gui::Toolkit& toolkit_;
    std::unique_ptr<DesktopShell> shell_;
    std::unique_ptr<OrvikApp> app_;
    std::unique_ptr<DesktopWindow> window_;
    UserInterface* previousUi_ = nullptr;
    bool installed_ = false;
    bool handedOver_ = false;
    int status_ = 0;
};

} // namespace orvik
