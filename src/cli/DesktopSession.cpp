#include "cli/DesktopSession.h"

#include "app/OrvikApp.h"
#include "app/ProjectFiles.h"
#include "base/Version.h"
#include "model/Movie.h"
#include "platform/gui/Toolkit.h"
#include "platform/gui/UserInterface.h"
#include "platform/sys/WorkerThread.h"
#include "ui/Desktop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace orvik {

namespace {

// Wakes a loop from another thread.
class WakePipe {
public:
    WakePipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~WakePipe() {
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    bool Valid() const { return fds_[0] >= 0; }
    int ReadEnd() const { return fds_[0]; }
    // Any thread; async-signal-safe.
    void Wake() const {
        char c = 1;
        ssize_t n = write(fds_[1], &c, 1);
        (void)n; // a full pipe already wakes the loop
    }
    void Drain() const {
        char buffer[64];
        while (read(fds_[0], buffer, sizeof buffer) > 0) {
        }
    }

private:
    int fds_[2] = {-1, -1};
};

// Reads SIGINT and SIGTERM from their descriptor on a thread of its own, so
// that a stop is taken whatever the user-interface thread is doing (a modal
// dialog's loop, a long step, start-up): the first signal asks the session
// to end (`onStop`, called on this thread); when the session has not ended
// kForcedEndMs later, or a second signal comes, the process ends at once
// with 130.
class StopWatcher {
public:
    static constexpr int kForcedEndMs = 1500;

    StopWatcher(int signalFd, std::function<void()> onStop)
        : signalFd_(signalFd), onStop_(std::move(onStop)) {}
    ~StopWatcher() {
        thread_.RequestStop();
        wake_.Wake();
        thread_.Join();
    }
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

    bool Start() {
        return wake_.Valid() && thread_.Start([this](WorkerState& state) { Watch(state); });
    }
    // The stop signal taken, else 0. Any thread.
    int Signal() const { return signal_.load(); }

private:
    [[noreturn]] static void EndNow() {
        static const char message[] = "orvik: ended at once: the normal exit took too long\n";
        ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
        (void)n;
        _exit(130);
    }

    void Watch(WorkerState& state) {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> deadline;
        while (!state.StopRequested()) {
            int timeoutMs = -1;
            if (deadline) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
                timeoutMs = static_cast<int>(std::max<int64_t>(left.count(), 0));
            }
            pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wake_.ReadEnd(), POLLIN, 0}};
            int ready = poll(fds, 2, timeoutMs);
            if (state.StopRequested())
                return;
            if (ready < 0 && errno != EINTR) {
                fprintf(stderr, "%s: cannot wait for stop signals: %s\n", kProductName,
                        strerror(errno));
                return;
            }
            if (ready > 0 && (fds[1].revents & POLLIN))
                wake_.Drain();
            signalfd_siginfo info;
            if (ready > 0 && (fds[0].revents & POLLIN) &&
                read(signalFd_, &info, sizeof info) == sizeof info) {
                if (signal_.exchange(static_cast<int>(info.ssi_signo)) != 0)
                    EndNow();
                deadline = Clock::now() + std::chrono::milliseconds(kForcedEndMs);
                onStop_();
            }
            if (deadline && Clock::now() >= *deadline)
                EndNow();
        }
    }

    const int signalFd_;
    const std::function<void()> onStop_;
    WakePipe wake_;
    std::atomic<int> signal_{0};
    WorkerThread thread_{"Stop signals"};
};

void Report(const Movie* movie) {
    if (!movie)
        return;
    const std::string& path = movie->GetPathName();
    if (path.empty())
        fprintf(stderr, "%s: the movie is a new one\n", kProductName);
    else
        fprintf(stderr, "%s: the movie is %s\n", kProductName, path.c_str());
}

// The status of a session a stop signal ended, as a command's.
constexpr int kStoppedStatus = 130;

int RunWithWindows(gui::Toolkit& toolkit, int signalFd, const std::string& openFile) {
    // A stop signal keeps an unsaved movie in the autosave file (offered back
    // at the next start), then ends the session asking nothing.
    StopWatcher watcher(signalFd, [&toolkit] {
        toolkit.Post([&toolkit] {
            if (OrvikApp* app = OrvikApp::Current())
                if (Movie* movie = app->GetDocument())
                    Autosave::SaveNow(*movie);
            toolkit.End(kStoppedStatus);
        });
    });
    if (!watcher.Start()) {
        fprintf(stderr, "%s: cannot wait for stop signals\n", kProductName);
        return 1;
    }
    int status = 0;
    {
        Desktop desktop(toolkit);
        status = desktop.Run(openFile);
    }
    return watcher.Signal() != 0 ? kStoppedStatus : status;
}

int RunWithoutWindows(int signalFd, const std::string& openFile) {
    WakePipe wake;
    StopWatcher watcher(signalFd, [&wake] { wake.Wake(); });
    if (!wake.Valid() || !watcher.Start()) {
        fprintf(stderr, "%s: cannot wait for events: %s\n", kProductName, strerror(errno));
        return 1;
    }
    // Without windows, messages meant for dialog boxes go to the terminal.
    HeadlessUserInterface ui;
    ui.SetEcho(true);
    UserInterface* previousUi = &UserInterface::Current();
    UserInterface::Install(&ui);

    int status = 0;
    {
        OrvikApp::Options options;
        options.openFile = openFile;
        OrvikApp app(options);
        app.SetRequestHook([&wake] { wake.Wake(); });
        if (!app.InitInstance()) {
            bool handedOver = app.GetStartFailure() == OrvikApp::StartFailure::anotherInstance;
            app.ExitInstance();
            if (handedOver) {
                if (openFile.empty())
                    fprintf(stderr, "%s: already running\n", kProductName);
                else
                    fprintf(stderr, "%s: handed %s to the running %s\n", kProductName,
                            openFile.c_str(), kProductName);
            }
            status = handedOver ? 0 : 1;
        } else {
            fprintf(stderr,
                    "%s: running without a window (no display: set DISPLAY, or "
                    "QT_QPA_PLATFORM=offscreen); `orvik FILE.orv` opens a project here, "
                    "Ctrl+C ends\n",
                    kProductName);
            Report(app.GetDocument());
            while (watcher.Signal() == 0) {
                pollfd fds[1] = {{wake.ReadEnd(), POLLIN, 0}};
                if (poll(fds, 1, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    fprintf(stderr, "%s: cannot wait for events: %s\n", kProductName,
                            strerror(errno));
                    break;
                }
                wake.Drain();
                if (app.ProcessPendingRequests() > 0)
                    Report(app.GetDocument());
            }
            status = app.ExitInstance();
        }
    }
    UserInterface::Install(previousUi);
    return watcher.Signal() != 0 ? kStoppedStatus : status;
}

} // namespace

int RunDesktopSession(const std::string& openFile) {
    // SIGINT and SIGTERM end the session through the normal exit. They are
    // blocked before any thread starts, so every thread inherits the mask
    // and only the stop watcher's signal descriptor receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);
    int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        fprintf(stderr, "%s: cannot wait for events: %s\n", kProductName, strerror(errno));
        return 1;
    }

    // With a display the desktop opens its windows, else it runs without.
    std::unique_ptr<gui::Toolkit> toolkit;
    if (gui::Toolkit::DisplayAvailable())
        toolkit = gui::Toolkit::CreateQt();
    int status = toolkit ? RunWithWindows(*toolkit, signalFd, openFile)
                         : RunWithoutWindows(signalFd, openFile);
    toolkit.reset();
    // The stop signals stay blocked to the end of the process: one that came
    // once the session had ended finds nothing left to stop (unblocked, it
    // would end the exit half-way), but the program ends as a stopped one.
    signalfd_siginfo info;
    if (read(signalFd, &info, sizeof info) == sizeof info)
        status = kStoppedStatus;
    close(signalFd);
    return status;
}

} // namespace orvik
