#pragma once

#include "app/OrvikApp.h"

namespace orvik {

// One command-line run inside the application core, started headless: the
// same start-up, settings, log, undo history, working-file folder and exit
// as the desktop program, with messages on the standard error stream. The
// core ends when the run does, on every path: a command returns through
// Finish, or fails with CliFail and lets the run end it. Objects a command
// makes after the run are released before the core ends.
class HeadlessRun {
public:
    HeadlessRun();
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Whether the core started; when not, its reason is on stderr already.
    bool Started() const { return started_; }
    OrvikApp& App() { return app_; }

    // Ends the core and answers the run's exit status: `status` when it is a
    // failure, else the core's own exit status.
    int Finish(int status = 0);

private:
    OrvikApp app_;
    bool started_ = false;
    bool finished_ = false;
};

} // namespace orvik
