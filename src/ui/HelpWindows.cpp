/*
 * Runs the Help menu's two commands: OnCommand sends the help and About ids to ShowHelp and
 * ShowAbout and returns false for any other id, so the caller can pass it on. The About text joins
 * the product name and version, the start-up screen's line when there is one, and one line for
 * each library that LibraryVersions lists. The help window is built on the first ShowHelp that
 * finds a page, kept in help_, and shown again on later calls.
 */
#include "ui/HelpWindows.h"

#include "base/ResourceIds.h"
#include "base/ResourceLibraries.h"
#include "base/Version.h"
#include "platform/gui/UserInterface.h"
#include "platform/sys/LibraryVersions.h"

namespace orvik {

bool HelpWindows::OnCommand(uint32_t id) {
    if (id == kHelpCommand)
        ShowHelp();
    else if (id == kAboutCommand)
        ShowAbout();
    else
        return false;
    return true;
}

std::string HelpWindows::AboutText() {
    std::string text = std::string(kProductName) + " " + kProductVersion;
    // What it is, as the start-up screen says it.
    const std::string what = ResourceText(kTextSplashLine);
    if (!what.empty())
        text += "\n" + what;
    text += "\n\nRuns with:";
    for (const LibraryVersion& library : LibraryVersions())
        text += "\n" + library.name + " " + library.version;
    return text;
}

std::string HelpWindows::HelpPage() {
    ResourceLibraries* libraries = ResourceLibraries::Current();
    // With no current resource libraries there is no page, and ShowHelp reports it missing.
    const std::vector<uint8_t>* page = libraries ? libraries->FindData(kHelpPage) : nullptr;
    if (!page)
        return std::string();
    return SubstituteProductName(std::string(page->begin(), page->end()));
}

void HelpWindows::ShowAbout() {
    UserInterface::Current().MessageBox(AboutText(), std::string("About ") + kProductName,
                                        UserInterface::ok, UserInterface::information);
}

void HelpWindows::ShowHelp() {
    // help_ is never reset here: the page is read and the window built only on the first
    // successful call, and the Close button's Close leaves help_ set, so later calls show the same
    // window.
    if (!help_) {
        const std::string page = HelpPage();
        // An empty page gives the error box and leaves help_ empty, so the next call looks for the
        // page again.
        if (page.empty()) {
            UserInterface::Current().MessageBox(
                "The help page is missing from the program's resource libraries.", kProductName,
                UserInterface::ok, UserInterface::error);
            return;
        }
        help_ = toolkit_.CreateDialog(std::string(kProductName) + " Help", "helpWindow");
        help_->AddText("helpText", page);
        help_->NewRow();
        help_->AddStretch();
        // The button's lambda captures this, so the window must not outlive this HelpWindows.
        help_->AddButton("helpClose", "Close", [this] { help_->Close(); });
        help_->Resize(560, 640);
    }
    help_->Show();
}

} // namespace orvik
