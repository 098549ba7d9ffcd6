/*
 * Runs the capture subcommand. It reads its options, takes the video standard, quality and file
 * name from the settings where none were given, opens the sound input and the chosen board, and
 * records through CapturerQX until the time runs out, a stop signal arrives or the board reports
 * the end. A local CaptureWindowHooks object passes the recording's start and end on to a
 * TapeAlbum. The album then reads the finished file back so its scenes can be printed. Stop
 * signals are watched from the first line on, so Ctrl+C at any point leads to exit status 130 and
 * not to a killed process.
 */
#include "cli/CliCommand.h"

#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "capture/CapturerQX.h"
#include "cli/HeadlessRun.h"
#include "edit/TapeAlbum.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/audio/SoundInput.h"
#include "platform/board/BoardChoice.h"
#include "platform/fs/Places.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace orvik {

namespace {

// Accepts only a whole decimal string that fits in a long and lies in [low, high], and leaves out
// untouched on failure. "12x" fails because end stops at 'x', "" fails the empty check, and errno
// is cleared first so that an earlier ERANGE cannot reject a good number.
bool ParseNumber(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < low || v > high)
        return false;
    out = v;
    return true;
}

int RunCapture(const std::vector<std::string>& args) {
    // Watching starts before any parsing, so a signal that arrives during set-up is kept and seen
    // by the CliStopSignal polls below.
    CliWatchStopSignals();
    if (CliWantsHelp(args)) {
        printf("Usage: orvik capture [--seconds N] [--board B] [--standard ntsc|pal] "
               "[--quality Q] [OUTPUT.avi]\n\n"
               "Records from the capture board into a motion-JPEG AVI with the sound card's\n"
               "sound for N seconds (default 10), then finds its scenes as the scene album\n"
               "does (the scene file is written beside it) and prints them. Ctrl+C or SIGTERM\n"
               "stops the recording early: what was recorded is kept, no scenes are looked\n"
               "for, and the exit status is 130.\n\n"
               "  --board B       test (the built-in test-pattern board; its pictures follow\n"
               "                  ORVIK_BOARD_SCRIPT) or v4l2:/dev/videoN; default ORVIK_BOARD\n"
               "                  or test\n"
               "  --standard S    ntsc (608 x 456 at 30 per second) or pal (720 x 540 at 25);\n"
               "                  default the \"Video standard\" setting\n"
               "  --quality Q     quality preset 1 (smallest) to 5 (best); default the setting\n"
               "  OUTPUT.avi      must not exist; default the next capture file name\n");
        return 0;
    }
    // -1 marks quality and standard as not given, and the settings fill them in after the headless
    // start. standard is 0 for ntsc and 1 for pal.
    long seconds = 10, quality = -1;
    int standard = -1;
    const char* boardEnv = std::getenv("ORVIK_BOARD");
    std::string board = boardEnv ? boardEnv : "test";
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option as its value, whatever it starts with, and moves i
        // past it. Returns false when the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--seconds") {
            if (!value(v) || !ParseNumber(v, 1, 86400, seconds))
                return CliFail("capture: --seconds takes a whole number of seconds from 1");
        } else if (a == "--board") {
            if (!value(board))
                return CliFail("capture: --board takes test or v4l2:/dev/videoN");
        } else if (a == "--standard") {
            if (!value(v) || (v != "ntsc" && v != "pal"))
                return CliFail("capture: --standard takes ntsc or pal");
            standard = v == "pal" ? 1 : 0;
        } else if (a == "--quality") {
            if (!value(v) || !ParseNumber(v, 1, 5, quality))
                return CliFail("capture: --quality takes a preset from 1 to 5");
        } else if (!a.empty() && a[0] == '-') {
            return CliFail("capture: unknown option " + a + " (orvik capture --help)");
        } else if (output.empty()) {
            output = a;
        } else {
            return CliFail("capture takes one output file");
        }
    }

    HeadlessRun run;
    if (!run.Started())
        return 1; // the reason is on stderr already
    SettingsBase* settings = SettingsBase::Current();
    if (!settings)
        return CliFail("capture: no settings");
    if (standard < 0)
        standard = settings->Number(SettingsBase::Key::videoStandard);
    if (quality < 0)
        quality = settings->Number(SettingsBase::Key::captureVideoQuality);
    // A relative name is joined onto the current folder, so "x.avi" run from /tmp becomes
    // /tmp/x.avi. An existing file is refused rather than overwritten.
    if (output.empty())
        output = CapturerQX::NextCaptureFile(*settings);
    else if (!output.empty() && output[0] != '/')
        output = JoinPath(std::filesystem::current_path().string(), output);
    if (FileExists(output))
        return CliFail("capture: " + output + " exists already; name a new file");

    SoundInput sound;
    // A sound card that will not open does not stop the capture: the board and capturer are then
    // given no sound input, and only the picture is recorded.
    bool withSound = sound.Open(22050, 2);
    if (!withSound)
        fprintf(stderr, "orvik: capture: recording without sound (%s)\n", sound.Error().c_str());
    std::string error;
    std::unique_ptr<ICaptureDriver> driver =
        OpenBoard(board, standard, withSound ? &sound : nullptr, error);
    if (!driver)
        return CliFail("capture: " + error);

    // The capture window's part: the album shows the file being recorded,
    // and takes it over once the board has closed it.
    TapeAlbum album;
    album.Install();
    // ended is how the loop below learns that the board stopped by itself. RecordingEnded sets it
    // and, in the same call, hands the file to the album.
    struct Window : CaptureWindowHooks {
        TapeAlbum& album;
        bool ended = false;
        explicit Window(TapeAlbum& a) : album(a) {}
        void RecordingStarted(const std::string& path) override { album.BeginCapture(path); }
        void RecordingEnded(const std::string&, const RecordingReport&) override {
            ended = true;
            album.EndCapture();
        }
    } window(album);
    CapturerQX capturer(*driver, withSound ? &sound : nullptr);
    capturer.Attach(&window);
    capturer.SetCaptureFile(output);
    capturer.SetQuality(static_cast<int32_t>(quality));
    // The preview must run before recording. A stop signal taken while it was being set up cancels
    // with 130 before recording starts.
    if (!capturer.StartPreview())
        return CliFail("capture: the board shows no picture");
    // Ctrl+C while the board was made ready: nothing is recorded.
    if (CliStopSignal() != 0) {
        fprintf(stderr, "orvik: capture: cancelled\n");
        return 130;
    }
    if (!capturer.StartCapture()) {
        album.CaptureFailed();
        return CliFail("capture: cannot record into " + output +
                       (capturer.StartError().empty() ? "" : ": " + capturer.StartError()));
    }
    fprintf(stderr, "recording %s for %ld seconds (Ctrl+C stops)\n", output.c_str(), seconds);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Wakes every 50 ms to call PumpEvents and to check the three ways out: a stop signal, the end
    // reported through the hooks, or the deadline set seconds from now.
    while (CliStopSignal() == 0 && !window.ended && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        capturer.PumpEvents();
    }
    // StopCapture is followed by one more PumpEvents before window.ended is read. The hooks are
    // detached before window, a local, goes out of scope.
    capturer.StopCapture();
    capturer.PumpEvents();
    capturer.Attach(nullptr);
    if (!window.ended) {
        album.CaptureFailed();
        return CliFail("capture: the board did not report the end of the recording");
    }
    const RecordingReport& report = capturer.LastReport();
    // A stopped recording keeps a good file and stores it as the latest capture, but no scenes are
    // looked for. The run is finished with status 1, and the command returns 130.
    if (CliStopSignal() != 0) {
        if (report.ok) {
            settings->SetCapturedVideoFile(output);
            fprintf(stderr, "orvik: capture: stopped; the %u frames recorded are kept in %s\n",
                    report.frames, output.c_str());
        } else {
            fprintf(stderr, "orvik: capture: stopped; the recording failed: %s\n",
                    report.error.c_str());
        }
        run.Finish(1);
        return 130;
    }
    if (!report.ok) {
        album.CaptureFailed();
        return CliFail("capture: the recording failed: " + report.error);
    }
    printf("%s: %u frames, %u dropped\n", output.c_str(), report.frames, report.droppedFrames);

    // SelectTape reads the new file back. Its scene list gives one line per scene: its number from
    // 1, its start as a raw Time, and the same start as a timecode at the current frame rate.
    if (!album.SelectTape(output, false))
        return CliFail("capture: cannot read back " + output);
    int i = 0;
    for (const auto& clip : album.GetSceneList()->GetClips()) {
        Time start = clip->GetAsset()->GetStart();
        printf("%3d %8d  %s\n", ++i, start,
               Timecode::FormatTimecode(start, Timecode::GetFramesPerSecond(), true).c_str());
    }
    // The file becomes the latest capture only after its scenes were listed. A failure anywhere
    // above, other than a stopped good recording, leaves the setting as it was.
    settings->SetCapturedVideoFile(output);
    return run.Finish();
}

const CliCommandRegistrar registrar{
    {"capture", "capture [--seconds N] [--board B] [OUTPUT.avi]",
     "record from the capture board, then find the scenes of the recording", &RunCapture}};

} // namespace

} // namespace orvik
