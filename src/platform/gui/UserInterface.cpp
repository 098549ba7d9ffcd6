/*
 * Keeps the one interface the process uses. Current returns the installed one, or, while none is
 * installed, a headless one made on first use and kept to the end of the run. Install only swaps a
 * pointer, so the caller keeps the installed object alive while it is current. The headless
 * replies count each message, keep its text, echo it to standard error when asked, and give every
 * question its default.
 */
#include "platform/gui/UserInterface.h"

#include <cstdio>

namespace orvik {

namespace {
HeadlessUserInterface& Headless() {
    static HeadlessUserInterface headless;
    return headless;
}
UserInterface* installedInterface = nullptr;
} // namespace

UserInterface& UserInterface::Current() {
    return installedInterface ? *installedInterface : Headless();
}

void UserInterface::Install(UserInterface* ui) {
    installedInterface = ui;
}

UserInterface::Answer UserInterface::DefaultAnswer(Buttons buttons) {
    switch (buttons) {
    case ok:
        return answerOk;
    case okCancel:
        return answerCancel;
    case yesNo:
        return answerNo;
    case yesNoCancel:
        return answerCancel;
    }
    return answerOk;
}

UserInterface::Answer HeadlessUserInterface::MessageBox(const std::string& text,
                                                        const std::string& caption, Buttons buttons,
                                                        Icon) {
    ++messages_;
    lastMessage_ = text;
    // Echoed as "Caption: text", or the bare text when the caption is empty.
    if (echo_)
        fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    return DefaultAnswer(buttons);
}

bool HeadlessUserInterface::ConfirmWarning(const std::string& text, const std::string& caption,
                                           bool* dontWarnAgain) {
    ++messages_;
    lastMessage_ = text;
    if (echo_)
        fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    if (dontWarnAgain)
        *dontWarnAgain = false;
    return true;
}

} // namespace orvik
