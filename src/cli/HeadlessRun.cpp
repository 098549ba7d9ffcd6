/*
 * Starts the application core headless with messages echoed and ends it at most once: only the
 * first Finish runs ExitInstance, so the destructor's Finish(1) after an explicit Finish does
 * nothing.
 */
#include "cli/HeadlessRun.h"

namespace orvik {

namespace {

OrvikApp::Options HeadlessOptions() {
    OrvikApp::Options options;
    options.headless = true;
    options.echoMessages = true;
    return options;
}

} // namespace

HeadlessRun::HeadlessRun() : app_(HeadlessOptions()) {
    started_ = app_.InitInstance();
}

HeadlessRun::~HeadlessRun() {
    Finish(1);
}

int HeadlessRun::Finish(int status) {
    if (finished_)
        return status;
    finished_ = true;
    int exitStatus = app_.ExitInstance();
    return status != 0 ? status : exitStatus;
}

} // namespace orvik
