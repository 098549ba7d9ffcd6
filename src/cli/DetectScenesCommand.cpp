/*
 * Runs the detect-scenes command. It reads the options and the single video path, starts a
 * headless run, and opens the file with AviSceneDetect. It limits the frames to the chosen range
 * and runs detection with terminal progress. It fails when no frame was looked at or none could be
 * read, and otherwise prints the cuts as numbered lines or as JSON. The command joins the command
 * list through a registrar object at namespace scope.
 */
#include "cli/CliCommand.h"

#include "base/Timecode.h"
#include "capture/AviSceneDetect.h"
#include "cli/HeadlessRun.h"
#include "cli/JsonOutput.h"
#include "platform/json/Json.h"

#include <cstdio>
#include <cstdlib>

namespace orvik {

namespace {

// Progress as a percentage on the terminal, rewritten in place.
class TerminalProgress : public Progress {
public:
    explicit TerminalProgress(bool show) : show_(show) {}
    // Only stores the bounds; SetPosition turns a position into a percentage of them, e.g. range
    // 0..200 at position 50 gives (50-0)*100/200 = 25.
    void SetRange(int64_t low, int64_t high) override {
        low_ = low;
        high_ = high;
    }
    void SetPosition(int64_t position) override {
        // An empty or inverted range would divide by zero below, so nothing is shown for it.
        if (!show_ || high_ <= low_)
            return;
        int percent = static_cast<int>((position - low_) * 100 / (high_ - low_));
        // Reprints only when the whole percentage changes; the leading carriage return overwrites
        // the previous figure on the same line.
        if (percent != shown_) {
            shown_ = percent;
            fprintf(stderr, "\rdetecting scenes: %3d%%", percent);
        }
    }
    void Finished() override {
        // shown_ stays -1 until a percentage was printed, so "done" only closes a line that was
        // started.
        if (show_ && shown_ >= 0)
            fprintf(stderr, "\rdetecting scenes: done\n");
    }

private:
    bool show_;
    int64_t low_ = 0, high_ = 0;
    int shown_ = -1;
};

bool ParseFrame(const std::string& text, int32_t& out) {
    char* end = nullptr;
    // The value must be non-negative, fit in int32_t, and be digits to the end: empty text, "12x"
    // or "-3" are refused.
    long v = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

int RunDetectScenes(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        printf("Usage: orvik detect-scenes [--json] [--first N] [--last N] [--quiet] VIDEO\n\n"
               "Finds where new scenes begin in a captured video file (a hard cut, or a dip\n"
               "into darkness) and prints one line per scene: its number, its first frame and\n"
               "that frame's timecode. The first scene starts at the first frame looked at.\n\n"
               "  --first N   start at frame N (frames are counted from 0)\n"
               "  --last N    stop before frame N\n"
               "  --json      print {\"frames\": …, \"cuts\": [...]} instead\n"
               "  --quiet     no progress on standard error\n");
        return 0;
    }
    bool json = false, quiet = false;
    // A last of -1 means no --last was given; the range then runs to the file's frame count.
    int32_t first = 0, last = -1;
    std::string path;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--first" || a == "--last") {
            // Binds to whichever bound the option names, so one parse fills either; a repeated
            // option keeps its last value.
            int32_t& target = a == "--first" ? first : last;
            if (i + 1 >= args.size() || !ParseFrame(args[i + 1], target))
                return CliFail("detect-scenes: " + a + " takes a frame number");
            // Skips the value just consumed so it is not taken as the path.
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return CliFail("detect-scenes: unknown option " + a);
        } else if (path.empty()) {
            path = a;
        } else {
            return CliFail("detect-scenes takes one video file");
        }
    }
    if (path.empty())
        return CliFail("detect-scenes: which video file? (orvik detect-scenes --help)");

    // Started before anything is opened; its Finish() result becomes the exit status on success.
    HeadlessRun run;
    if (!run.Started())
        return 1; // the reason is on stderr already
    AviSceneDetect detect(path);
    if (!detect.IsOpen())
        return CliFail("detect-scenes: cannot read video from " + path + ": " +
                       (detect.OpenError().empty() ? std::string("no video") : detect.OpenError()));
    detect.SetFirstFrame(first);
    // --last N stops before frame N, so N itself is not looked at.
    if (last >= 0)
        detect.SetLastFrame(last);
    else
        detect.SetLastFrame(detect.GetFrameCount());
    TerminalProgress progress(!quiet);
    detect.Run(progress);
    // Unreadable frames count as black; a run that could read none has found
    // nothing, and must not look like a file of one scene.
    if (detect.GetCount() == 0)
        return CliFail("detect-scenes: " + path + " has no frames from " + std::to_string(first) +
                       (last >= 0 ? " to " + std::to_string(last) : std::string()));
    if (detect.GetFramesRead() == 0)
        return CliFail("detect-scenes: no frame of " + path + " could be read (" +
                       std::to_string(detect.GetCount()) + " looked at)");

    const std::vector<int32_t>& cuts = detect.GetCuts();
    if (json) {
        Json out;
        out["file"] = path;
        out["frames"] = detect.GetCount();
        out["framesPerSecond"] = detect.framesPerSecond;
        out["cuts"] = cuts;
        PrintJson(out);
    } else {
        // Scenes are numbered from 1; each cut is a frame number, shown also as a timecode at the
        // file's frame rate.
        for (size_t i = 0; i < cuts.size(); ++i)
            printf("%3zu %8d  %s\n", i + 1, cuts[i],
                   Timecode::FormatTimecode(cuts[i], detect.framesPerSecond, true).c_str());
    }
    return run.Finish();
}

const CliCommandRegistrar registrar{{"detect-scenes", "detect-scenes [--json] VIDEO",
                                     "find where scenes begin in a captured video file",
                                     &RunDetectScenes}};

} // namespace

} // namespace orvik
