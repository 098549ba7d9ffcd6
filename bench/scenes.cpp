// Scene detection of capture-size motion-JPEG, 720 x 480 and 720 x 576 4:2:2
// (the two capture standards), beside FFmpeg's own scene detector on the
// same file, `ffmpeg -threads 1 -i FILE -vf scdet -f null -` (which decodes
// every frame whole), timed side by side in each iteration. Both are counted
// in processor time; FFmpeg's start-up, measured on a run over one frame, is
// taken off its time. The "ratio" counter is Orvik's time per frame over
// FFmpeg's: the aim is at most 0.5.
#include "capture/AviSceneDetect.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace orvik {
namespace {

constexpr int kFrames = 150;

// The clips, made once with ffmpeg in a temporary folder: three scenes of 50
// frames each (moving test pictures, colour bars, a fractal zoom).
struct Clips {
    std::string folder, ntsc, pal;
    Clips() {
        char pattern[] = "/tmp/orvik-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        ntsc = Make("720x480", "30000/1001");
        pal = Make("720x576", "25");
    }
    ~Clips() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string Make(const std::string& size, const std::string& rate) {
        std::string path = folder + "/capture" + size + ".avi";
        std::string source = "size=" + size + ":rate=" + rate;
        std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=" + source +
                              " -f lavfi -i smptebars=" + source +
                              " -f lavfi -i mandelbrot=" + source +
                              " -filter_complex '[0]trim=end_frame=50[a];[1]trim=end_frame=50[b];"
                              "[2]trim=end_frame=50,setpts=PTS-STARTPTS[c];[a][b][c]concat=n=3' "
                              "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p " +
                              path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        return path;
    }
};

Clips& TheClips() {
    static Clips clips;
    return clips;
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor time (user and system) of one ffmpeg run, in seconds.
double FfmpegSeconds(const std::string& path, int frames) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-threads",
                                     "1",      "-i",       path, "-vf",   "scdet"};
    if (frames > 0) {
        args.push_back("-frames:v");
        args.push_back(std::to_string(frames));
    }
    for (const char* a : {"-f", "null", "-"})
        args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct NullProgress : Progress {
    void SetRange(int64_t, int64_t) override {}
    void SetPosition(int64_t) override {}
};

void DetectVsScdet(benchmark::State& state, const std::string& path) {
    double ours = 0, theirs = 0;
    size_t cuts = 0;
    for (auto _ : state) {
        // Alternate, so both see the same machine load.
        double whole = FfmpegSeconds(path, 0), start = FfmpegSeconds(path, 1);
        if (whole < 0 || start < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        theirs += (whole - start) * kFrames / (kFrames - 1);
        double t0 = ProcessSeconds();
        AviSceneDetect detect(path);
        NullProgress progress;
        detect.Run(progress);
        double t = ProcessSeconds() - t0;
        cuts = detect.GetCuts().size();
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = ours / theirs;
    state.counters["ms/frame"] = ours * 1000 / (double(kFrames) * double(state.iterations()));
    state.counters["ffmpeg_ms/frame"] =
        theirs * 1000 / (double(kFrames) * double(state.iterations()));
    state.counters["scenes"] = double(cuts);
}

void BM_SceneDetect720x480VsFfmpegScdet(benchmark::State& state) {
    DetectVsScdet(state, TheClips().ntsc);
}
BENCHMARK(BM_SceneDetect720x480VsFfmpegScdet)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SceneDetect720x576VsFfmpegScdet(benchmark::State& state) {
    DetectVsScdet(state, TheClips().pal);
}
BENCHMARK(BM_SceneDetect720x576VsFfmpegScdet)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvik
