#include "ui/Desktop.h"

#include "app/OrvikApp.h"
#include "base/Version.h"
#include "platform/gui/AppShell.h"
#include "platform/gui/UserInterface.h"
#include "ui/DesktopWindow.h"

#include <cstdio>

namespace orvik {

// The windowing side of start-up and exit for the application core: the
// splash and raising the main window. The main window itself opens once
// the document exists (Desktop::Start).
class DesktopShell : public AppShell {
public:
    explicit DesktopShell(gui::Toolkit& toolkit) : toolkit_(toolkit) {}
    void SetWindow(DesktopWindow* window) { window_ = window; }

    bool InitializeServices() override { return true; }
    bool RegisterWindowClass() override { return true; }
    void UnregisterWindowClass() override {}
    void InitializeMediaLibrary() override {}
    void ShutdownMediaLibrary() override {}
    void ShowSplash() override { toolkit_.ShowSplash(kProductName); }
    bool SplashExists() const override { return toolkit_.SplashShown(); }
    void RefreshSplash() override { toolkit_.ProcessEvents(); }
    void CloseSplash() override { toolkit_.CloseSplash(); }
    bool CreateMainWindow() override { return true; }
    void AcceptDroppedFiles() override {}
    void BringToFront() override {
        if (window_)
            window_->GetFrame().Show();
    }
    void SetMinimizeBox(bool) override {}

private:
    gui::Toolkit& toolkit_;
    DesktopWindow* window_ = nullptr;
};

Desktop::Desktop(gui::Toolkit& toolkit)
    : toolkit_(toolkit), shell_(std::make_unique<DesktopShell>(toolkit)) {}

Desktop::~Desktop() {
    if (app_)
        Finish();
}

bool Desktop::Start(const std::string& openFile) {
    previousUi_ = &UserInterface::Current();
    UserInterface::Install(&toolkit_.Interface());
    AppShell::Install(shell_.get());
    installed_ = true;

    OrvikApp::Options options;
    options.openFile = openFile;
    app_ = std::make_unique<OrvikApp>(options);
    // A later start hands its project over on the listener's thread; the
    // event loop opens it.
    OrvikApp* app = app_.get();
    app_->SetRequestHook([this, app] {
        toolkit_.Post([this, app] {
            if (app != app_.get())
                return;
            if (app->ProcessPendingRequests() > 0 && window_)
                window_->OpenHandedOver();
        });
    });
    if (!app_->InitInstance()) {
        handedOver_ = app_->GetStartFailure() == OrvikApp::StartFailure::anotherInstance;
        if (handedOver_) {
            if (openFile.empty())
                fprintf(stderr, "%s: already running\n", kProductName);
            else
                fprintf(stderr, "%s: handed %s to the running %s\n", kProductName, openFile.c_str(),
                        kProductName);
        }
        Finish();
        status_ = handedOver_ ? 0 : 1;
        return false;
    }
    window_ = std::make_unique<DesktopWindow>(toolkit_, *app_);
    shell_->SetWindow(window_.get());
    window_->Show();
    // What start-up found but need not ask (no sound device) is said once.
    if (!app_->StartNote().empty())
        window_->GetFrame().SetStatus(app_->StartNote());
    // A run that crashed or was killed left its last autosave behind.
    window_->OfferRecovery();
    return true;
}

int Desktop::Finish() {
    shell_->SetWindow(nullptr);
    window_.reset();
    if (app_) {
        status_ = app_->ExitInstance();
        app_.reset();
    }
    if (installed_) {
        AppShell::Install(nullptr);
        UserInterface::Install(previousUi_);
        installed_ = false;
    }
    return status_;
}

int Desktop::Run(const std::string& openFile) {
    if (!Start(openFile))
        return status_;
    toolkit_.Run();
    return Finish();
}

} // namespace orvik
