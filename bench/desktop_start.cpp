// The desktop's start on the demo project, to a usable window: the
// application core started as the desktop instance, the project opened, the
// main window built, shown and painted (offscreen platform). Beside it, in
// each iteration, the reference: the same core started headless as a
// command-line run, opening the same project and ending. The counters are
// the desktop's seconds (the aim is under 1) and its time over the
// reference's ("ratio").
#include "app/OrvikApp.h"
#include "platform/gui/Toolkit.h"
#include "ui/Desktop.h"
#include "ui/DesktopWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace orvik {
namespace {

// The demo project in a home of its own, made by the program beside this
// benchmark; the start-up warning about the missing sound device is off.
struct DemoHome {
    std::string home, project;
    DemoHome() {
        char pattern[] = "/tmp/orvik-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        home = pattern;
        setenv("ORVIK_HOME", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
        std::string orvik = bin + "/orvik";
        std::string demo = home + "/demo";
        std::string make = "'" + orvik + "' demo '" + demo + "' >/dev/null 2>&1 && '" + orvik +
                           "' settings 'Install/Warn DirectX Certified' 0 >/dev/null";
        if (std::system(make.c_str()) != 0)
            std::abort();
        project = demo + "/demo.orv";
    }
    ~DemoHome() {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_DesktopStart(benchmark::State& state) {
    static DemoHome demo;
    std::unique_ptr<gui::Toolkit> toolkit = gui::Toolkit::CreateQt();
    if (!toolkit) {
        state.SkipWithError("no Qt toolkit");
        return;
    }
    double desktopTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            Desktop desktop(*toolkit);
            if (!desktop.Start(demo.project)) {
                state.SkipWithError("the desktop did not start");
                return;
            }
            // Shown and painted: the window takes the mouse from here.
            toolkit->ProcessEvents();
            auto t1 = std::chrono::steady_clock::now();
            desktopTotal += Seconds(t1 - t0);
            desktop.Finish();
        }
        auto r0 = std::chrono::steady_clock::now();
        {
            OrvikApp::Options options;
            options.headless = true;
            OrvikApp app(options);
            if (!app.InitInstance() || !app.OpenDocumentFile(demo.project)) {
                state.SkipWithError("the headless core did not start");
                return;
            }
            referenceTotal += Seconds(std::chrono::steady_clock::now() - r0);
            app.ExitInstance();
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["seconds"] = desktopTotal / n;
    state.counters["reference"] = referenceTotal / n;
    state.counters["ratio"] = referenceTotal > 0 ? desktopTotal / referenceTotal : 0;
}
BENCHMARK(BM_DesktopStart)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvik
